/*
 * Checks the dialog that runs a list of jobs on a worker thread while the GUI thread shows
 * progress, together with the functions that word the remaining time. To look at the dialog in
 * mid-run, Jobs builds a list in which one job sends an action to the GUI thread and waits on a
 * latch until it has run, so the window stands still on a known job. Look copies the visible texts
 * inside that action, and the assertions follow once DoModal has returned. The vectors, latches
 * and snapshots are captured by reference and must outlive the run.
 */
#include "graphics/dialogs/CProgressDialog.h"

#include "controls/CTextProgressCtrl.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/ProgressEstimate.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

using namespace ZEVO::Graphics;

namespace {

// Snapshot of the dialog's texts, taken on the GUI thread while a job is held. Plain copies keep
// their values after the dialog has moved on or closed.
struct Seen
{
    QString label;
    QString bar;
    QString start;
    QString estimate;
    QString title;
    QString failure;
    bool visible = false;
};

Seen Look(CProgressDialog& dialog)
{
    Seen seen;
    seen.label = dialog.findChild<QLabel*>(QStringLiteral("ctl1018"))->text();
    seen.bar = dialog.findChild<CTextProgressCtrl*>(QStringLiteral("ctl1017"))->text();
    seen.start = dialog.findChild<QLabel*>(QStringLiteral("ctl502"))->text();
    seen.estimate = dialog.findChild<QLabel*>(QStringLiteral("ctl503"))->text();
    seen.title = dialog.windowTitle();
    const QLabel* failure = dialog.findChild<QLabel*>(QStringLiteral("failures"));
    // A hidden failure label gives an empty string, so a test cannot mistake text in an invisible
    // label for a message the user saw.
    seen.failure = failure->isVisible() ? failure->text() : QString();
    seen.visible = dialog.isVisible();
    return seen;
}

// A job list of the given labels; the job at index pause hands the GUI thread action (with the
// dialog showing that job) and goes on only when the action has run.
CProgressDialog::JobList Jobs(const std::vector<std::string>& labels, std::vector<std::string>& ran, std::size_t pause,
                              std::function<void()> action, std::latch& done)
{
    CProgressDialog::JobList jobs;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The label, the action and the index are copied into each job, while ran and done stay
        // references to the caller's objects. Because the index is copied, a job keeps its pause
        // even when a test replaces other jobs of the list.
        jobs.push_back({[&ran, &done, label = labels[i], action, pause, i] {
                            ran.push_back(label);
                            if (i == pause) {
                                OnGui([action, &done] {
                                    // The action runs before the count goes down. The other order
                                    // would let the worker start the next job while the action is
                                    // still reading the dialog.
                                    action();
                                    done.count_down();
                                });
                                // The latch starts at 1 and cannot be reset, so a list with a
                                // pausing job is good for one run and needs a new latch for
                                // another.
                                done.wait();
                            }
                        },
                        labels[i]});
    }
    return jobs;
}

} // namespace

// The estimate is count x elapsed / started - elapsed, with elapsed rounded to whole seconds. For
// 3 of 4 jobs after 10 s that is 40 / 3 = 13, less 10, so 3 s. Until a third job has started the
// text stays at "Calculating time...".
TEST(ProgressEstimate, TextsFromJobsStartedAndTimeElapsed)
{
    const std::string prefix = "Estimated time to complete work: ";
    // One row of the table: jobs started so far, jobs in the list, seconds elapsed and the full
    // text expected.
    struct Case
    {
        std::uint32_t started;
        std::int32_t count;
        double elapsed;
        std::string expected;
    } cases[] = {
        {0, 10, 0, "Calculating time..."},
        {1, 10, 50, "Calculating time..."},
        {2, 2, 500, "Calculating time..."},
        {3, 3, 10, prefix + "00 secs"},
        {3, 4, 10, prefix + "03 secs"},
        {3, 4, 9.5, prefix + "03 secs"},       // elapsed rounds to 10 s
        {3, 4, 9.4, prefix + "03 secs"},       // 9 s: 4 x 9 / 3 - 9 = 3
        {4, 5, 3725 * 4, prefix + "01 hours 02 mins 05 secs"},
        {4, 5, 3605 * 4, prefix + "01 hours 05 secs"},
        {4, 5, 90000 * 4, prefix + "25 hours 00 secs"},  // a day and an hour keeps its day
        {4, 5, 60 * 4, prefix + "01 mins 00 secs"},
        {5, 5, 1000, prefix + "00 secs"},
    };
    // For the rows with 4 of 5 jobs, 5/4 of the elapsed time less the elapsed time leaves a
    // quarter of it, which is why they are written as the wanted rest times 4. 3725 s reads as 1
    // h, 2 min and 5 s; 3605 s has no full minute, so the minutes part is left out, while the
    // seconds are written even when zero.
    for (const Case& c : cases)
        EXPECT_EQ(ProgressEstimateText(c.started, c.count, c.elapsed), c.expected)
            << c.started << " of " << c.count << " after " << c.elapsed << " s";
    // A negative rest is shown as zero.
    EXPECT_EQ(RemainingTimeText(-4), prefix + "00 secs");
    // Hours are not limited to two digits, and zero minutes are dropped here too.
    EXPECT_EQ(RemainingTimeText(100 * 3600 + 59), prefix + "100 hours 59 secs");
}

TEST(CProgressDialog, EmptyListAnswersOkWithoutShowingAnything)
{
    EnsureApplication();
    CProgressDialog dialog(QStringLiteral("Nothing to do"));
    dialog.SetJOB({});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
    // The estimate label is still empty, so not even the "Calculating time..." text was set for an
    // empty list.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("ctl503"))->text(), QString());
}

TEST(CProgressDialog, RunsEveryJobInOrderOnOneWorkerWhileShowingTheRunningJob)
{
    EnsureApplication();
    CProgressDialog dialog(QStringLiteral("Loading files"));
    std::vector<std::string> ran;
    std::set<std::thread::id> threads;
    std::latch done(1);
    Seen seen;
    // Pausing at index 2 holds the third job, the earliest point at which three jobs have started
    // and a real estimate replaces "Calculating time...".
    CProgressDialog::JobList jobs =
        Jobs({"/data/first.xml", "/data/second.xml", "/data/third.xml", "/data/fourth.xml"}, ran, 2,
             [&] {
                 seen = Look(dialog);
                 SaveScreenshot(&dialog, "progress_dialog_running");
             },
             done);
    for (auto& job : jobs)
        job.first = [inner = job.first, &threads] {
            threads.insert(std::this_thread::get_id());
            inner();
        };
    dialog.SetJOB(jobs);
    jobs.clear(); // the dialog runs its own copy

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ran, (std::vector<std::string>{"/data/first.xml", "/data/second.xml", "/data/third.xml",
                                              "/data/fourth.xml"}));
    // Stops the test here if the set is empty, since the next line dereferences its first element.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, QStringLiteral("Loading files"));
    EXPECT_EQ(seen.label, QStringLiteral("/data/third.xml"));
    // The text counts from one, so the job at index 2 reads "3 of 4", while the bar's value
    // checked below is the index of the last job started.
    EXPECT_EQ(seen.bar, QStringLiteral("3 of 4"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Started at \\d\\d:\\d\\d\\.\\d\\d$")).match(seen.start).hasMatch())
        << seen.start.toStdString();
    EXPECT_TRUE(seen.estimate.startsWith(QStringLiteral("Estimated time to complete work: "))) << seen.estimate.toStdString();
    EXPECT_EQ(dialog.findChild<CTextProgressCtrl*>(QStringLiteral("ctl1017"))->value(), 3); // the fourth job started
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CProgressDialog, CancelStopsAfterTheRunningJobAlsoDuringTheLast)
{
    EnsureApplication();
    // Index 1 cancels in the middle of the list and index 3 during the last job, when nothing is
    // left to skip but the answer must still be IDCANCEL.
    for (std::size_t cancelAt : {std::size_t(1), std::size_t(3)}) {
        CProgressDialog dialog; // no title: the template's caption stays
        std::vector<std::string> ran;
        std::latch done(1);
        Seen seen;
        dialog.SetJOB(Jobs({"a", "b", "c", "d"}, ran, cancelAt,
                           [&] {
                               // The click comes while the worker is held inside a job, so the run
                               // cannot have ended by itself before the cancel arrives.
                               QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ctl528")),
                                                 Qt::LeftButton);
                               seen = Look(dialog);
                               if (cancelAt == 1)
                                   SaveScreenshot(&dialog, "progress_dialog_stopping");
                           },
                           done));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "cancel at job " << cancelAt;
        // The running job is finished, not broken off: cancelling at index 1 leaves a and b done,
        // at index 3 all four.
        EXPECT_EQ(ran.size(), cancelAt + 1);
        EXPECT_EQ(seen.title, QStringLiteral("Please wait..."));
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.bar, QStringLiteral("Stopping process...please wait"));
        // The stopping text is still there after the run, so no later progress update has written
        // over it.
        EXPECT_EQ(dialog.findChild<CTextProgressCtrl*>(QStringLiteral("ctl1017"))->text(),
                  QStringLiteral("Stopping process...please wait"));
    }
}

TEST(CProgressDialog, EnterAndCloseNeverEndTheRunAndEscapeMeansCancel)
{
    EnsureApplication();
    CProgressDialog dialog;
    std::vector<std::string> ran;
    std::latch done(1);
    bool visibleAfterEnter = false;
    bool visibleAfterClose = false;
    Seen afterEscape;
    // The first job is held while the keys and the close request are sent, so a window that
    // vanished could not be blamed on finished work. Escape comes last because it is the one that
    // stops the run.
    dialog.SetJOB(Jobs({"a", "b", "c"}, ran, 0,
                       [&] {
                           QTest::keyClick(&dialog, Qt::Key_Return);
                           visibleAfterEnter = dialog.isVisible();
                           dialog.close();
                           visibleAfterClose = dialog.isVisible();
                           QTest::keyClick(&dialog, Qt::Key_Escape);
                           afterEscape = Look(dialog);
                       },
                       done));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(visibleAfterEnter);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(afterEscape.visible);
    EXPECT_EQ(afterEscape.bar, QStringLiteral("Stopping process...please wait"));
    // Only the held job ran, which shows that Escape took effect before the second job began.
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
}

// The jobs take next to no time, so the worker may be through before the window is up. DoModal
// must still return instead of waiting for an end that has already been signalled.
TEST(CProgressDialog, JobsDoneBeforeTheWindowShowsStillCloseIt)
{
    EnsureApplication();
    CProgressDialog dialog;
    int count = 0;
    CProgressDialog::JobList jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back({[&count] { ++count; }, "quick"});
    dialog.SetJOB(jobs);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(count, 3);
    // The same dialog runs a second list.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // DoModal keeps its list, so the same three jobs run again without another SetJOB: 3 + 3 = 6.
    EXPECT_EQ(count, 6);
}

TEST(CProgressDialog, ThrowingJobIsToldToTheCallerAndShownAndTheNextJobsStillRun)
{
    EnsureApplication();
    std::vector<std::string> told;
    CProgressDialog dialog(QStringLiteral("Opening"));
    // The handler receives each failure with its label and message, and told collects them in
    // order for comparison with the list from GetFailures.
    dialog.SetFailureHandler([&told](const CProgressDialog::Failure& failure) {
        told.push_back("Job " + failure.label + " failed: " + failure.message);
    });
    std::vector<std::string> ran;
    std::latch done(1);
    Seen seen;
    CProgressDialog::JobList jobs = Jobs({"/data/good.xml", "/data/broken.xml", "/data/odd.xml", "/data/last.xml"},
                                         ran, 3,
                                         [&] {
                                             seen = Look(dialog);
                                             SaveScreenshot(&dialog, "progress_dialog_failed_job");
                                         },
                                         done);
    auto broken = std::next(jobs.begin());
    // This replaces the whole job function, including the line that records the label, so
    // "/data/broken.xml" does not turn up in ran.
    broken->first = [] { throw std::runtime_error("Unsupported file: /data/broken.xml"); };
    std::next(broken)->first = [&ran] {
        ran.push_back("odd");
        // An int is not a std::exception and has no what() text, so the dialog has to fall back on
        // "unknown error".
        throw 42;
    };
    dialog.SetJOB(jobs);

    // Failed jobs do not change the answer: a run that was not cancelled ends with IDOK.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ran, (std::vector<std::string>{"/data/good.xml", "odd", "/data/last.xml"}));
    ASSERT_EQ(dialog.GetFailures().size(), 2u);
    EXPECT_EQ(dialog.GetFailures()[0].label, "/data/broken.xml");
    EXPECT_EQ(dialog.GetFailures()[0].message, "Unsupported file: /data/broken.xml");
    EXPECT_EQ(dialog.GetFailures()[1].label, "/data/odd.xml");
    // By the last job two failures have happened, and the label shows the more recent one.
    EXPECT_EQ(seen.failure, QStringLiteral("Error: /data/odd.xml: unknown error"));
    EXPECT_EQ(told, (std::vector<std::string>{"Job /data/broken.xml failed: Unsupported file: /data/broken.xml",
                                               "Job /data/odd.xml failed: unknown error"}));
}
