#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Asked again and again while a long read or check runs: true once it is to end early (the
    // user stopped the dialog it runs under).
    using StopRequest = std::function<bool()>;
    // The text Load parses between two questions to its stop request.
    static constexpr std::size_t SliceBytes = 64 * 1024;

    // Reads the blob from the text of a state file's stubs section, "StubsState" in a Boost text
    // archive, which comes from outside (see CBoundedTextIArchive). stop is asked before each
    // slice of the text is parsed; false when it ended the read, the blob then read in part.
    // Throws std::runtime_error ("Error in deserialization: " and the archive's reason) for a text
    // that holds no such archive.
    bool Load(const std::string& text, const StopRequest& stop = {});

    // Computes TotalSize and mostRecentFileTime over the regular files folder + "/" + key of the
    // stubs' keys; a key whose file is missing adds nothing. stop is asked before each file (a
    // study of thousands takes a look at thousands); false when it ended the computation, the
    // values then left out.
    bool ComputeCheckValues(std::int32_t& totalSize, std::int64_t& mostRecentFileTime,
                            const StopRequest& stop = {}) const;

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
