#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"

#include "core/CIniReader.h"
#include "core/CReadOnlyFile.h"
#include "core/CKeyReader.h"
#include "core/Folders.h"
#include "core/HeldMemory.h"
#include "core/LargeMemory.h"
#include "core/MemoryBudget.h"

#include <zip.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ZEVO::Kulvane {

namespace {

std::string g_folder;

struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser
{
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

std::int16_t Int16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                                (static_cast<unsigned char>(bytes[at + 1]) << 8)));
}

std::int32_t Int32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// A zero-ended text field of a fixed size.
std::string Field(const std::string& bytes, std::size_t at, std::size_t size)
{
    const std::string field = bytes.substr(at, size);
    return LegacyTextToUtf8(field.substr(0, field.find('\0')));
}

bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && c < 0xC2))
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += length;
    }
    return true;
}

std::mutex g_keptMutex;
// The entry kept, with the file and the password it was read with.
std::string g_keptPath;
std::string g_keptPassword;
std::unique_ptr<KulvaneEntry> g_keptEntry;
// Counts the entries kept, so that a release meant for one leaves a later one be.
std::uint64_t g_keptGeneration = 0;

[[noreturn]] void ThrowDamaged(const std::string& path)
{
    throw std::runtime_error("Cannot read the recording of the container '" + path +
                             "': wrong password or damaged entry");
}

// Inflates the next `bytes` bytes of the entry onto the end of `into` (text or 16-bit samples),
// growing it a chunk at a time as the data arrives: a forged size never takes more memory than
// the data that really comes. False when the entry ends early or cannot be read.
template <class Buffer>
bool InflateOnto(zip_file_t* entry, Buffer& into, std::uint64_t bytes)
{
    using Unit = typename Buffer::value_type;
    constexpr std::uint64_t Chunk = 256 * 1024;
    std::uint64_t filled = into.size() * sizeof(Unit);
    const std::uint64_t end = filled + bytes;
    while (filled < end) {
        const std::uint64_t want = std::min(Chunk, end - filled);
        into.resize(static_cast<std::size_t>((filled + want + sizeof(Unit) - 1) / sizeof(Unit)));
        const zip_int64_t got = zip_fread(entry, reinterpret_cast<char*>(into.data()) + filled, want);
        if (got <= 0)
            return false;
        filled += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Little-endian samples as the processor holds them.
void FromLittleEndian(std::vector<std::int16_t>& samples)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (auto& sample : samples) {
            const auto bits = static_cast<std::uint16_t>(sample);
            sample = static_cast<std::int16_t>(static_cast<std::uint16_t>((bits >> 8) | (bits << 8)));
        }
    }
}

} // namespace

void KeepEntry(const std::string& path, const std::string& password, std::unique_ptr<KulvaneEntry> entry)
{
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    g_keptPath = path;
    g_keptPassword = password;
    g_keptEntry = std::move(entry);
    ++g_keptGeneration;
    // Counted as the process's memory while it is kept, and given back when no document wants
    // it; recorded under the lock, so the record always names the entry kept now. A release
    // that comes after another entry took this one's place leaves that one be.
    if (g_keptEntry && g_keptEntry->size > 0) {
        Core::HoldMemory(&g_keptEntry, g_keptEntry->size, [generation = g_keptGeneration] {
            const std::lock_guard<std::mutex> lock(g_keptMutex);
            if (g_keptGeneration == generation)
                g_keptEntry.reset();
        });
    } else {
        Core::ForgetMemory(&g_keptEntry);
    }
}

std::unique_ptr<KulvaneEntry> TakeEntry(const std::string& path, const std::string& password)
{
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    std::unique_ptr<KulvaneEntry> entry = std::move(g_keptEntry);
    g_keptEntry.reset();
    ++g_keptGeneration;
    Core::ForgetMemory(&g_keptEntry);
    if (!entry || path != g_keptPath || password != g_keptPassword)
        return nullptr;
    const Core::FileStamp now = Core::StampOf(path);
    if (!now.exists || !now.IsSameState(entry->stamp))
        return nullptr;
    return entry;
}

std::string GetKulvaneFolder()
{
    if (!g_folder.empty())
        return g_folder;
    std::string folder;
    Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetKulvaneFolder), folder);
    return folder;
}

void SetKulvaneFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string GetKulvaneIniPath()
{
    return GetKulvaneFolder() + "/Kulvane.ini";
}

std::string GetContainerPassword()
{
    try {
        unsigned long type = 0;
        const std::string value =
            Core::CKeyReader(Core::HKEY_CURRENT_USER, "Software\\Zevo\\Kulvane").QueryValue("PASSWORD", type);
        if (!value.empty())
            return value;
    } catch (const std::exception&) {
        // No registry value: the INI file's.
    }
    Core::CIniReader ini(GetKulvaneIniPath());
    if (const auto* lines = ini.getSectionData("CONTAINER")) {
        for (const auto& line : *lines) {
            const auto equals = line.find('=');
            if (equals != std::string::npos && line.substr(0, equals) == "PASSWORD")
                return line.substr(equals + 1);
        }
    }
    return std::string();
}

std::uint64_t KulvaneHeader::TextBlocksOffset() const
{
    const std::uint64_t c = channels > 0 ? static_cast<std::uint64_t>(channels) : 0;
    std::uint64_t offset = Size;
    if (medianSamples > 0)
        offset += 2 * c * static_cast<std::uint64_t>(medianSamples);
    if (rhythmSamples > 0)
        offset += 2 * c * static_cast<std::uint64_t>(rhythmSamples);
    if (calipers > 0)
        offset += 8 * static_cast<std::uint64_t>(calipers);
    return offset;
}

KulvaneHeader ReadHeader(const std::string& entry)
{
    if (entry.size() < KulvaneHeader::Size)
        throw std::runtime_error("The container's recording is shorter than its 120-byte head");
    KulvaneHeader header;
    header.fullName = Field(entry, 0, 60);
    header.subjectId = Field(entry, 60, 16);
    header.deviceName = Field(entry, 76, 12);
    header.day = Int16(entry, 88);
    header.month = Int16(entry, 90);
    header.year = Int16(entry, 92);
    header.hour = Int16(entry, 94);
    header.minute = Int16(entry, 96);
    header.second = Int16(entry, 98);
    header.sampleRate = Int16(entry, 100);
    header.resolution = Int16(entry, 102);
    header.channels = Int16(entry, 104);
    header.medianSamples = Int32(entry, 108);
    header.rhythmSamples = Int32(entry, 112);
    header.calipers = Int32(entry, 116);
    if (header.channels != 8 && header.channels != 12)
        throw std::runtime_error("The container holds " + std::to_string(header.channels) +
                                 " channels; only 8 or 12 are read");
    if (header.medianSamples < 0 || header.rhythmSamples < 0 || header.calipers < 0)
        throw std::runtime_error("The container's head gives a negative number of samples or calipers");
    return header;
}

bool HasContainerLayout(const KulvaneEntry& entry)
{
    const KulvaneHeader header = ReadHeader(entry.front);
    const std::uint64_t size = entry.size;
    const std::uint64_t blocks = header.TextBlocksOffset();
    if (size < blocks)
        return false;
    if (size == blocks)
        return true;
    if (size < blocks + 4)
        return false;
    // From the caliper block on, the entry's bytes are those after the rhythm block.
    const std::string& back = entry.back;
    const std::uint64_t base = entry.backOffset;
    std::uint64_t count = static_cast<std::uint32_t>(Int32(back, blocks - base));
    std::uint64_t at = blocks + 4;
    if (at >= size)
        return false;
    std::uint64_t end = at + 4 * count;
    while (count > 0 && at + 4 <= size) {
        --count;
        const std::uint64_t length = static_cast<std::uint16_t>(Int16(back, at + 2 - base));
        end += length;
        at += 4 + length;
    }
    return end == size;
}

std::optional<std::string> NotAnArchive(const std::string& path)
{
    // The archive reader looks for the end record's signature in the file's last bytes: the record
    // (22 bytes), a comment of up to 65,535 bytes after it and the 20 bytes of the record before it
    // in archives of 64-bit sizes.
    constexpr std::uint64_t Searched = 22 + 65535 + 20;
    constexpr std::string_view Signature = "PK\x05\x06";
    Core::CReadOnlyFile in;
    if (!in.Open(path))
        return std::nullopt;
    const Core::FileStamp stamp = in.Stamp();
    if (!stamp.exists || stamp.size < 0)
        return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(stamp.size);
    std::uint64_t at = size > Searched ? size - Searched : 0;
    if (!in.Seek(at))
        return std::nullopt;
    Core::CReadOnlyFile::PieceSizes sizes;
    sizes.mostKept = Signature.size() - 1;
    sizes.most = size - at;
    const Core::CReadOnlyFile::Looked looked =
        in.LookThrough(sizes, [Signature](std::string_view text, const Core::CReadOnlyFile::Piece&, std::size_t& kept) {
            kept = Signature.size() - 1;
            return text.find(Signature) != std::string_view::npos;
        });
    if (looked.failed || looked.settled || at + looked.read != size)
        return std::nullopt; // a signature, or not read to its end: the archive reader says why
    zip_error_t reason;
    zip_error_init_with_code(&reason, ZIP_ER_NOZIP);
    const std::string text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return "'" + path + "' is not a container: " + text;
}

KulvaneEntry ExtractEntry(const std::string& path, const std::string& password)
{
    // Before the first byte is read: a change while the entry is read shows against it later.
    const Core::FileStamp stamp = Core::StampOf(path);
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const std::string text = zip_error_strerror(&reason);
        zip_error_fini(&reason);
        throw CNotAContainer("'" + path + "' is not a container: " + text);
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    zip_int64_t file = -1;
    int files = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name && *name && name[std::strlen(name) - 1] == '/')
            continue;
        ++files;
        file = i;
    }
    if (files != 1)
        throw CNotAContainer("The container '" + path + "' holds " + std::to_string(files) +
                                 " files; it must hold exactly one");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(file), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error("The container '" + path + "' gives no size of its recording");
    if (stat.size > MaxEntrySize)
        throw std::runtime_error("The container's recording claims " + std::to_string(stat.size) +
                                 " bytes, more than the reader takes");
    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index_encrypted(archive.get(), static_cast<zip_uint64_t>(file), 0, password.c_str()));
    if (!entry)
        throw std::runtime_error("Cannot open the recording of the container '" + path +
                                 "': wrong password or damaged entry");
    // The head first: its counts must fit the claimed size, and bound what may follow.
    KulvaneEntry result;
    result.stamp = stamp;
    result.size = stat.size;
    std::string& data = result.front;
    data.resize(std::min<std::uint64_t>(stat.size, KulvaneHeader::Size));
    std::uint64_t done = 0;
    while (done < data.size()) {
        const zip_int64_t got = zip_fread(entry.get(), data.data() + done, data.size() - done);
        if (got <= 0)
            ThrowDamaged(path);
        done += static_cast<std::uint64_t>(got);
    }
    // Without a head the entry is all front; with one the rhythm block goes to its channels.
    std::uint64_t rhythmStart = data.size();
    std::uint64_t channels = 0;
    std::uint64_t rhythmSamples = 0;
    if (data.size() == KulvaneHeader::Size) {
        const KulvaneHeader header = ReadHeader(data);
        const std::uint64_t blocks = header.TextBlocksOffset();
        if (blocks > stat.size)
            throw std::runtime_error("The container's recording is shorter than its head announces");
        if (stat.size > blocks + MaxTextBlocksSize)
            throw std::runtime_error("The container's recording claims " + std::to_string(stat.size) +
                                     " bytes, more than its head allows");
        // What the recording will take once read, against what the process can be given, before
        // anything is inflated: the entry itself (its rhythm block becomes the leads' samples), and
        // with eight channels the four limb leads rebuilt from them.
        std::uint64_t needed = stat.size;
        if (header.channels == 8) {
            constexpr std::uint64_t RebuiltLeads = 4;
            const auto median = static_cast<std::uint64_t>(std::max<std::int32_t>(header.medianSamples, 0));
            const auto rhythm = static_cast<std::uint64_t>(std::max<std::int32_t>(header.rhythmSamples, 0));
            needed += RebuiltLeads * 2 * (median + rhythm);
        }
        const std::uint64_t available = Core::GetAvailableMemory();
        if (needed > available)
            throw std::runtime_error("The recording of the container '" + path + "' needs " +
                                     std::to_string(Core::WholeMebibytes(needed)) + " MB, " +
                                     std::to_string(available >> 20) + " MB available");
        if (header.medianSamples > 0)
            rhythmStart += 2 * static_cast<std::uint64_t>(header.channels) *
                           static_cast<std::uint64_t>(header.medianSamples);
        if (header.rhythmSamples > 0) {
            channels = static_cast<std::uint64_t>(header.channels);
            rhythmSamples = static_cast<std::uint64_t>(header.rhythmSamples);
        }
    }
    if (!InflateOnto(entry.get(), data, rhythmStart - data.size()))
        ThrowDamaged(path);
    // Room for each channel is set aside (not yet used) only as far as the compressed data can
    // fill it: deflate makes at most 1032 bytes of one.
    std::uint64_t room = (stat.valid & ZIP_STAT_COMP_SIZE) ? std::min(stat.comp_size, MaxEntrySize) * 1032 : 0;
    result.rhythm.resize(channels);
    for (auto& samples : result.rhythm) {
        const std::uint64_t reserved = std::min(rhythmSamples, room / 2);
        room -= 2 * reserved;
        try {
            Core::ReserveForWriting(samples, static_cast<std::size_t>(reserved));
        } catch (const std::bad_alloc&) {
            // Only room set aside: the samples grow as they arrive.
        }
        if (!InflateOnto(entry.get(), samples, 2 * rhythmSamples))
            ThrowDamaged(path);
        FromLittleEndian(samples);
    }
    result.backOffset = rhythmStart + 2 * channels * rhythmSamples;
    if (!InflateOnto(entry.get(), result.back, stat.size - result.backOffset))
        ThrowDamaged(path);
    // The end of the data, which also checks the CRC of what was read; an entry that inflates
    // past its claimed size is damaged.
    char past = 0;
    if (zip_fread(entry.get(), &past, 1) != 0)
        ThrowDamaged(path);
    return result;
}

std::string LegacyTextToUtf8(const std::string& text)
{
    if (IsUtf8(text))
        return text;
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

} // namespace ZEVO::Kulvane
