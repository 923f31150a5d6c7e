#include "controls/TerminationSignal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <stdexcept>
#include <thread>

using ZEVO::Controls::CTerminationWatch;

namespace {

// Grace period 0: the watch sets no deadline, so a request in a test never ends the test program.
constexpr unsigned NoDeadline = 0;

// Runs the event loop until done answers true or 10 s went by; answers done().
template <typename Done>
bool ProcessEventsUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void (*HandlerOf(int signal))(int)
{
    struct sigaction current{};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// What a watch heard: the GUI thread's call and the call at once, with the thread it ran on.
struct Heard
{
    int onRequest = 0;
    std::atomic<int> atOnce{0};
    std::atomic<bool> atOnceOnGuiThread{false};
};

std::unique_ptr<CTerminationWatch> Watch(QObject& context, Heard& heard)
{
    return std::make_unique<CTerminationWatch>(
        &context, NoDeadline, [&heard] { ++heard.onRequest; },
        [&heard, gui = std::this_thread::get_id()] {
            heard.atOnceOnGuiThread = std::this_thread::get_id() == gui;
            ++heard.atOnce;
        });
}

} // namespace

// Each termination request, a hang-up included, runs both calls once: the one at once on a thread
// of the watch's own, the other on the GUI thread. The watch's end gives the signal its action back.
TEST(CTerminationWatch, EveryTerminationSignalRunsBothCallsOnce)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // As the suite starts: a test run may have inherited an ignored hang-up or interrupt.
        std::signal(signal, SIG_DFL);
        QObject context;
        Heard heard;
        {
            const auto watch = Watch(context, heard);
            ASSERT_NE(HandlerOf(signal), SIG_DFL);
            ASSERT_EQ(raise(signal), 0);
            EXPECT_TRUE(ProcessEventsUntil([&] { return heard.onRequest > 0; }));
        }
        EXPECT_EQ(heard.onRequest, 1);
        EXPECT_EQ(heard.atOnce, 1);
        EXPECT_FALSE(heard.atOnceOnGuiThread);
        EXPECT_EQ(HandlerOf(signal), SIG_DFL);
    }
}

// A second watch while one exists would hear nothing: it is refused. Once the first is gone, a
// new one hears again.
TEST(CTerminationWatch, ASecondWatchIsRefusedAndALaterOneHears)
{
    QObject context;
    Heard first;
    Heard later;
    {
        const auto watch = Watch(context, first);
        Heard second;
        EXPECT_THROW(Watch(context, second), std::logic_error);
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_TRUE(ProcessEventsUntil([&] { return first.onRequest > 0; }));
    }
    {
        const auto watch = Watch(context, later);
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_TRUE(ProcessEventsUntil([&] { return later.onRequest > 0; }));
    }
    EXPECT_EQ(first.onRequest, 1);
    EXPECT_EQ(later.onRequest, 1);
    EXPECT_EQ(later.atOnce, 1);
}

// A program started to outlive its terminal (nohup) keeps ignoring the hang-up; the other
// requests are heard all the same.
TEST(CTerminationWatch, AHangUpIgnoredFromTheStartStaysIgnored)
{
    std::signal(SIGHUP, SIG_IGN);
    QObject context;
    Heard heard;
    {
        const auto watch = Watch(context, heard);
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
        ZEVO::Controls::EndAtTerminationRequest();
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

// A second request ends the process at once, with the status of the signal's default action.
TEST(CTerminationWatchDeathTest, ASecondRequestEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QObject context;
            const CTerminationWatch watch(&context, NoDeadline, [] {});
            raise(SIGHUP);
            raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// An end that hangs ends all the same, with a line that says so, once its time is up.
TEST(CTerminationWatchDeathTest, AnEndThatHangsEndsOnceItsTimeIsUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZEVO::Controls::EndWithin(1);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "The end took longer than 1 s: the process ends now");
}

// An end begun by a request that then hangs, on the GUI thread or in the call at once, ends once
// the grace period is over as every other end does: with the line that says so and exit code 1.
TEST(CTerminationWatchDeathTest, ARequestedEndThatHangsEndsOnceTheGracePeriodIsOver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto hang = [] { std::this_thread::sleep_for(std::chrono::seconds(30)); };
    for (const bool hangsAtOnce : {false, true}) {
        SCOPED_TRACE(hangsAtOnce ? "the call at once hangs" : "the end on the GUI thread hangs");
        EXPECT_EXIT(
            {
                QObject context;
                const CTerminationWatch watch(&context, 1, hang, hangsAtOnce ? std::function<void()>(hang) : nullptr);
                raise(SIGTERM);
                ProcessEventsUntil([] { return false; });
                hang();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "The end took longer than 1 s: the process ends now");
    }
}
