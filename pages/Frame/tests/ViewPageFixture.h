#pragma once

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "graphics/view/CExternalView.h"
#include "pages/Frame/tests/PageFixture.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The graphics and comparison pages as the program runs them (pages/Frame/tests/PageFixture.h),
// over recordings read by the HL7 reader.
namespace ZEVO::Pages::Testing {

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

// The graphics and comparison pages in the right pane, over recordings read by the HL7 reader.
class CViewPageFixture : public CPageFixture
{
protected:
    // The module files the right pane loads, first one shown.
    virtual std::vector<std::string> Modules() const = 0;

    std::vector<std::string> RightModules() const override { return Modules(); }
    QSize WindowSize() const override { return QSize(1400, 900); }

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
};

} // namespace ZEVO::Pages::Testing
