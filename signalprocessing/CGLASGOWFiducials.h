#pragma once

#include "signalprocessing/CGLASGOWDLL.h"
#include "signalprocessing/CGlasgowDictionary.h"
#include "signalprocessing/GlasgowRecords.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CAnnotatedECG;

namespace ZEVO {
class CECG;
class CECGAnnotationSet;
} // namespace ZEVO

namespace ZEVO::Fiducials {

// Runs the outside Glasgow interpretation library on the twelve standard leads of one ECG and the
// patient data of its annotated ECG, and turns the library's result into statements, a summary, a text
// report and annotations. The ECG and the annotated ECG stay their owner's. A copy takes the texts and
// shares the records with the original, so either analyses on what the last analysis of both left; the
// records and the library's memory in them are released with the last of the objects that share them.
class CGLASGOWFiducials
{
public:
    // Loads the library (CGLASGOWDLL's default, or the given absolute path) and presets the records.
    // Throws the library's loading errors. A dictionary file beside the library replaces the built-in
    // rows; a broken one is a warning on the debug output and the built-in rows stay.
    CGLASGOWFiducials(CECG* ecg, CAnnotatedECG& annotatedECG);
    CGLASGOWFiducials(CECG* ecg, CAnnotatedECG& annotatedECG, const std::string& libraryPath);
    CGLASGOWFiducials(const CGLASGOWFiducials&) = default;
    CGLASGOWFiducials& operator=(const CGLASGOWFiducials&) = default;
    virtual ~CGLASGOWFiducials();

    // Results of DoAnalysis.
    enum { Success = 0, StartOffset = 1, UnequalLength = 2, TooShort = 3, UnexpectedError = 4, LibraryRefused = 5 };

    // Runs the analysis on the records as the last analysis left them (preset at construction). A
    // successful one appends its statements to those already there and sets the summary (when the
    // dictionary has a row for it) and the report. Never throws: the error text says what went wrong.
    int DoAnalysis();

    std::vector<std::string> StatementList() const { return m_statements; }
    std::string Error() const { return m_error; }

    // Each runs the analysis first when its text is still empty.
    std::string Statements();
    std::string Summary();
    std::string Report();

    // Adds the "Interpretations" container with one statement annotation per statement and one with the
    // summary, and answers true. Runs the analysis first when there are no statements yet; when it fails,
    // the container holds the summary as it stands (empty before any successful analysis). False only
    // without a set.
    bool GetAnnotations(CECGAnnotationSet* annotationSet);

protected:
    // 1 when the text holds only blanks, tabs, carriage returns and line feeds (or nothing).
    static int IsBlank(const std::string& text);
    // The number of rows of the loaded dictionary (1: short, otherwise long).
    std::size_t GetNumDictionaryEntries(int dictType) const;

    void PrintReport(std::ostream& out, const std::string& version, const Glasgow::StatementCode* codes, int count,
                     const std::int16_t* matrix, int dictType) const;
    void PrintMatrix(std::ostream& out, const std::int16_t* matrix) const;
    void PrintMeasHead(std::ostream& out) const;
    void PrintMeasRow(std::ostream& out, const std::string& label, const std::int16_t* values) const;
    void PrintInterp(std::ostream& out, const Glasgow::StatementCode* codes, int count, int dictType) const;
    void PrintStatementText(std::ostream& out, const Glasgow::StatementCode* codes, int count, int dictType) const;
    void PrintTuples(std::ostream& out, const Glasgow::StatementCode* codes, int count, int dictType) const;
    void PrintMedians(std::ostream& out, const std::int16_t* const* leads, int leadCount, int sampleCount,
                      int leadMask) const;

    const CGlasgowDictionary& Dictionary() const { return m_dictionary; }

private:
    struct Records;

    void LoadDictionary();
    void PresetRecords();
    int Analyse();
    int Fail(int result, const std::string& error);

    CGLASGOWDLL m_dll;
    CECG* m_ecg;
    CAnnotatedECG* m_annotatedECG;
    std::vector<std::string> m_statements;
    std::string m_summary;
    std::string m_report;
    std::string m_error;
    std::shared_ptr<Records> m_records;
    CGlasgowDictionary m_dictionary;
};

} // namespace ZEVO::Fiducials
