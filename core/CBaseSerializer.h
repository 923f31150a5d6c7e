#pragma once

#include <fstream>
#include <string>

namespace ZEVO::Core {

// The file stream under a serializer or deserializer, opened in binary mode.
// Opening failures throw std::runtime_error "Cannot open file '<path>':
// <reason>" at construction; a file opened for reading only must be a regular
// file ("not a regular file" otherwise, found without waiting on a named pipe).
class CBaseSerializer : public std::fstream
{
public:
    CBaseSerializer(const std::string& path, std::ios::openmode mode);
    CBaseSerializer(const CBaseSerializer&) = delete;
    CBaseSerializer& operator=(const CBaseSerializer&) = delete;
    ~CBaseSerializer() override;

    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
};

// The kinds of archive: 1 is a Boost text archive.
constexpr int TEXT_ARCHIVE = 1;

} // namespace ZEVO::Core
