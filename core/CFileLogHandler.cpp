#include "core/CFileLogHandler.h"

#include "core/CLogRecord.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ZEVO::Logging {

const char* const CFileLogHandler::HEADER_LINE =
    "\nLOGGER NAME | LEVEL | TIME | SEQUENCE NUMBER | SOURCE FILE | SOURCE FILE LINE | THREAD ID | PROCESS ID | MESSAGE";

namespace {
const char* const MAX_LENGTH = "MaxLength";
const char* const FLUSH = "Flush";
const char* const USE_SINGLE_FILE = "UseSingleFile";
} // namespace

CFileLogHandler::CFileLogHandler(const int& level, const std::string& name)
    : CFileLogHandler(level, name, nullptr)
{
}

CFileLogHandler::CFileLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties)
    : CLogHandler(level, properties)
    , m_fileName(name)
{
    AddDefaultProperties();
    Open();
}

CFileLogHandler::~CFileLogHandler() = default;

void CFileLogHandler::AddDefaultProperties()
{
    if (!m_properties.HasProperty(MAX_LENGTH))
        m_properties.SetProperty(MAX_LENGTH, DEFAULT_MAX_LENGTH);
    if (!m_properties.HasProperty(FLUSH))
        m_properties.SetProperty(FLUSH, true);
    if (!m_properties.HasProperty(USE_SINGLE_FILE))
        m_properties.SetProperty(USE_SINGLE_FILE, true);
    // A value of another type is refused here rather than at the first record.
    try {
        m_properties.GetProperty<int>(MAX_LENGTH);
        m_properties.GetProperty<bool>(FLUSH);
        m_properties.GetProperty<bool>(USE_SINGLE_FILE);
    } catch (const std::runtime_error& error) {
        throw LogCreationError(error.what());
    }
}

void CFileLogHandler::Open()
{
    std::filesystem::path path;
    try {
        path = std::filesystem::path(m_fileName);
    } catch (const std::exception& error) {
        throw LogCreationError(
            (boost::format("Cannot understand path '%s' \t\t\t\t\t\t\t\t\t\t\t\t\t(%s)") % m_fileName % error.what()).str());
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw LogCreationError((boost::format("%s is a directory") % m_fileName).str());

    std::ios::openmode mode = std::ios::out;
    if (m_properties.GetProperty<bool>(USE_SINGLE_FILE)) {
        mode |= std::ios::trunc;
    } else {
        ChooseNumberedFile(m_properties.GetProperty<int>(MAX_LENGTH));
        mode |= std::ios::app;
    }
    errno = 0;
    m_file.open(m_fileName, mode);
    if (!m_file.is_open())
        throw LogCreationError(std::strerror(errno ? errno : EIO));
    m_file << HEADER_LINE << std::flush;
}

// name.7 continues at 7; any other name F is written as F.0, F.1, ...: the first
// number whose file is missing or still below the limit.
void CFileLogHandler::ChooseNumberedFile(long long maxLength)
{
    std::string base = m_fileName;
    const auto slash = base.find_last_of('/');
    const auto dot = base.find_last_of('.');
    unsigned long number = 0;
    bool endsInNumber = false;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string extension = base.substr(dot + 1);
        endsInNumber = !extension.empty() && extension.size() <= 9
                       && std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (endsInNumber) {
            number = std::stoul(extension);
            base.erase(dot + 1);
        }
    }
    if (!endsInNumber)
        base += '.';
    for (;;) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(base + std::to_string(number), missing);
        if (missing || static_cast<long long>(size) < maxLength)
            break;
        ++number;
    }
    m_fileName = base + std::to_string(number);
}

void CFileLogHandler::CutBack(long long maxLength, long long position)
{
    m_file.close();
    std::string kept;
    if (m_properties.GetProperty<bool>(USE_SINGLE_FILE)) {
        // The newest records, at most half the limit, so that the file does not
        // have to be cut again at once; they start at a line break.
        const long long start = std::max(maxLength / 2, position - maxLength / 2);
        if (start < position) {
            std::ifstream old(m_fileName, std::ios::binary);
            old.seekg(start);
            kept.resize(static_cast<size_t>(position - start));
            old.read(kept.data(), static_cast<std::streamsize>(kept.size()));
            kept.resize(old ? kept.size() : static_cast<size_t>(std::max<std::streamsize>(old.gcount(), 0)));
        }
        const auto lineBreak = kept.find('\n');
        kept = lineBreak == std::string::npos ? std::string() : kept.substr(lineBreak);
    }
    Open();
    m_file << kept;
}

void CFileLogHandler::Publish(CLogRecord& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Accept(record))
        return;
    if (!m_file.is_open())
        throw LogPublishError("Log file " + m_fileName + " is not open.");
    const long long maxLength = m_properties.GetProperty<int>(MAX_LENGTH);
    const long long position = m_file.tellp();
    if (position > maxLength)
        CutBack(maxLength, position);
    m_file << record.ToString();
    if (m_properties.GetProperty<bool>(FLUSH))
        m_file.flush();
    if (!m_file) {
        m_file.clear();
        throw LogPublishError("Log file " + m_fileName + " cannot be written.");
    }
}

} // namespace ZEVO::Logging
