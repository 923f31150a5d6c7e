#pragma once

#include "Source/tests/ShellTestApp.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Watches the job lists the application runs in the real progress dialog, one after the other, as
// a user watching the dialog would: the first job of each list waits until its dialog is up and
// says what runs. The watch then notes the dialog's title, line and bar, saves its picture, presses
// Cancel in the list it was asked to stop (1 for the first list, 0 for none), and lets the job go.
class CProgressSteps
{
public:
    CProgressSteps(int cancelIn, std::string screenshots)
        : m_cancelIn(cancelIn)
        , m_screenshots(std::move(screenshots))
    {
        TestApp().m_beforeRealJobs = [this](const std::string&, std::list<std::pair<std::function<void()>, std::string>>& jobs) {
            if (jobs.empty())
                return;
            const int list = ++m_lists;
            std::function<void()>& first = jobs.front().first;
            first = [this, list, job = std::move(first)] {
                {
                    std::unique_lock<std::mutex> lock(m_lock);
                    m_waiting = list;
                    // A minute at most, should the dialog never show.
                    m_changed.wait_for(lock, std::chrono::minutes(1), [this, list] { return m_seen >= list; });
                }
                job();
            };
        };
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(5);
    }

    ~CProgressSteps()
    {
        TestApp().m_beforeRealJobs = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_seen = m_lists + 1;
        }
        m_changed.notify_all();
    }

    CProgressSteps(const CProgressSteps&) = delete;
    CProgressSteps& operator=(const CProgressSteps&) = delete;

    // Each dialog as it showed its first job: "title | line | bar".
    std::vector<std::string> m_shown;

private:
    void Look()
    {
        int list = 0;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_waiting <= m_seen)
                return;
            list = m_waiting;
        }
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "ProgressDialog" || !dialog->isVisible())
            return;
        auto* line = dialog->findChild<QLabel*>("ctl1018");
        auto* bar = dialog->findChild<QProgressBar*>("ctl1017");
        if (line == nullptr || line->text().isEmpty())
            return;
        m_shown.push_back(dialog->windowTitle().toStdString() + " | " + line->text().toStdString() + " | "
                          + (bar != nullptr ? bar->text().toStdString() : "(no bar)"));
        SaveScreenshot(dialog, m_screenshots + "_" + std::to_string(list));
        if (list == m_cancelIn)
            dialog->findChild<QAbstractButton*>("ctl528")->click();
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_seen = list;
        }
        m_changed.notify_all();
    }

    const int m_cancelIn;
    const std::string m_screenshots;
    QTimer m_timer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Job lists begun (counted on the GUI thread), the list whose first job waits, and the last
    // list whose dialog was seen.
    int m_lists = 0;
    int m_waiting = 0;
    int m_seen = 0;
};
