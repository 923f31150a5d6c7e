#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECG_INPUT_Document.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanReaderSaxHandler.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"
#include "core/LogLevel.h"

#include <stdexcept>

namespace ZEVO::Xorlan {

CXorlanECG_INPUT_Document::CXorlanECG_INPUT_Document(const std::string& path, ProgressFunction progress)
    : CECGDocument("Xorlan", path, std::move(progress))
{
    m_expectedECGs = 1;
}

void CXorlanECG_INPUT_Document::ReadFile(const std::string& path, bool headerOnly)
{
    std::optional<std::string> failure;
    {
        CXorlanReaderSaxHandler handler(*this, headerOnly);
        failure = ParseXorlanFile(path, handler, "");
    }
    if (failure)
        InputPlugins::PluginLog(Logging::WARNING, XorlanSource, __LINE__, *failure);
    ApplyIni();
    if (failure)
        throw std::runtime_error(failure->empty() ? "Out of memory while reading '" + path + "'" : *failure);
}

void CXorlanECG_INPUT_Document::LoadECGs()
{
    if (size() == m_expectedECGs)
        return;
    clear();
    CSeries* series = &m_annotatedECG.component.GetOrGrow(0)->series;
    push_back(std::make_shared<CECG>(m_path, series, 1, ProgressFunction()));
    try {
        ReadFile(m_path, false);
    } catch (...) {
        clear();
        throw;
    }
    if (front()->empty()) {
        clear();
        throw std::runtime_error("No lead in '" + m_path + "'");
    }
}

void CXorlanECG_INPUT_Document::ApplyIni()
{
    // The INI file never costs a document.
    InputPlugins::SkipOnFailure(XorlanSource, __LINE__, InputPlugins::IniNotApplied(GetXorlanIniPath(), m_path), [&] {
        InputPlugins::ApplyIniInput(GetXorlanIniPath().c_str(), m_path.c_str(), &m_annotatedECG, false);
    });
}

} // namespace ZEVO::Xorlan
