#pragma once

#include "Source/tests/ShellTestApp.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "graphics/view/CExternalView.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Sample recordings of the project.
inline const std::string Sample = std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml";
inline const std::string OtherSample = std::string(TESTDATA_DIR) + "/hl7-example-aecg.xml";

// The ECG views in widget, at any depth, in the order Qt lists its children. The views declare no
// meta-object of their own, so that findChildren of their type would give every widget: each child
// is asked for its type.
inline std::vector<ZEVO::Graphics::CExternalView*> ViewsIn(const QWidget* widget)
{
    std::vector<ZEVO::Graphics::CExternalView*> views;
    if (widget)
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<ZEVO::Graphics::CExternalView*>(child))
                views.push_back(view);
    return views;
}

// Records what the application sends on the bus.
class ShellTest : public ::testing::Test
{
protected:
    // The application lives as long as the program: each test starts with the test
    // application's messages, counters and hooks afresh and leaves the options as it found them.
    ShellTest()
    {
        ForgetWhatTheTestAppSaw();
        TestApp().GetBus().RegisterModule(&m_recorder);
    }
    ~ShellTest() override
    {
        TestApp().GetBus().UnRegisterModule(&m_recorder);
        Pool()->CloseAllDocuments(true);
        ForgetWhatTheTestAppSaw();
        TestApp().GetOptions() = m_options;
    }

    static void ForgetWhatTheTestAppSaw()
    {
        TestApp().m_messages.clear();
        TestApp().m_jobsRun = 0;
        TestApp().m_realJobs = false;
        TestApp().m_whileJobsRun = nullptr;
        TestApp().m_jobTitles.clear();
        TestApp().m_stopJobs = false;
        TestApp().m_beforeRealJobs = nullptr;
    }

    static ZEVO::PluginSystem::CDocumentPool* Pool()
    {
        return ZEVO::PluginSystem::CDocumentPool::Instance();
    }

    static std::vector<std::string> PoolPaths()
    {
        std::vector<std::string> paths;
        for (const auto& [path, entry] : *Pool())
            if (entry.document)
                paths.push_back(path);
        return paths;
    }

    // The data messages the recorder got from the application, as "sender:name" (the study
    // tree's answers to them are its own).
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const std::string& call : m_journal)
            if (call.rfind("Recorder.OnData(", 0) == 0 && call.rfind("Recorder.OnData(TREECTRL,", 0) != 0)
                sent.push_back(call.substr(16, call.size() - 17));
        return sent;
    }

    // A study folder: two recordings, one unreadable file and a sub-folder with one more.
    static void MakeStudy(const std::string& folder)
    {
        std::filesystem::copy_file(Sample, folder + "/a.xml");
        std::filesystem::copy_file(OtherSample, folder + "/b.xml");
        std::ofstream(folder + "/notes.txt") << "not an ECG";
        std::filesystem::create_directory(folder + "/deeper");
        std::filesystem::copy_file(Sample, folder + "/deeper/c.xml");
    }

    const Suite::Options::CSuiteOptions m_options = TestApp().GetOptions();
    std::vector<std::string> m_journal;
    ZEVO::Framework::Testing::CRecordingModule m_recorder{"Recorder", m_journal};
};
