#pragma once

#include <string>

namespace ZEVO {
class CECG;
class CECGDocument;
} // namespace ZEVO

// Runs the outside Glasgow interpretation program (GriAnlys) on the twelve standard leads of one ECG and
// the patient data of its document: the input goes to Input.txt in a private temporary folder, the program
// runs with an argument vector, and its Statements.txt and Report.txt are read back. The ECG and the
// document stay their owner's and are never changed; a copy refers to the same ones and takes the
// texts read so far.
class CGLASGOWFiducialsCL
{
public:
    // The program named by the setting HKEY_CURRENT_USER\Software\Zevo\Ondralis GlasgowProgram (an absolute
    // path), or else GriAnlys in the program's folder.
    CGLASGOWFiducialsCL(const ZEVO::CECG* ecg, ZEVO::CECGDocument* document);
    // The program at this absolute path.
    CGLASGOWFiducialsCL(const ZEVO::CECG* ecg, ZEVO::CECGDocument* document, const std::string& programPath);

    // True when the program ran and its statements and report were read, whatever its exit status; they
    // then replace the texts. The statements are each line after its three-character class marker, ended
    // by "\n", and the "[S]" line's text, led by "\r\n", which is also the summary. False for a lead with a
    // start offset, leads of different length, less than 10 s, a lead short of 5000 samples at 500 Hz, a
    // program that is missing, cannot start or outlasts the time-out (it is then killed), an output file
    // that is missing or cannot be read, or any error. The temporary folder and its files are gone when
    // the call returns.
    bool DoAnalysisCL();

    // Each runs the analysis first when its text is still empty.
    std::string Statements();
    std::string Summary();
    std::string Report();

    // How long the program may run, in milliseconds (two minutes unless set).
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Where the first constructor looks for the program.
    static std::string DefaultProgramPath();

private:
    bool ComposeInput(std::string& input) const;

    ZEVO::CECGDocument* m_document;
    const ZEVO::CECG* m_ecg;
    std::string m_statements;
    std::string m_summary;
    std::string m_report;
    std::string m_programPath;
    int m_timeoutMs = 120000;
};
