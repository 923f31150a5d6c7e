#pragma once

#include "core/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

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
    // (OpenRegularFile). A refused open gives its reason to reason, where one is given.
    bool OpenRegular(const std::string& path, std::string* reason = nullptr);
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

    // How LookThrough reads: the bytes of its first read and of each later one (a read fills its
    // piece unless the file ends first), the most bytes a look may keep for the next piece, the
    // most bytes looked at in all, and whether, when those are looked at, one more byte is read to
    // tell whether the file ends there (Piece::fileEnds).
    struct PieceSizes
    {
        std::size_t first = 16 * 1024;
        std::size_t piece = 16 * 1024;
        std::size_t mostKept = 0;
        std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        bool askEnd = false;
    };
    // Where a piece stands among those looked at.
    struct Piece
    {
        bool first = false;
        // No piece follows: the file ended, or the most bytes are looked at.
        bool last = false;
        // With last: the file holds no byte after those looked at (after the most bytes, known only
        // with PieceSizes::askEnd).
        bool fileEnds = false;
    };
    // Looks at a piece: text is the bytes kept from the piece before followed by the piece's own.
    // True ends the look; otherwise kept says how many of text's last bytes go before the next
    // piece (at most PieceSizes::mostKept; it starts at 0).
    using PieceLook = std::function<bool(std::string_view text, const Piece& piece, std::size_t& kept)>;
    // What LookThrough did.
    struct Looked
    {
        std::uint64_t read = 0; // bytes read
        bool failed = false;    // a read failed (the look then ended)
        bool settled = false;   // the look ended it
    };
    // Looks through the file's bytes from the position of Read on, piece by piece, so that a look
    // costs no memory of the file's size; a pattern cut off by a piece's end is found with the
    // bytes look keeps. The last piece is looked at even when the file gave no byte more (the kept
    // bytes alone, or nothing in an empty file); a most of 0 is no piece at all.
    Looked LookThrough(const PieceSizes& sizes, const PieceLook& look);

private:
    // Maps the pages of buffer that a first read of first bytes from the position of Read on will
    // write, in one call where that is many pages: the read would fault them in one by one, each
    // fault far dearer than the call (measured: 16 pages 22 us mapped, 220 us faulted in on a
    // virtual machine), and a look's buffer is new memory when it is the process's first.
    void MapFirstPiece(char* buffer, std::size_t first) const;

    int m_descriptor = -1;
};

} // namespace ZEVO::Core
