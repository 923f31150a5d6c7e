#pragma once

#include "core/CLogHandlerFactory.h"

#include <fstream>
#include <string>

namespace ZEVO::Logging {

// Writes records to a log file that is cut back when it grows past
// "MaxLength" bytes. Properties (added with their defaults when missing):
//   "MaxLength"     int,  1048576: length in bytes past which the file is cut back
//   "Flush"         bool, true:    flush after every record
//   "UseSingleFile" bool, true:    one file, emptied when opened; false: numbered
//                                  files (name.0, name.1, ...), appended to
// Single-file mode keeps the newest complete records when it cuts back: those
// that begin at a line break within the last half-limit bytes (which lie past
// half the limit); numbered mode moves on to the next numbered file and copies
// nothing into it.
class CFileLogHandler : public CLogHandler
{
public:
    using Factory = CSimpleLogHandlerFactory<CFileLogHandler>;

    static constexpr int DEFAULT_MAX_LENGTH = 1048576;
    static const char* const HEADER_LINE;

    // Open the file and write the header line; failures throw LogCreationError.
    CFileLogHandler(const int& level, const std::string& name);
    CFileLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties);
    ~CFileLogHandler() override;

    void Publish(CLogRecord& record) override;

    // In numbered mode: the numbered file chosen when the file was last opened.
    const std::string& GetFileName() const { return m_fileName; }

private:
    void AddDefaultProperties();
    void Open();
    void ChooseNumberedFile(long long maxLength);
    void CutBack(long long maxLength, long long position);

    std::string m_fileName;
    std::ofstream m_file;
};

} // namespace ZEVO::Logging
