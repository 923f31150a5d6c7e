#pragma once

#include "core/FileSystem.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace ZEVO::Kulvane {

// Source label of the reader's records.
inline constexpr const char* KulvaneReaderSource = ".\\KulvaneReader";

// The folder of Kulvane.ini: the folder of the module that holds this code, unless set.
std::string GetKulvaneFolder();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetKulvaneFolder(const std::string& folder);
std::string GetKulvaneIniPath();

// The container password: the registry value PASSWORD of HKEY_CURRENT_USER\Software\Zevo\Kulvane
// when set, else the key PASSWORD of the section CONTAINER of Kulvane.ini. Empty when neither
// holds one. A secret: never logged, shown or passed on.
std::string GetContainerPassword();

// Entries larger than this are refused before anything is allocated (bytes).
inline constexpr std::uint64_t MaxEntrySize = std::uint64_t{1} << 31;
// What an entry may hold past its samples and caliper records (the text blocks), generously: an
// entry that claims more is refused before it is inflated (bytes).
inline constexpr std::uint64_t MaxTextBlocksSize = std::uint64_t{16} << 20;

// The fixed 120-byte head of the entry, with the layout that follows from it (64-bit).
struct KulvaneHeader
{
    std::string fullName;
    std::string subjectId;
    std::string deviceName;
    std::int16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::int16_t sampleRate = 0;
    std::int16_t resolution = 0;
    std::int16_t channels = 0;
    std::int32_t medianSamples = 0; // M
    std::int32_t rhythmSamples = 0; // R
    std::int32_t calipers = 0;      // K

    static constexpr std::uint64_t Size = 120;
    // Where the text blocks start: 120 + 2*C*M + 2*C*R + 8*K, each term counted when its count
    // is positive.
    std::uint64_t TextBlocksOffset() const;
};

// Reads the head from the first 120 bytes. Throws std::runtime_error for a negative count or
// a channel count other than 8 or 12.
KulvaneHeader ReadHeader(const std::string& entry);

// The container's one entry, decrypted and inflated. The rhythm block is inflated straight into
// one sample buffer per channel (as stored: 32767 marks a missing sample), so that the ECG takes
// the buffers over in place of copying a day of samples; the bytes before and after it are kept
// as they are.
struct KulvaneEntry
{
    Core::FileStamp stamp;   // the file before the entry was read from it
    std::uint64_t size = 0;  // bytes of the whole entry
    std::string front;       // from the start up to the rhythm block (everything when no head)
    std::vector<std::vector<std::int16_t>> rhythm; // channel after channel, R samples each
    std::uint64_t backOffset = 0; // where the bytes after the rhythm block start in the entry
    std::string back;        // the caliper block, the block count and the text blocks
};

// Whether the entry is exactly the head, the blocks and the optional text blocks.
bool HasContainerLayout(const KulvaneEntry& entry);

// A file that is no zip archive at all: not the reader's.
class CNotAContainer : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of the CNotAContainer that ExtractEntry would throw, when the file's end cannot be a zip
// archive's: the record that ends every archive is not among the bytes the archive reader looks
// through for it. Only the file's last bytes are read; empty for a file that may be an archive or
// cannot be read (ExtractEntry then says why).
std::optional<std::string> NotAnArchive(const std::string& path);

// The one file entry of the container, decrypted and inflated. Throws std::runtime_error with
// the reason ("... is not a container", "wrong password or damaged entry", ...); the text
// never holds the password.
KulvaneEntry ExtractEntry(const std::string& path, const std::string& password);

// Decrypting and inflating the entry is the cost of every read, so recognition keeps the entry
// it decrypted for the document that is made from the same file next (the pool recognises and
// then creates). TakeEntry hands it over once and only while the file is as it was before the
// entry was read from it (its stamp) and the password is the same; otherwise null. One entry at most is kept; while it is, its bytes count
// among the memory readers hold (HeldMemory), which gives it back when no document follows.
void KeepEntry(const std::string& path, const std::string& password, std::unique_ptr<KulvaneEntry> entry);
std::unique_ptr<KulvaneEntry> TakeEntry(const std::string& path, const std::string& password);

// A text field from the file (a legacy single-byte code page) as UTF-8; UTF-8 stays as it is.
std::string LegacyTextToUtf8(const std::string& text);

} // namespace ZEVO::Kulvane
