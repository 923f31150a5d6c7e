#pragma once

// What the benchmarks of a study in the window share: the recordings of a study folder as they
// write them, and the watch of the window's event loop that tells how long it stood still with
// nothing shown.
#include "bench/Goals.h"
#include "core/LargeMemory.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <time.h>
#include <unistd.h>

namespace StudyWindow {

// The study size from which the benchmarks hold every stretch of the window to a goal, dialog or not.
inline constexpr int EveryStretchHeldFrom = 10000;

// Recording i of a study folder (10 s, 12 leads at 500 Hz with the wave boundaries of every beat
// and a median beat): four recordings of a subject's visit (start times a minute apart), then the
// next subject's, as a trial's folder holds them. seed 0: the recording's own (i + 1).
inline void WriteRecording(const std::filesystem::path& path, int i, std::uint32_t seed = 0)
{
    ZEVO::Tools::SynthOptions options;
    options.subjectId = "SUBJ-" + std::to_string(i / 4);
    char start[32];
    std::snprintf(start, sizeof start, "202612%02d%02d%02d00", 1 + i / 1440, i / 60 % 24, i % 60);
    options.start = start;
    options.seed = seed != 0 ? seed : static_cast<std::uint32_t>(i + 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ZEVO::Tools::WriteSyntheticAecg(options, out);
}

// Watches the window's event loop from construction to Stop with a 5 ms timer that records when
// it fires: the longest stretch without events, and the longest with no progress dialog up, also
// before the first progress dialog showed and after the last one closed. A stretch ends also where
// a progress dialog shows or closes, which may happen without the loop running in between: the
// dialog is up for the whole of a stretch or for none of it.
class FreezeWatch : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    FreezeWatch()
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { Tick(); });
        m_ticks.start(5);
        QApplication::processEvents();
        qApp->installEventFilter(this);
        m_last = Clock::now();
    }

    ~FreezeWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide)
            && watched->objectName() == "ProgressDialog" && watched->isWidgetType())
            Tick(event->type() == QEvent::Show);
        return false;
    }

    void Stop()
    {
        Tick();
        m_ticks.stop();
        qApp->removeEventFilter(this);
    }

    // The longest stretch without events so far, in milliseconds.
    double LongestMs() const { return m_longest * 1e3; }

    // Counters, and the goals under what: at most 0.5 s with nothing shown, and with everyStretch
    // at most 250 ms without events at all, the progress dialog up or not (a dialog that does not
    // repaint, or whose Cancel is not taken, tells the user nothing).
    void Report(benchmark::State& state, const std::string& what, bool everyStretch = false) const
    {
        state.counters["longest_freeze_ms"] = m_longest * 1e3;
        state.counters["longest_silent_freeze_ms"] = m_longestSilent * 1e3;
        state.counters["silent_before_dialog_ms"] = m_longestSilentBefore * 1e3;
        state.counters["silent_after_dialog_ms"] = m_longestSilentAfter * 1e3;
        state.counters["progress_shown"] = m_shown ? 1 : 0;
        BenchGoals::AtMost(what + ", longest stretch without events and without the progress dialog",
                           m_longestSilent * 1e3, 500.0, " ms");
        if (everyStretch)
            BenchGoals::AtMost(what + ", longest stretch without events, dialog or not", m_longest * 1e3, 250.0,
                               " ms");
    }

private:
    // Ends the stretch; up: whether a progress dialog is up from now on (else looked up).
    void Tick(std::optional<bool> up = std::nullopt)
    {
        const Clock::time_point now = Clock::now();
        const double stretch = std::chrono::duration<double>(now - m_last).count();
        m_longest = std::max(m_longest, stretch);
        if (!m_dialogUp) {
            m_longestSilent = std::max(m_longestSilent, stretch);
            double& part = m_shown ? m_longestSilentAfter : m_longestSilentBefore;
            part = std::max(part, stretch);
        }
        m_last = now;
        if (!up) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            up = dialog != nullptr && dialog->isVisible() && dialog->objectName() == "ProgressDialog";
        }
        // What came before a dialog that shows is not after the last one.
        if (*up && !m_dialogUp)
            m_longestSilentAfter = 0.0;
        m_dialogUp = *up;
        m_shown = m_shown || m_dialogUp;
    }

    QTimer m_ticks;
    Clock::time_point m_last = Clock::now();
    double m_longest = 0.0;
    double m_longestSilent = 0.0;
    double m_longestSilentBefore = 0.0;
    double m_longestSilentAfter = 0.0;
    bool m_dialogUp = false;
    bool m_shown = false;
};

// Watches the window's thread, from construction until the memory freed meanwhile has gone back to
// the system, with a 1 ms timer each of whose ticks takes a block from the heap past the thread's
// own cache, as painting does: the longest time the thread slept between two ticks while memory was
// being given back, neither on the processor nor waiting for one (the system's own count, so that
// other processes on the machine do not count). That is the time it waited: for the heap while the
// heap's background threads give pages back, or, for a millisecond at most, for the next tick.
// The heap's figures are read on a thread of the watch's own, so that their locks never hold the
// watched thread up: memory is on its way back while the heap holds more than a few megabytes of
// freed pages or has given pages back since the last look. Figures from Finish on are also kept
// apart (after the action watched has returned, when its last dialog has closed).
class GiveBackWatch : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    // Freed memory the heap may hold with nothing on its way back.
    static constexpr std::uint64_t Settled = 16u << 20;

    GiveBackWatch()
        : m_pagesAtStart(ZEVO::Core::GetHeapPagesGivenBack())
    {
        m_pages = m_pagesAtStart;
        m_looking = std::thread([this] { Look(); });
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { Tick(); });
        m_ticks.start(1);
        Tick();
        m_longest = 0.0;
    }

    ~GiveBackWatch() override { StopLooking(); }

    // Runs the event loop until the memory freed since construction has gone back and nothing more
    // is on its way (a minute at most); the longest wait in milliseconds, infinite when less than
    // GivenBackAtLeast bytes went back meanwhile (the action freed nothing, or the heap kept it).
    double Finish()
    {
        m_longestBefore = m_longest;
        m_longestAfter = 0.0;
        m_finishing = true;
        const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
        while ((m_busy.load() || !m_lookedSinceFinish.load()) && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        Tick();
        m_ticks.stop();
        StopLooking();
        if (GivenBackBytes() < GivenBackAtLeast)
            return std::numeric_limits<double>::infinity();
        return m_longest * 1e3;
    }

    // The longest waits before Finish (while the action ran) and from then on, in milliseconds.
    double LongestBeforeFinishMs() const { return m_longestBefore * 1e3; }
    double LongestAfterFinishMs() const { return m_longestAfter * 1e3; }
    // Bytes the heap gave back to the system since construction.
    std::uint64_t GivenBackBytes() const
    {
        return (m_pages.load() - m_pagesAtStart) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    }

    // What must go back for the figure to count: a study of thousands frees gigabytes.
    static constexpr std::uint64_t GivenBackAtLeast = 256u << 20;

private:
    void Look()
    {
        while (!m_stop.load()) {
            const bool finishing = m_finishing.load();
            const std::uint64_t pages = ZEVO::Core::GetHeapPagesGivenBack();
            const bool busy = pages != m_pages.load() || ZEVO::Core::GetFreedHeapBytesHeld() > Settled;
            m_pages = pages;
            m_busy = busy;
            if (finishing)
                m_lookedSinceFinish = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void StopLooking()
    {
        m_stop = true;
        if (m_looking.joinable())
            m_looking.join();
    }

    // Seconds this thread ran and waited for a processor, as the system counts them; where the
    // system does not say, the processor time alone.
    static double ThreadSeconds()
    {
        std::ifstream stat("/proc/thread-self/schedstat");
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (stat >> running >> waiting)
            return static_cast<double>(running + waiting) * 1e-9;
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    void Tick()
    {
        // Past the thread's cache of blocks (32 kB under jemalloc), so from the heap under its locks.
        const auto block = std::make_unique<char[]>(65536);
        block[0] = 1;
        m_sink = m_sink + block[0];
        const Clock::time_point now = Clock::now();
        const double processor = ThreadSeconds();
        const bool busy = m_busy.load();
        if (busy || m_wasBusy) {
            const double wall = std::chrono::duration<double>(now - m_last).count();
            const double wait = wall - (processor - m_processor);
            m_longest = std::max(m_longest, wait);
            if (m_finishing)
                m_longestAfter = std::max(m_longestAfter, wait);
        }
        m_last = now;
        m_processor = processor;
        m_wasBusy = busy;
    }

    QTimer m_ticks;
    Clock::time_point m_last = Clock::now();
    double m_processor = 0.0;
    bool m_wasBusy = false;
    double m_longest = 0.0;
    double m_longestBefore = 0.0;
    double m_longestAfter = 0.0;
    volatile int m_sink = 0;
    const std::uint64_t m_pagesAtStart;
    std::atomic<std::uint64_t> m_pages{0};
    std::atomic<bool> m_busy{true};
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_lookedSinceFinish{false};
    std::atomic<bool> m_stop{false};
    std::thread m_looking;
};

// Runs run with the timing on and the event loop watched, until the tree has repainted and the
// events it left are handled; reports the stretches under what (with everyStretch, every stretch
// is held to a goal, see FreezeWatch::Report) and gives the seconds it took.
inline double WatchedRun(benchmark::State& state, const std::string& what, QWidget& tree,
                         const std::function<void()>& run, bool everyStretch = false)
{
    FreezeWatch watch;
    state.ResumeTiming();
    const FreezeWatch::Clock::time_point start = FreezeWatch::Clock::now();
    run();
    tree.repaint();
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(FreezeWatch::Clock::now() - start).count();
    watch.Stop();
    state.PauseTiming();
    watch.Report(state, what, everyStretch);
    return seconds;
}

} // namespace StudyWindow
