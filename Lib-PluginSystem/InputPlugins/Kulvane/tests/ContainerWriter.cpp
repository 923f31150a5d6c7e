/*
 * Builds recordings byte by byte, little-endian, and packs them into zip archives that the
 * reader's tests open. RecordingBytes lays out a head of 120 bytes, two blocks of samples, the
 * caliper records and the optional text blocks, and takes its samples from Sample so that a test
 * can compute the same values again. WriteArchive stores such bytes through libzip and, under a
 * foreign password, writes again until the reader's own password is refused.
 */
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"

#include <zip.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ZEVO::Kulvane::Tests {

namespace {

// Keeps the low 16 bits, low byte first: 5000 is 0x1388 and goes out as 88 13. A larger value
// loses its upper part without an error.
void Put16(std::string& out, int value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutField(std::string& out, const std::string& text, std::size_t size)
{
    // Longer text is cut and shorter text filled with zeros, so the fields behind it keep their
    // offsets; text of the full size has no closing zero.
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

} // namespace

std::int16_t Sample(int block, int c, std::int64_t k)
{
    // Time runs at 500 samples a second whatever the recording's rate. For twelve channels the
    // value stays within 250 + 60 + 110 = 420, well inside 16 bits.
    const double t = static_cast<double>(k) / 500.0;
    return static_cast<std::int16_t>(std::lround(250.0 * std::sin(2 * M_PI * 1.1 * t + 0.7 * c + block) +
                                                 60.0 * std::sin(2 * M_PI * 9.0 * t + c) + 10 * c));
}

std::string RecordingBytes(const RecordingOptions& o)
{
    std::string out;
    PutField(out, o.fullName, 60);
    PutField(out, o.subjectId, 16);
    PutField(out, o.device, 12);
    for (int value : {o.day, o.month, o.year, o.hour, o.minute, o.second, o.rate, o.resolution, o.channels, 0})
        Put16(out, value);
    Put32(out, static_cast<std::uint32_t>(o.median));
    Put32(out, static_cast<std::uint32_t>(o.rhythm));
    // Counts whole records of 8 bytes, while the bytes themselves are appended as given, so their
    // length must be a multiple of 8 for the two to agree.
    Put32(out, static_cast<std::uint32_t>(o.calipers.size() / 8));
    for (int block = 0; block < 2; ++block) {
        const std::int64_t n = block == 0 ? o.median : o.rhythm;
        // A zero or negative count writes no samples though the head still carries it: -5 stands
        // there as FB FF FF FF.
        for (int c = 0; c < o.channels && n > 0; ++c)
            for (std::int64_t k = 0; k < n; ++k)
                Put16(out, Sample(block, c, k));
    }
    out += o.calipers;
    if (o.blockCount || !o.blocks.empty()) {
        Put32(out, static_cast<std::uint32_t>(o.blocks.size()));
        for (const auto& [type, text] : o.blocks) {
            Put16(out, type);
            Put16(out, static_cast<int>(text.size()));
            out += text;
        }
    }
    return out;
}

std::string PositionRecord(unsigned char flags, std::uint32_t position)
{
    std::string out{static_cast<char>(flags), 0, 0, 0};
    Put32(out, position);
    return out;
}

std::string MeasurementRecord(unsigned char flags, unsigned char code, float value)
{
    std::uint32_t bits = 0;
    // Copies the bits, so a NaN passes too; 100.0f is 0x42C80000 and goes out as 00 00 C8 42.
    std::memcpy(&bits, &value, sizeof bits);
    std::string out{static_cast<char>(flags), static_cast<char>(code), 0, 0};
    Put32(out, bits);
    return out;
}

namespace {

void WriteArchiveOnce(const std::string& path, const std::vector<Entry>& entries, const std::string& password)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path);
    for (const auto& entry : entries) {
        if (!entry.name.empty() && entry.name.back() == '/') {
            zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only at
        // zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + entry.name);
        }
        if (!password.empty() &&
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
            throw std::runtime_error(std::string("cannot encrypt: ") + zip_strerror(archive));
    }
    if (zip_close(archive) != 0) {
        // The message belongs to the archive, so it is copied before zip_discard frees it.
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
}

// True when some file entry of the archive opens under password, past the one check byte of
// traditional encryption.
bool OpensUnder(const std::string& path, const char* password)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("cannot reopen " + path);
    bool opens = false;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries && !opens; ++i) {
        if (zip_file_t* entry = zip_fopen_index_encrypted(archive, static_cast<zip_uint64_t>(i), 0, password)) {
            zip_fclose(entry);
            opens = true;
        }
    }
    zip_discard(archive);
    return opens;
}

} // namespace

void WriteArchive(const std::string& path, const std::vector<Entry>& entries, const std::string& password)
{
    WriteArchiveOnce(path, entries, password);
    if (password.empty() || password == Password)
        return;
    // Traditional encryption checks a password against one byte of a random header, so one
    // archive in 256 lets the reader's own password past the open and fails only later, with a
    // reason of its own. Tests of another password mean the refusal at the open: write again.
    for (int attempt = 0; attempt < 64 && OpensUnder(path, Password); ++attempt)
        WriteArchiveOnce(path, entries, password);
    // The loop ends on a refusal or after 64 rewrites; this last look tells the two apart.
    if (OpensUnder(path, Password))
        throw std::runtime_error("cannot write " + path + " so that the reader's password is refused");
}

} // namespace ZEVO::Kulvane::Tests
