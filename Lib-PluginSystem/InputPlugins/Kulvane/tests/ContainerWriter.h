#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes the maker's zip containers for the reader's tests and benchmark.
namespace ZEVO::Kulvane::Tests {

inline constexpr const char* Password = "vorzik";

struct RecordingOptions
{
    int channels = 12;
    int rate = 500;
    int resolution = 200;
    std::int32_t median = 600; // samples per channel
    std::int32_t rhythm = 5000;
    std::string fullName = "M\xFCller Anna"; // Latin-1, as the devices write it
    std::string subjectId = "SUBJ-7";
    std::string device = "CardioZ";
    int day = 5, month = 3, year = 2007, hour = 8, minute = 4, second = 9;
    std::string calipers; // raw 8-byte records
    std::vector<std::pair<std::uint16_t, std::string>> blocks;
    // The block count is written when there are blocks, or when this is set (a count of 0).
    bool blockCount = false;
};

// Sample k of channel c of a block: slow sines, never flat.
std::int16_t Sample(int block, int c, std::int64_t k);

// The recording (the container's one entry) for these options.
std::string RecordingBytes(const RecordingOptions& options);

// An 8-byte caliper record: flags, code, then a 32-bit position or a float value.
std::string PositionRecord(unsigned char flags, std::uint32_t position);
std::string MeasurementRecord(unsigned char flags, unsigned char code, float value);

struct Entry
{
    std::string name; // ending in "/" for a folder
    std::string data;
};

// Writes a zip archive of the entries, each encrypted with traditional PKWARE encryption under
// password (none when empty). Under a password other than the reader's, the archive is one whose
// every entry the reader's password cannot open.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries, const std::string& password = Password);

} // namespace ZEVO::Kulvane::Tests
