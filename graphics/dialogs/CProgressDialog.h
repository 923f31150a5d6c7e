#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CTextProgressCtrl;
class QLabel;
class QPushButton;
class QTimer;

namespace ZEVO::Graphics {

// Runs a list of jobs, one after another, on a worker thread while the modal dialog shows the
// running job's label, how many jobs have started, the start time and the time left. Cancel stops
// the run between two jobs; the job that runs is never interrupted.
class CProgressDialog : public QDialog
{
    Q_OBJECT

public:
    using Job = std::pair<std::function<void()>, std::string>;
    using JobList = std::list<Job>;

    // A job that threw: its label and the error's text.
    struct Failure
    {
        std::string label;
        std::string message;
    };
    // Told of each job that threw, on the worker thread, before the dialog shows the failure.
    using FailureHandler = std::function<void(const Failure&)>;

    explicit CProgressDialog(const QString& title, QWidget* parent = nullptr);
    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    // Takes the list; it runs at the next DoModal. A caller that keeps its own passes a copy.
    void SetJOB(JobList jobs);

    // The caller's way to log a failed job; without one a failure is only shown.
    void SetFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

    // Runs the jobs: IDOK when every job ran without a stop request, IDCANCEL when the user
    // stopped the run (also when Cancel came during the last job). An empty list answers IDOK and
    // shows nothing. The worker has ended when this returns, and the window the dialog came up over
    // (its parent, else the window active then) is active again with its keyboard focus where it
    // was, when the dialog was the active window as it closed.
    int DoModal();

    // The jobs of the last run that threw; the run went on with the next job.
    const std::vector<Failure>& GetFailures() const { return m_failures; }

    // The body of the worker thread.
    void GoThread();

    // Called from a job: whether the user stopped the run that job belongs to. A job that runs
    // long may end early then, leaving what is left of its work for later. False on any thread
    // other than a dialog's worker.
    static bool StopRequested();

protected:
    virtual void OnBtnCancel();

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnTimer();
    void RefreshDialog();
    void QueueRefresh();
    void PushStrings();
    void EndRun(std::uint32_t run, int result);
    void ReportFailure(const std::string& label, const std::string& message);

    JobList m_jobs;
    std::atomic<std::uint32_t> m_jobsStarted{0};
    std::int32_t m_jobCount = 0;
    CTextProgressCtrl* m_progress = nullptr;
    QLabel* m_labelControl = nullptr;
    QLabel* m_startControl = nullptr;
    QLabel* m_estimateControl = nullptr;
    QLabel* m_failureControl = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_timer = nullptr;

    std::mutex m_labelLock;
    std::string m_currentLabel; // written by the worker under m_labelLock
    QString m_title;
    QString m_startText;
    QString m_estimateText;
    QDateTime m_startTime;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_workerRunning{false};
    // A refresh is queued and has not run yet: the worker queues no second one.
    std::atomic<bool> m_refreshQueued{false};
    bool m_ending = false;
    // The dialog was the active window as it closed: the window it came up over gets the activation
    // back (see ZEVO::Controls::ReturnActivationAfterModal).
    bool m_closedActive = false;
    // Numbers the runs, so that a closing call of an earlier run cannot end a later one.
    std::uint32_t m_run = 0;

    std::mutex m_failureLock;
    std::vector<Failure> m_failures; // appended by the worker under m_failureLock
    FailureHandler m_failureHandler;
    std::thread m_worker;
};

} // namespace ZEVO::Graphics
