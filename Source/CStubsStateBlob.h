#pragma once

#include <cstdint>
#include <map>
#include <string>

// The stubs section of a suite state file, the object "StubsState": the brief record of every
// loaded document, keyed by the file's path below the study folder, and two check values over
// those files that tell at load time whether the folder still holds the files the records were
// taken from.
class CStubsStateBlob
{
public:
    // Key of a file: its path below the folder, or, for a file elsewhere, its path without the
    // leading '/'.
    static std::string KeyOf(const std::string& path, const std::string& folder);

    // Computes TotalSize and mostRecentFileTime over the regular files folder + "/" + key of the
    // stubs' keys; a key whose file is missing adds nothing.
    void ComputeCheckValues(std::int32_t& totalSize, std::int64_t& mostRecentFileTime) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

    // key -> the stub's text archive (CECGDocumentStubSerializer)
    std::map<std::string, std::string> stubs;
    // Bytes of the files, modulo 2^32.
    std::int32_t TotalSize = 0;
    // Latest last-write time of the files in 100 ns units since 1601-01-01 UTC; 0 for none.
    std::int64_t mostRecentFileTime = 0;
    // The study folder at save time.
    std::string folder;
};
