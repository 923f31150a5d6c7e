#pragma once

#include "Source/CPlenvorSuite2App.h"
#include "graphics/dialogs/DialogResult.h"

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

// The application as the in-process tests drive it: message boxes are recorded instead of
// shown, and job lists run at once on the calling thread.
class CShellTestApp : public CPlenvorSuite2App
{
public:
    using CPlenvorSuite2App::CPlenvorSuite2App;

    std::vector<std::string> m_messages;
    // Shows the message boxes as the program does.
    bool m_realBoxes = false;
    int m_jobsRun = 0;
    // Runs the job lists in the real progress dialog.
    bool m_realJobs = false;
    // Called once when the next job list starts, as if it came while the jobs run.
    std::function<void()> m_whileJobsRun;
    // The titles of the job lists run, in order.
    std::vector<std::string> m_jobTitles;
    // The job lists that run at once answer as if the user stopped them after their last job.
    bool m_stopJobs = false;
    // Given each job list, with its title, before it runs in the real progress dialog; it may
    // change the jobs.
    std::function<void(const std::string&, std::list<std::pair<std::function<void()>, std::string>>&)>
        m_beforeRealJobs;

    // Sends a message without payload to every other module, as the application.
    void Send(const char* dataName) { SendNullData(dataName); }

protected:
    void ShowMessage(const std::string& text, QMessageBox::Icon icon) override
    {
        if (m_realBoxes)
            return CPlenvorSuite2App::ShowMessage(text, icon);
        m_messages.push_back(text);
    }
    void ShowDetailedMessage(const std::string& text, const std::string& details, QMessageBox::Icon icon) override
    {
        if (m_realBoxes)
            return CPlenvorSuite2App::ShowDetailedMessage(text, details, icon);
        m_messages.push_back(text + "\n[details]\n" + details);
    }
    int RunJobs(const std::string& title,
                std::list<std::pair<std::function<void()>, std::string>> jobs) override
    {
        m_jobTitles.push_back(title);
        if (m_whileJobsRun)
            std::exchange(m_whileJobsRun, nullptr)();
        if (m_realJobs) {
            if (m_beforeRealJobs)
                m_beforeRealJobs(title, jobs);
            return CPlenvorSuite2App::RunJobs(title, std::move(jobs));
        }
        for (auto& job : jobs) {
            job.first();
            ++m_jobsRun;
        }
        return m_stopJobs ? ZEVO::Graphics::IDCANCEL : ZEVO::Graphics::IDOK;
    }
};

CShellTestApp& TestApp();
