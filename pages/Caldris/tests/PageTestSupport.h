#pragma once

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "graphics/CExternalView.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CMainFrameCfg.h"
#include "lib-mostrel/CMainFrameWnd.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "lib-mostrel/tests/TestApplication.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The graphics and comparison pages as the program runs them: loaded by the main window from their
// module files, registered on a bus with the document pool, driven by selection messages that a
// probe module sends, over recordings read by the HL7 reader.
namespace ZEVO::Caldris::Testing {

namespace fs = std::filesystem;

// A synthetic recording written as an HL7 file. visit replaces the generator's visit code.
inline std::string WriteRecording(const fs::path& folder, const std::string& name,
                                  const ZEVO::Tools::SynthOptions& options, const std::string& visit = "VISIT_2")
{
    std::ostringstream text;
    ZEVO::Tools::WriteSyntheticAecg(options, text);
    std::string xml = text.str();
    for (std::size_t at = xml.find("VISIT_2"); at != std::string::npos; at = xml.find("VISIT_2", at + visit.size()))
        xml.replace(at, 7, visit);
    const fs::path path = folder / name;
    std::ofstream(path) << xml;
    return path.string();
}

// The views a page holds, in the order it made them.
inline std::vector<ZEVO::Graphics::CExternalView*> ViewsOf(QWidget* page)
{
    std::vector<ZEVO::Graphics::CExternalView*> views;
    if (page)
        for (QWidget* child : page->findChildren<QWidget*>(QStringLiteral("Base ECG View"), Qt::FindDirectChildrenOnly))
            if (auto* view = dynamic_cast<ZEVO::Graphics::CExternalView*>(child))
                views.push_back(view);
    return views;
}

class PageFixture : public ::testing::Test
{
protected:
    // The module files the right pane loads, first one shown.
    virtual std::vector<std::string> Modules() const = 0;
    // Finds the page's widgets after each start.
    virtual void Attach() = 0;

    void SetUp() override
    {
        ZEVO::Framework::Testing::EnsureApplication();
        m_folder = fs::temp_directory_path() / ("pages_" + std::to_string(::getpid()) + "_"
                                                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "config");
        m_pool = ZEVO::PluginSystem::CDocumentPool::Instance();
        m_pool->CloseAllDocuments(false);
        Start();
        Attach();
    }

    void TearDown() override
    {
        Stop();
        m_pool->CloseAllDocuments(true);
        fs::remove_all(m_folder);
    }

    // A new bus and main window over the same configuration folder, as at a start of the program.
    void Start()
    {
        m_bus = std::make_unique<ZEVO::Framework::CCommunicationManager>();
        m_bus->SetProperty("DocumentPool", m_pool);
        m_bus->SetProperty("ConfigurationPath", ConfigFolder());
        m_bus->RegisterModule(&m_probe);
        ZEVO::Framework::CMainFrameCfg configuration;
        for (const std::string& module : Modules())
            configuration.AddRightModule(module.c_str());
        m_window = std::make_unique<ZEVO::Framework::CMainFrameWnd>("Suite", "", *m_bus, configuration);
        m_window->resize(1400, 900);
        m_window->show();
    }

    // The program ends: the window goes, then the bus, which takes every module off. The pages
    // outlive both (no one deletes them in the program); here they go last.
    void Stop()
    {
        std::vector<QWidget*> pages;
        for (const char* name : {"Caldris", "QuesselPage"})
            if (QWidget* page = Page(name))
                pages.push_back(page);
        m_window.reset();
        m_bus.reset();
        for (QWidget* page : pages)
            delete page;
    }

    std::string ConfigFolder() const { return (m_folder / "config").string(); }

    QWidget* Page(const char* name) const { return m_window->findChild<QWidget*>(QString::fromLatin1(name)); }

    // Opens the file into the pool (header only; the ECGs are read when first needed).
    ZEVO::CECGDocument* Open(const std::string& path)
    {
        ZEVO::Harnel::CHarnelECGManager reader;
        ZEVO::CECGDocument* document = reader.CreateDocument(path, {}).release();
        m_pool->AddDocument(document, true);
        return document;
    }

    // The ECGs of the document, as the study tree reads them before it sends a selection.
    static ZEVO::CECGDocument* Loaded(ZEVO::CECGDocument* document)
    {
        if (document->size() != document->m_expectedECGs)
            document->LoadECGs();
        return document;
    }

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

    static void Save(QWidget* widget, const std::string& name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        widget->grab().save(QString::fromStdString(std::string(SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    fs::path m_folder;
    ZEVO::PluginSystem::CDocumentPool* m_pool = nullptr;
    std::vector<std::string> m_journal;
    ZEVO::Framework::Testing::CRecordingModule m_probe{"Probe", m_journal};
    std::unique_ptr<ZEVO::Framework::CCommunicationManager> m_bus;
    std::unique_ptr<ZEVO::Framework::CMainFrameWnd> m_window;
};

} // namespace ZEVO::Caldris::Testing
