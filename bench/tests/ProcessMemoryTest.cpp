#include "bench/ProcessMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The pages of a file the process maps read-only, as it maps its libraries' code, are shared and
// read again from the file when the system needs the room: a step that first reads them has not
// taken them. The meter maps them before the step, so that they do not count in its peak, and a
// step's own memory still does.
TEST(PeakMeter, PagesOfReadOnlyFilesDoNotCountAsAStepsMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory (its shadow of the process's memory, the call stacks it "
                    "records for each allocation), which grows as the step runs, counts in the process's peak";
#endif
    constexpr std::size_t Bytes = 8u << 20;
    char name[] = "/tmp/peak_meter_test.XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::remove(name);
    const std::vector<char> bytes(Bytes, 'x');
    ASSERT_EQ(write(fd, bytes.data(), Bytes), static_cast<ssize_t>(Bytes));
    void* mapped = mmap(nullptr, Bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);

    const BenchMemory::CPeakMeter meter;
    unsigned sum = 0;
    for (std::size_t at = 0; at < Bytes; at += 4096)
        sum += static_cast<unsigned char>(static_cast<const volatile char*>(mapped)[at]);
    EXPECT_EQ(sum, 'x' * (Bytes / 4096));
    EXPECT_LT(meter.PeakBytes(), 1u << 20);

    // Memory the step writes counts.
    const BenchMemory::CPeakMeter own;
    std::vector<char> written(Bytes);
    for (std::size_t at = 0; at < Bytes; at += 4096)
        static_cast<volatile char*>(written.data())[at] = 1;
    EXPECT_GE(own.PeakBytes(), static_cast<double>(Bytes));
    munmap(mapped, Bytes);
}
