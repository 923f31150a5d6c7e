#include "core/HeldMemory.h"

#include "core/SharedLibrary.h"
#include "core/TempFiles.h"
#include "core/tests/FreshProcess.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using ZEVO::Core::CloseSharedLibrary;
using ZEVO::Core::FindLibrarySymbol;
using ZEVO::Core::ForgetMemory;
using ZEVO::Core::GetHeldMemory;
using ZEVO::Core::HoldMemory;
using ZEVO::Core::OpenSharedLibrary;
using ZEVO::Core::ReleaseHeldMemory;

namespace {

std::vector<std::string> g_heldEvents;

// Unloads a library at process exit, made before the library is loaded, as the plugin kernel is.
struct CUnloadsAtTheEnd
{
    void* library = nullptr;
    ~CUnloadsAtTheEnd() { CloseSharedLibrary(library); }
};

} // namespace

// Holds count until they are released or forgotten; an owner's next hold takes the place of its
// last, whose release never runs; each release runs once.
TEST(HeldMemory, HoldsCountUntilReleasedAndEachReleaseRunsOnce)
{
    ReleaseHeldMemory();
    g_heldEvents.clear();
    static int first, second, forgotten;
    HoldMemory(&first, 100, [] { g_heldEvents.push_back("first 100"); });
    HoldMemory(&first, 300, [] { g_heldEvents.push_back("first 300"); });
    HoldMemory(&second, 20, [] { g_heldEvents.push_back("second"); });
    HoldMemory(&forgotten, 5, [] { g_heldEvents.push_back("forgotten"); });
    EXPECT_EQ(GetHeldMemory(), 325u);
    ForgetMemory(&forgotten);
    EXPECT_EQ(GetHeldMemory(), 320u);
    ReleaseHeldMemory();
    EXPECT_EQ(GetHeldMemory(), 0u);
    std::sort(g_heldEvents.begin(), g_heldEvents.end()); // released in no set order
    EXPECT_EQ(g_heldEvents, (std::vector<std::string>{"first 300", "second"}));
    ReleaseHeldMemory();
    EXPECT_EQ(g_heldEvents.size(), 2u);
}

// A library's holds run its code when released, so they are released before the library goes;
// the holds of others stay.
TEST(HeldMemory, UnloadingALibraryReleasesItsHoldsFirst)
{
    ReleaseHeldMemory();
    g_heldEvents.clear();
    static int own;
    HoldMemory(&own, 7, [] { g_heldEvents.push_back("own"); });
    std::string reason;
    void* library = OpenSharedLibrary(TEST_MODULE_DIR "/HoldingModule.so", reason);
    ASSERT_NE(library, nullptr) << reason;
    auto* keep = reinterpret_cast<void (*)(std::uint64_t, void (*)())>(FindLibrarySymbol(library, "KeepBytes"));
    ASSERT_NE(keep, nullptr);
    keep(4096, [] { g_heldEvents.push_back("library"); });
    EXPECT_EQ(GetHeldMemory(), 4096u + 7u);

    CloseSharedLibrary(library);
    EXPECT_EQ(g_heldEvents, std::vector<std::string>{"library"});
    EXPECT_EQ(GetHeldMemory(), 7u);
    ReleaseHeldMemory();
    EXPECT_EQ(g_heldEvents, (std::vector<std::string>{"library", "own"}));
}

// The process ends with a library's hold still kept, the library unloaded at the end by an object
// made before it was loaded, as the plugin kernel does: the hold is given back before the
// library's statics end, or not at all, and the process ends cleanly.
TEST(HeldMemory, AHoldKeptAtTheEndIsNeverReleasedAfterItsLibrarysStaticsEnded)
{
    if (!ZEVO::Testing::InFreshProcess())
        return;
    static CUnloadsAtTheEnd unloads;
    std::string reason;
    unloads.library = OpenSharedLibrary(TEST_MODULE_DIR "/HoldingModule.so", reason);
    ASSERT_NE(unloads.library, nullptr) << reason;
    auto* keep = reinterpret_cast<void (*)(std::uint64_t, void (*)())>(FindLibrarySymbol(unloads.library, "KeepBytes"));
    ASSERT_NE(keep, nullptr);
    keep(4096, [] {});
    EXPECT_EQ(GetHeldMemory(), 4096u);
}

// A library unloaded and loaded again at the same address is a new library: its owner, at the same
// address as the owner of the first load, gets an exit release of its own, made after its new
// statics. Kept at the end, the hold is given back once, before the reloaded library's statics
// end, and the process ends cleanly. The release writes to the file the environment names, which
// the test reads once its process has ended; so does a load at another address, which skips it.
TEST(HeldMemory, ALibraryLoadedAgainAtTheSameAddressGivesItsHoldBackBeforeItsStaticsEnd)
{
    const char* const Released = "HELD_MEMORY_TEST_RELEASED";
    const std::string AtAnotherAddress = "loaded again at another address";
    const ZEVO::Core::CTempFolder folder("zevo-held");
    std::optional<CScopedEnv> released;
    if (!std::getenv(Released))
        released.emplace(Released, folder.File("released.txt"));
    if (!ZEVO::Testing::InFreshProcess()) {
        std::ostringstream said;
        said << std::ifstream(folder.File("released.txt")).rdbuf();
        if (said.str() == AtAnotherAddress)
            GTEST_SKIP() << "the library was loaded again at another address";
        EXPECT_EQ(said.str(), "released\n");
        return;
    }
    static CUnloadsAtTheEnd unloads;
    using Keep = void (*)(std::uint64_t, void (*)());
    std::string reason;
    void* first = OpenSharedLibrary(TEST_MODULE_DIR "/HoldingModule.so", reason);
    ASSERT_NE(first, nullptr) << reason;
    auto* keepFirst = reinterpret_cast<Keep>(FindLibrarySymbol(first, "KeepBytes"));
    ASSERT_NE(keepFirst, nullptr);
    keepFirst(4096, [] {});
    CloseSharedLibrary(first);
    EXPECT_EQ(GetHeldMemory(), 0u);

    unloads.library = OpenSharedLibrary(TEST_MODULE_DIR "/HoldingModule.so", reason);
    ASSERT_NE(unloads.library, nullptr) << reason;
    auto* keep = reinterpret_cast<Keep>(FindLibrarySymbol(unloads.library, "KeepBytes"));
    if (keep != keepFirst) {
        std::ofstream(std::getenv(Released)) << AtAnotherAddress;
        return;
    }
    keep(4096, [] { std::ofstream(std::getenv("HELD_MEMORY_TEST_RELEASED"), std::ios::app) << "released\n"; });
    EXPECT_EQ(GetHeldMemory(), 4096u);
}
