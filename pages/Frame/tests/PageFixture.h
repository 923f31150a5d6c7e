#pragma once

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/TempFiles.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/CMainFrameCfg.h"
#include "lib-mostrel/CMainFrameWnd.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/CTab.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "lib-mostrel/tests/TestApplication.h"

#include <QDir>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Pages as the program runs them: loaded by the main window from their module files, registered
// on a bus with the document pool, the kernel and a configuration folder of the test's own, and
// driven by the messages that a probe module sends.
namespace ZEVO::Pages::Testing {

class CPageFixture : public ::testing::Test
{
protected:
    // The module files of the left and the right pane, the first one shown.
    virtual std::vector<std::string> LeftModules() const { return {}; }
    virtual std::vector<std::string> RightModules() const { return {}; }
    virtual QSize WindowSize() const { return QSize(1100, 700); }
    // Finds the pages' widgets after each start.
    virtual void Attach() {}

    void SetUp() override
    {
        ZEVO::Framework::Testing::EnsureApplication();
        m_temporary = std::make_unique<ZEVO::Core::CTempFolder>("pages");
        m_folder = m_temporary->Path();
        std::filesystem::create_directories(m_folder / "config");
        m_pool = ZEVO::PluginSystem::CDocumentPool::Instance();
        m_pool->CloseAllDocuments(false);
        Start();
        Attach();
    }

    void TearDown() override
    {
        Stop();
        m_pool->CloseAllDocuments(true);
        m_temporary.reset();
    }

    std::string ConfigFolder() const { return (m_folder / "config").string(); }

    // A new bus and main window over the same configuration folder, as at a start of the program.
    void Start()
    {
        m_bus = std::make_unique<ZEVO::Framework::CCommunicationManager>();
        m_bus->SetProperty("DocumentPool", m_pool);
        m_bus->SetProperty("Kernel", ZEVO::PluginSystem::CKernel::Instance());
        m_bus->SetProperty("ConfigurationPath", ConfigFolder());
        m_bus->RegisterModule(&m_probe);
        ZEVO::Framework::CMainFrameCfg configuration;
        for (const std::string& module : LeftModules())
            configuration.AddLeftModule(module.c_str());
        for (const std::string& module : RightModules())
            configuration.AddRightModule(module.c_str());
        m_window = std::make_unique<ZEVO::Framework::CMainFrameWnd>("Suite", "", *m_bus, configuration);
        m_window->resize(WindowSize());
        m_window->show();
    }

    // The program ends: the window goes with its pages, each taken off the bus first, then the bus.
    void Stop()
    {
        if (!m_window)
            return;
        m_window.reset();
        m_bus.reset();
    }

    QWidget* Page(const char* name) const { return m_window->findChild<QWidget*>(QString::fromLatin1(name)); }

    template <class T>
    void Send(const char* name, const T& value)
    {
        m_probe.SendData(name, value);
    }
    void SendNull(const char* name) { m_probe.SendNullData(name); }

    // The messages the probe received from others, as "<sender>,<name>".
    std::vector<std::string> Received() const
    {
        std::vector<std::string> received;
        for (const std::string& entry : m_journal)
            if (entry.rfind("Probe.OnData(", 0) == 0)
                received.push_back(entry.substr(13, entry.size() - 14));
        return received;
    }

    // Saves what the widget shows as <name>.png in the screenshot folder.
    static void Save(QWidget* widget, const std::string& name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        widget->grab().save(QString::fromStdString(std::string(SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    std::unique_ptr<ZEVO::Core::CTempFolder> m_temporary;
    std::filesystem::path m_folder; // the test's own, removed afterwards
    ZEVO::PluginSystem::CDocumentPool* m_pool = nullptr;
    std::vector<std::string> m_journal;
    ZEVO::Framework::Testing::CRecordingModule m_probe{"Probe", m_journal};
    std::unique_ptr<ZEVO::Framework::CCommunicationManager> m_bus;
    std::unique_ptr<ZEVO::Framework::CMainFrameWnd> m_window;
};

} // namespace ZEVO::Pages::Testing
