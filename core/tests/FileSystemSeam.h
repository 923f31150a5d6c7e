#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ZEVO::Testing {

// While one exists, the file at path (links followed, as it stands when the seam is made) meets a
// file system as the faults describe, whoever in the test program opens or writes it (the libraries
// included); every other file is opened and written as usual.
class CFileSystemSeam
{
public:
    struct Faults
    {
        // fallocate fails with EOPNOTSUPP, as on ext2 and NFSv3.
        bool reservationUnsupported = true;
        // What fstatvfs says is free for an ordinary user on the file's file system; the truth
        // where not set.
        std::optional<unsigned long long> freeBytes;
        // Writes into the file stop with ENOSPC once this many bytes went in (the write that
        // passes the bound puts in what fits, as a filling disk does); no bound where not set.
        std::optional<std::size_t> failAfter;
        // Runs once when the bound is reached, before the failing write answers (it may stop the
        // process).
        std::function<void()> atLimit;
        // The block size fstatvfs gives (and counts freeBytes in), and the 512-byte sectors fstat
        // says the file holds (its blocks, block maps included, as a file system of that block
        // size holds them); the truth where not set.
        std::optional<unsigned long> blockSize;
        std::optional<long long> sectors;
        // Runs at each open of the file by path (open, open64), on the thread that opens it, once
        // the file is open and before the open answers: it may hold that thread.
        std::function<void()> atOpen;
    };

    CFileSystemSeam(const std::string& path, Faults faults);
    ~CFileSystemSeam();
    CFileSystemSeam(const CFileSystemSeam&) = delete;
    CFileSystemSeam& operator=(const CFileSystemSeam&) = delete;
};

} // namespace ZEVO::Testing
