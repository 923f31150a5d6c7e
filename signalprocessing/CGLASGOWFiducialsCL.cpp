/*
 * Writes one ECG and its patient data as a text file, runs an outside program on it as a child
 * process and reads back the program's statement and report files. ComposeInput decides first
 * whether the ECG is fit and builds the whole input in memory, so an unfit one starts no process.
 * DoAnalysisCL then works inside a temporary folder and collects the results in locals, which
 * reach the members only once both files have been read. A failed run therefore leaves earlier
 * texts standing. The three text getters start a run themselves while their own text is empty.
 */
#include "signalprocessing/CGLASGOWFiducialsCL.h"

#include "core/CChildProcess.h"
#include "core/DebugTrace.h"
#include "core/FileSystem.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "signalprocessing/CGLASGOWDLL.h"
#include "signalprocessing/GlasgowPatient.h"
#include "signalprocessing/GlasgowRecords.h"
#include "signalprocessing/Resampling.h"


#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Fiducials::Glasgow;

namespace {

constexpr std::size_t MaxStatementLine = 255;

void Warn(const std::string& text)
{
    Core::OutputDebugText("Warning: " + text + "\n");
}

} // namespace

CGLASGOWFiducialsCL::CGLASGOWFiducialsCL(const CECG* ecg, CECGDocument* document)
    : CGLASGOWFiducialsCL(ecg, document, DefaultProgramPath())
{
}

CGLASGOWFiducialsCL::CGLASGOWFiducialsCL(const CECG* ecg, CECGDocument* document, const std::string& programPath)
    : m_document(document)
    , m_ecg(ecg)
    , m_programPath(programPath)
{
}

std::string CGLASGOWFiducialsCL::DefaultProgramPath()
{
    return Fiducials::CGLASGOWDLL::OutsidePath("GlasgowProgram", "GriAnlys");
}

// Fills input only on success; each refusal returns before the assignment at the end and leaves
// the caller's string as it was.
bool CGLASGOWFiducialsCL::ComposeInput(std::string& input) const
{
    if (!m_ecg || !m_document)
        return false;
    const CECG& ecg = *m_ecg;
    const Fiducials::GlasgowPatient patient = Fiducials::ReadGlasgowPatient(m_document->m_annotatedECG);

    std::ostringstream text;
    text << patient.sex << "\n"
         << patient.race << "\n"
         << patient.ageDays << "\n"
         << "Adult\n0 0\n0 0\n0\n50 100\n";

    std::vector<const CDataChannel<short>*> present;
    std::string digits;
    std::size_t largest = 0;
    // The digit row gets one character per standard lead, while only leads that were found go into
    // present. Both follow the same order, so the sample blocks written later match the 1 digits.
    for (int k = 0; k < StandardLeads; ++k) {
        const auto code = static_cast<LeadSpecification::LEAD_SPECIFICATION>(LeadSpecification::I + k);
        const CDataChannel<short>* channel = ecg.FindChannel(code);
        digits += channel ? '1' : '0';
        if (!channel)
            continue;
        if (channel->m_startOffset != 0)
            return false;
        largest = std::max(largest, channel->m_samples.size());
        present.push_back(channel);
    }
    // Looks at all channels of the ECG, not just the standard leads, so an extra channel of
    // another length also refuses the analysis.
    for (const auto& channel : ecg)
        if (channel && channel->m_samples.size() != largest)
            return false;
    const std::uint32_t rate = ecg.GetSampleRate();
    // Exactly ten seconds pass: 5000 samples at 500 Hz give 10.0, while 4999 give 9.998 and are
    // refused.
    if (static_cast<double>(largest) / rate < 10.0)
        return false;

    // The rate and count written here describe the samples after resampling, not the ECG's own
    // rate.
    text << digits << "\n" << ecg.GetResolution() << "\n" << SampleRate << "\n" << SamplesPerLead << "\n";
    for (const CDataChannel<short>* channel : present) {
        const std::vector<short> samples =
            rate == SampleRate ? channel->m_samples : SignalAnalysis::InterpolateLead(channel->m_samples, rate, SampleRate);
        // Resampling can yield a different count, so the length is checked before the loop
        // indexes. Samples beyond SamplesPerLead are left out.
        if (samples.size() < static_cast<std::size_t>(SamplesPerLead))
            return false;
        for (int i = 0; i < SamplesPerLead; ++i)
            text << samples[i] << "\n";
    }
    input = text.str();
    return true;
}

bool CGLASGOWFiducialsCL::DoAnalysisCL()
{
    try {
        std::string input;
        if (!ComposeInput(input))
            return false;
        // Never a bare name: it would be looked up along PATH.
        if (m_programPath.empty() || m_programPath[0] != '/') {
            Warn("The interpretation program '" + m_programPath + "' is not an absolute path");
            return false;
        }

        // A folder of this run's own: no other user or run can read or replace the files.
        const Core::CTempFolder folder("glasgow");
        // The child and both file streams are declared after the folder, so they are destroyed
        // before it is removed.
        const std::string inputPath = folder.File("Input.txt");
        const std::string statementsPath = folder.File("Statements.txt");
        const std::string reportPath = folder.File("Report.txt");
        if (!Core::WriteNewPrivateFile(inputPath, input))
            return false;

        Core::CChildProcess program({m_programPath, inputPath, "-noisecheck", "-dict", "short", "-interp",
                                     statementsPath, "-report", reportPath});
        try {
            program.Start();
        } catch (const std::exception& e) {
            Warn(e.what());
            return false;
        }
        if (!program.Wait(m_timeoutMs)) {
            program.Kill();
            Warn(m_programPath + " did not end within " + std::to_string(m_timeoutMs) + " ms and was ended");
            return false;
        }
        // Its exit status is not read: the output files decide.

        std::ifstream statementsFile(statementsPath, std::ios::binary);
        if (!statementsFile)
            return false;
        std::string statements;
        std::string summary;
        // Line by line until the stream fails, that last empty read included; each line is taken as
        // its first 255 characters (the rest of a longer one is dropped and the reading goes on).
        // The line end of a program that writes "\r\n" is one line end.
        for (;;) {
            std::string line;
            const bool read = static_cast<bool>(std::getline(statementsFile, line));
            // The carriage return goes before the length cap, so it does not count towards the 255
            // characters.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > MaxStatementLine)
                line.resize(MaxStatementLine);
            // A three-character class marker, then the statement; "[S]" marks the summary.
            const std::string rest = line.size() > 3 ? line.substr(3) : std::string();
            // Only the second character is tested. For "[D]A" and "[S]B", each ended by a line
            // feed, the statements become "A\n\r\nB\n", the last "\n" coming from the final empty
            // read. With several S lines the last one is the summary.
            if (line.size() > 1 && line[1] == 'S') {
                statements += "\r\n" + rest;
                summary = rest;
            } else {
                statements += rest + "\n";
            }
            if (!read)
                break;
        }
        // Reaching the end of the file also stops the loop, so only bad() tells a read error from
        // a normal end.
        if (statementsFile.bad())
            return false;

        std::ifstream reportFile(reportPath, std::ios::binary);
        if (!reportFile)
            return false;
        std::ostringstream report;
        report << reportFile.rdbuf();
        if (reportFile.bad())
            return false;

        m_statements = std::move(statements);
        m_summary = std::move(summary);
        m_report = report.str();
        return true;
    } catch (const std::exception& e) {
        Warn(std::string("The interpretation program could not be run: ") + e.what());
        return false;
    }
}

std::string CGLASGOWFiducialsCL::Statements()
{
    if (m_statements.empty())
        DoAnalysisCL();
    return m_statements;
}

std::string CGLASGOWFiducialsCL::Summary()
{
    // A successful run without an S line leaves the summary empty, so the next call runs the
    // program again.
    if (m_summary.empty())
        DoAnalysisCL();
    return m_summary;
}

std::string CGLASGOWFiducialsCL::Report()
{
    if (m_report.empty())
        DoAnalysisCL();
    return m_report;
}
