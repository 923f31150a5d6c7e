#pragma once

#include "signalprocessing/GlasgowRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Fiducials {

// The statement dictionaries of the Glasgow interpretation: a statement code (group, variant, code) to
// its text and severity. Texts are single lines; a text starting with '~' continues the statement before
// it. Built in are only the rows whose texts are known here (the summaries and a few telling statements of
// the short dictionary); the full dictionaries come from a data file beside the library, read whole:
//   <short|long> TAB group TAB code TAB variant TAB severity TAB text
// with blank lines and lines starting with '#' skipped.
class CGlasgowDictionary
{
public:
    enum Type { Short = 1, Long = 2 };

    struct Row
    {
        std::int16_t group;
        std::int16_t code;
        std::int16_t variant;
        std::int16_t severity;
        std::string text;
    };

    // The built-in rows.
    CGlasgowDictionary();

    // Replaces both dictionaries with the rows of the file. False, with the reason in error and the
    // rows unchanged, when the file cannot be read or a line is not a row.
    bool LoadFile(const std::string& path, std::string& error);

    // The first row of the dictionary (Short for type 1, Long otherwise) with this group, variant and
    // code, or null.
    const Row* Find(int type, int group, int variant, int code) const;

    // The row of a statement code that gives a text: a code that is not empty, a row that matches and
    // whose text (a continuation without its '~') is not blank; text := that text. Null otherwise.
    const Row* FindText(int type, const Glasgow::StatementCode& code, std::string& text) const;

    // The number of rows of the dictionary.
    std::size_t Size(int type) const;

    // A row that continues the statement before it.
    static bool IsContinuation(const std::string& text) { return !text.empty() && text[0] == '~'; }

    // The file name looked for beside the library.
    static constexpr const char* FileName = "GlasgowDictionary.txt";

private:
    const std::vector<Row>& Rows(int type) const { return type == Short ? m_short : m_long; }

    std::vector<Row> m_short;
    std::vector<Row> m_long;
};

} // namespace ZEVO::Fiducials
