/*
 * Wraps one file descriptor, where -1 means that no file is open. Read and LookThrough advance the
 * descriptor's position, while ReadAt uses pread and leaves it alone. LookThrough reuses a single
 * buffer: kept bytes at its front, the next piece after them.
 */
#include "core/CReadOnlyFile.h"

#include "core/LargeMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace ZEVO::Core {

CReadOnlyFile::~CReadOnlyFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool CReadOnlyFile::Open(const std::string& path)
{
    if (m_descriptor < 0)
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_descriptor >= 0;
}

bool CReadOnlyFile::OpenRegular(const std::string& path, std::string* reason)
{
    if (m_descriptor < 0) {
        std::string refusal;
        m_descriptor = OpenRegularFile(path, refusal);
        // Written after a successful open as well, but left untouched when a file was already
        // open.
        if (reason != nullptr)
            *reason = refusal;
    }
    return m_descriptor >= 0;
}

std::int64_t CReadOnlyFile::Read(char* buffer, std::size_t length)
{
    if (m_descriptor < 0)
        return -1;
    ssize_t got = 0;
    do
        got = ::read(m_descriptor, buffer, length);
    while (got < 0 && errno == EINTR);
    return got;
}

bool CReadOnlyFile::Seek(std::uint64_t offset)
{
    // The limit is checked before the cast, which could otherwise turn a huge offset negative.
    return m_descriptor >= 0 && offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           ::lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length)
{
    if (m_descriptor < 0)
        return false;
    std::size_t filled = 0;
    while (filled < length) {
        const std::uint64_t at = offset + filled;
        // The first test catches a sum that wrapped past 64 bits, the second an offset that off_t
        // cannot hold.
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        const ssize_t got = ::pread(m_descriptor, buffer + filled, length - filled, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before length bytes were read.
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

void CReadOnlyFile::MapFirstPiece(char* buffer, std::size_t first) const
{
    // A first piece of a few pages costs no more than the call.
    constexpr std::size_t MappedFrom = 16 * 1024;
    if (first < MappedFrom || m_descriptor < 0)
        return;
    // Moving by 0 only reports the position. It fails on a pipe, and then the mapping is skipped
    // and the read goes on without it.
    const off_t at = ::lseek(m_descriptor, 0, SEEK_CUR);
    const FileStamp stamp = Stamp();
    if (at < 0 || !stamp.exists || stamp.size <= at)
        return;
    // Only what the first read writes: the rest of the file's bytes up to the piece's size.
    MapForWriting(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(first, static_cast<std::uint64_t>(stamp.size - at))));
}

CReadOnlyFile::Looked CReadOnlyFile::LookThrough(const PieceSizes& sizes, const PieceLook& look)
{
    // Room for the most kept bytes plus the larger piece size, so no read can run past the end.
    Looked looked;
    // Not cleared first: a look sees only the bytes read into it.
    const std::unique_ptr<char[]> buffer(new char[sizes.mostKept + std::max(sizes.first, sizes.piece)]);
    MapFirstPiece(buffer.get(), sizes.first);
    std::size_t kept = 0;
    for (bool first = true;; first = false) {
        // With pieces of 16384 and a most of 40000 the reads want 16384, 16384 and 7232 bytes. The
        // subtraction cannot wrap, as read never exceeds most.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(first ? sizes.first : sizes.piece, sizes.most - looked.read));
        if (wanted == 0)
            return looked;
        // The piece is filled unless the file ends first.
        std::size_t filled = 0;
        while (filled < wanted) {
            const std::int64_t got = Read(buffer.get() + kept + filled, wanted - filled);
            if (got < 0) {
                looked.failed = true;
                return looked;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        looked.read += filled;
        Piece piece;
        piece.first = first;
        // A file of exactly 32768 bytes fills two pieces of 16384 without either being last. A
        // third read then gets nothing, and look is called once more with the kept bytes alone.
        piece.last = filled < wanted || looked.read == sizes.most;
        piece.fileEnds = filled < wanted;
        if (!piece.fileEnds && looked.read == sizes.most && sizes.askEnd) {
            // The most bytes are looked at: the file ends when no further byte can be read.
            char next = 0;
            // This byte is neither shown to look nor counted in read, but it does move the
            // position of Read.
            const std::int64_t got = Read(&next, 1);
            if (got < 0) {
                looked.failed = true;
                return looked;
            }
            piece.fileEnds = got == 0;
        }
        // The view points into the buffer, so look must copy what it needs later.
        const std::string_view text(buffer.get(), kept + filled);
        std::size_t keep = 0;
        if (look(text, piece, keep)) {
            looked.settled = true;
            return looked;
        }
        if (piece.last)
            return looked;
        // Limits what look asked for: a keep of 50 with a mostKept of 10 carries over 10 bytes.
        kept = std::min({keep, sizes.mostKept, text.size()});
        // The kept tail can overlap the buffer's front when the text is short, which memcpy would
        // not allow.
        std::memmove(buffer.get(), text.data() + text.size() - kept, kept);
    }
}

} // namespace ZEVO::Core
