#pragma once

// A study folder and the study tree that shows it, for the benchmarks of a study.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// Writes the recording at index of a trial's study folder to path: 10 s of 12 leads at 500 Hz with
// the wave boundaries of every beat and a median beat; four recordings of a subject's visits (start
// times a minute apart), then the next subject's.
inline void WriteStudyRecording(const std::string& path, int index)
{
    ZEVO::Tools::SynthOptions options;
    options.subjectId = "SUBJ-" + std::to_string(index / 4);
    char start[32];
    std::snprintf(start, sizeof start, "202612%02d%02d%02d00", 1 + index / 1440, index / 60 % 24, index % 60);
    options.start = start;
    options.seed = static_cast<std::uint32_t>(index + 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ZEVO::Tools::WriteSyntheticAecg(options, out);
}

// The study tree as the window shows it: on a page of 400 x 800 pixels, newest recordings first,
// and on a message bus that holds the document pool, so that it hears of the documents the pool
// opens and of the pool being emptied.
class CStudyWindow
{
public:
    explicit CStudyWindow(ZEVO::PluginSystem::CDocumentPool* pool)
    {
        m_bus.SetProperty("DocumentPool", pool);
        m_page.resize(400, 800);
        m_tree.Create(QRect(0, 0, 400, 800), &m_page);
        m_tree.SetSortAscending(false);
        m_bus.RegisterModule(&m_tree);
        m_page.show();
        QApplication::processEvents();
    }

    ~CStudyWindow()
    {
        m_bus.UnRegisterModule(m_tree.Name());
        m_tree.setParent(nullptr);
    }

    CStudyWindow(const CStudyWindow&) = delete;
    CStudyWindow& operator=(const CStudyWindow&) = delete;

    ZEVO::Fenwary::CFDATreeListCtrl& Tree() { return m_tree; }

private:
    ZEVO::Framework::CCommunicationManager m_bus;
    QWidget m_page;
    ZEVO::Fenwary::CFDATreeListCtrl m_tree;
};
