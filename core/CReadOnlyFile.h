#pragma once

#include "core/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZEVO::Core {

// A file opened for reading only, closed when the object goes. Reads that a signal interrupts
// are retried; the position of Read and the offsets of ReadAt are independent of each other.
class CReadOnlyFile
{
public:
    CReadOnlyFile() = default;
    ~CReadOnlyFile();
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;

    // Opens path unless a file is already open; true when one is open afterwards.
    bool Open(const std::string& path);
    // As Open, for a regular file only: a named pipe, a device or a folder is refused at once
    // (OpenRegularFile).
    bool OpenRegular(const std::string& path);
    bool IsOpen() const { return m_descriptor >= 0; }
    // The stamp of the open file (its size and times as they are now); the empty stamp when no
    // file is open.
    FileStamp Stamp() const { return StampOf(m_descriptor); }

    // Reads at most length bytes from the current position: how many it read, 0 at the end of the
    // file, -1 when the read failed or no file is open.
    std::int64_t Read(char* buffer, std::size_t length);
    // Moves the position of Read to offset; false when no file is open or the offset cannot be
    // one.
    bool Seek(std::uint64_t offset);

    // Fills buffer with the length bytes from offset on. False when the file ends before them or a
    // read fails; the buffer then holds what was read.
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t length);

private:
    int m_descriptor = -1;
};

} // namespace ZEVO::Core
