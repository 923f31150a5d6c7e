/*
 * Keeps statement texts and severities in two row tables, short and long, and looks them up by
 * statement code. An object starts with the built-in short rows and an empty long table; loading a
 * file replaces both tables together. FindText builds on Find, which scans the rows in order, so
 * among duplicate rows the first one counts. The row pointers they return point into the tables
 * and do not outlive a successful LoadFile.
 */
#include "signalprocessing/CGlasgowDictionary.h"

#include <charconv>
#include <fstream>
#include <limits>

namespace ZEVO::Fiducials {

namespace {

// Severities the texts do not come with are 0, the most frequent one.
const CGlasgowDictionary::Row BuiltInShort[] = {
    {1, 1, 1, 1, "Lead(s) unsuitable for analysis:"},
    {9, 12368, 1, 4, "*** CONSIDER ACUTE ST ELEVATION MI ***"},
    {14, 8, 1, 0, "Normal ECG"},
    {14, 9, 1, 0, "Normal ECG based on available leads"},
    {14, 10, 1, 0, "Borderline ECG"},
    {14, 11, 1, 0, "Borderline ECG"},
    {14, 12, 1, 0, "Abnormal ECG"},
    {14, 13, 1, 0, "Technical error"},
    {14, 14, 1, 0, "Unclassified ECG"},
    {14, 15, 1, 0, "Analysis error"},
    {14, 16, 1, 0, "Normal ECG except for rate"},
    {14, 17, 1, 0, "Normal ECG except for rate"},
    {14, 18, 1, 0, "Normal ECG except for rhythm"},
    {14, 19, 1, 0, "Normal ECG except for rhythm"},
    {14, 20, 1, 0, "Normal ECG"},
    {14, 88, 1, 0, "No significant change"},
    {14, 104, 1, 0, "No serial comparison made"},
    {17, 1, 1, 0, "Sinus rhythm"},
};

// The number must fill the whole field: "-3" passes, while "", " 5" and "12a" fail. Parsing into
// an int first lets 40000 be seen and refused instead of wrapping. On failure value keeps what it
// had.
bool ParseInt16(const std::string& text, std::int16_t& value)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
        return false;
    value = static_cast<std::int16_t>(number);
    return true;
}

} // namespace

CGlasgowDictionary::CGlasgowDictionary()
    : m_short(std::begin(BuiltInShort), std::end(BuiltInShort))
{
}

bool CGlasgowDictionary::LoadFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Cannot open '" + path + "'";
        return false;
    }
    // Rows gather in locals, so a bad line halfway through leaves the present dictionaries
    // untouched.
    std::vector<Row> shortRows;
    std::vector<Row> longRows;
    std::string line;
    for (unsigned number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string fields[6];
        std::size_t start = 0;
        // Five tabs end the first five fields; what follows the fifth is the text, further tabs
        // included. With fewer tabs, start becomes npos and marks the line as bad.
        for (int i = 0; i < 5; ++i) {
            const std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos) {
                start = std::string::npos;
                break;
            }
            fields[i] = line.substr(start, tab - start);
            start = tab + 1;
        }
        Row row{};
        if (start != std::string::npos)
            fields[5] = line.substr(start);
        if (start == std::string::npos || (fields[0] != "short" && fields[0] != "long") ||
            !ParseInt16(fields[1], row.group) || !ParseInt16(fields[2], row.code) ||
            !ParseInt16(fields[3], row.variant) || !ParseInt16(fields[4], row.severity)) {
            error = "'" + path + "' line " + std::to_string(number) + " is not a dictionary row";
            return false;
        }
        row.text = fields[5];
        (fields[0] == "short" ? shortRows : longRows).push_back(std::move(row));
    }
    // The loop ends in the same way at the end of the file and on a read error; bad() tells the
    // two apart.
    if (file.bad()) {
        error = "Cannot read '" + path + "'";
        return false;
    }
    // A file with short rows alone leaves the long dictionary empty, as nothing is merged.
    m_short = std::move(shortRows);
    m_long = std::move(longRows);
    return true;
}

const CGlasgowDictionary::Row* CGlasgowDictionary::Find(int type, int group, int variant, int code) const
{
    for (const Row& row : Rows(type))
        if (row.group == group && row.variant == variant && row.code == code)
            return &row;
    return nullptr;
}

const CGlasgowDictionary::Row* CGlasgowDictionary::FindText(int type, const Glasgow::StatementCode& code,
                                                             std::string& text) const
{
    if (Glasgow::IsEmpty(code))
        return nullptr;
    const Row* row = Find(type, code.group, code.variant, code.code);
    if (!row)
        return nullptr;
    // "~and more" gives "and more". The text is assigned before the blank test, so it can change
    // even when the result is null.
    text = IsContinuation(row->text) ? row->text.substr(1) : row->text;
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? nullptr : row;
}

std::size_t CGlasgowDictionary::Size(int type) const
{
    return Rows(type).size();
}

} // namespace ZEVO::Fiducials
