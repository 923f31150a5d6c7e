#include "core/CInterruptibleAtomicFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <pthread.h>
#include <unistd.h>

namespace ZEVO::Core {

namespace {

// The termination requests, held while the file to remove changes; then the file size limit.
constexpr std::array<int, 4> Requests{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> Handled{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
constexpr std::size_t SizeLimit = 4;
static_assert(Handled[SizeLimit] == SIGXFSZ);

// What the handler removes: the temporary file's path, meant only while g_armed is set. Written
// with the requests held, before g_armed is set, so the handler never reads it half-written.
char g_temporary[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;
std::atomic<bool> g_exists{false};
// The actions the signals had before, for those whose handler was set (an ignored one keeps its).
std::array<struct sigaction, Handled.size()> g_former{};
std::array<bool, Handled.size()> g_installed{};

void RemoveTemporaryAndEnd(int signal)
{
    if (g_armed)
        unlink(g_temporary);
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    // The signal is held while its handler runs: it comes, with its default action, as the
    // handler returns.
    raise(signal);
}

void Install()
{
    struct sigaction handler{};
    handler.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&handler.sa_mask);
    for (const int signal : Handled)
        sigaddset(&handler.sa_mask, signal);
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        g_installed[i] = false;
        if (sigaction(Handled[i], nullptr, &g_former[i]) != 0 || g_former[i].sa_handler == SIG_IGN)
            continue;
        g_installed[i] = sigaction(Handled[i], &handler, nullptr) == 0;
    }
}

void GiveBack()
{
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        if (g_installed[i])
            sigaction(Handled[i], &g_former[i], nullptr);
        g_installed[i] = false;
    }
}

// Holds the termination requests on this thread while it lives; one that came meanwhile comes when
// it goes.
class CRequestsHeld
{
public:
    CRequestsHeld()
    {
        sigset_t requests;
        sigemptyset(&requests);
        for (const int signal : Requests)
            sigaddset(&requests, signal);
        pthread_sigmask(SIG_BLOCK, &requests, &m_before);
    }
    ~CRequestsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    CRequestsHeld(const CRequestsHeld&) = delete;
    CRequestsHeld& operator=(const CRequestsHeld&) = delete;

private:
    sigset_t m_before{};
};

// While it lives, a write past the file size limit fails with EFBIG instead of ending the process.
// Not held but ignored: a held SIGXFSZ would still end the process once let through.
class CSizeLimitFails
{
public:
    CSizeLimitFails()
    {
        if (!g_installed[SizeLimit])
            return;
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_changed = sigaction(SIGXFSZ, &ignore, &m_before) == 0;
    }
    ~CSizeLimitFails()
    {
        if (m_changed)
            sigaction(SIGXFSZ, &m_before, nullptr);
    }
    CSizeLimitFails(const CSizeLimitFails&) = delete;
    CSizeLimitFails& operator=(const CSizeLimitFails&) = delete;

private:
    struct sigaction m_before{};
    bool m_changed = false;
};

} // namespace

CInterruptibleAtomicFile::CInterruptibleAtomicFile(std::string target, FileAccess access)
{
    if (g_exists.exchange(true))
        throw std::logic_error("A file removed on a signal is being written already: the signals have one handler");
    const CRequestsHeld held;
    Install();
    try {
        m_file = std::make_unique<CAtomicFile>(std::move(target), access);
        const std::string& temporary = m_file->GetTemporaryPath();
        // Made, so shorter than the system's longest path.
        if (temporary.size() >= sizeof g_temporary)
            throw std::system_error(ENAMETOOLONG, std::generic_category());
        std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    } catch (...) {
        m_file.reset();
        GiveBack();
        g_exists = false;
        throw;
    }
    g_armed = 1;
}

CInterruptibleAtomicFile::~CInterruptibleAtomicFile()
{
    Discard();
    GiveBack();
    g_exists = false;
}

void CInterruptibleAtomicFile::Commit()
{
    const CRequestsHeld held;
    const CSizeLimitFails fails;
    g_armed = 0;
    m_file->Commit();
}

void CInterruptibleAtomicFile::Discard()
{
    const CRequestsHeld held;
    g_armed = 0;
    m_file->Discard();
}

} // namespace ZEVO::Core
