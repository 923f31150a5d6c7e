/*
 * Reads one file in two passes that share ReadFile: the header pass fills the annotated ECG, and
 * ReadECG later runs the full pass that adds the leads and traces. Each pass drives a SAX handler
 * and tries the waveform filter first, unless a plain parse is asked for; when the filter loses
 * the samples, what the pass added is undone and the parser reads the whole file instead. The
 * markup a good header pass kept serves the full pass. A failure is held back until the INI file
 * has been applied and is thrown last.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECG_INPUT_Document.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanReaderSaxHandler.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanSamples.h"
#include "core/LogLevel.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ZEVO::Xorlan {

CXorlanECG_INPUT_Document::CXorlanECG_INPUT_Document(const std::string& path, ProgressFunction progress)
    : CECGDocument("Xorlan", path, std::move(progress))
{
    m_expectedECGs = 1;
}

void CXorlanECG_INPUT_Document::ReadFile(const std::string& path, bool headerOnly, bool plainParse)
{
    std::optional<std::string> failure;
    // What a pass that is read again has added already: traces are appended to, leads replaced.
    std::array<std::size_t, 12> xTraces{}, yTraces{};
    for (std::size_t lead = 0; lead < xTraces.size(); ++lead) {
        xTraces[lead] = m_xTraces[lead].size();
        yTraces[lead] = m_yTraces[lead].size();
    }
    // This loop runs at most twice: the second round has no filter, and without one ReadChannel
    // cannot throw CSamplesLost.
    for (bool filtered = !plainParse;; filtered = false) {
        try {
            std::optional<CXorlanSampleFilter> samples;
            if (filtered) {
                samples.emplace(path);
                // The header pass reads the whole file, going on from the head recognition
                // read; the markup it read stands for the file in the full pass while the file
                // is unchanged, and the samples are read from where that pass found them.
                if (headerOnly) {
                    samples->CollectMarkup();
                    samples->TakeKeptHead();
                } else {
                    samples->TakeKeptMarkup();
                }
            }
            // The handler lives inside the try block, so its destructor has stored the recording
            // end before the INI file is applied below.
            CXorlanReaderSaxHandler handler(*this, headerOnly, samples ? &*samples : nullptr);
            failure = ParseXorlanFile(path, handler, "", samples ? &*samples : nullptr);
            // The first reason found is the one reported: a parser error comes before a lacking
            // element, and that before a second PLAXEN_ECG.
            if (!failure && !handler.Recognition().IsValid())
                failure = "'" + path + "' is not a ZEVO XML file: " + handler.Recognition().Lacking();
            if (!failure && handler.Recognition().FormatElements().Count() > 1)
                failure = handler.Recognition().FormatElements().Refusal(path);
            if (samples && headerOnly && !failure)
                samples->KeepReadMarkup();
            break;
        } catch (const CSamplesLost& lost) {
            // Characters the filter does not take (an entity, a quote, a prefix, a declaration).
            InputPlugins::PluginLog(Logging::FINE, XorlanSource, __LINE__,
                                    "The samples of CHANNEL " + lost.lead + " in '" + path +
                                        "' are read again through the parser: the waveform filter " + lost.where);
            for (std::size_t lead = 0; lead < xTraces.size(); ++lead) {
                m_xTraces[lead].resize(xTraces[lead]);
                m_yTraces[lead].resize(yTraces[lead]);
            }
            // The channels must go too, or the second round would find them and treat each lead as
            // given twice.
            if (!empty() && front())
                front()->clear();
        }
    }
    if (failure)
        InputPlugins::PluginLog(Logging::WARNING, XorlanSource, __LINE__, *failure);
    if (headerOnly)
        m_recordingShape = m_channelShape;
    ApplyIni();
    // Thrown only now, so a header that was read in part still has its shape recorded and the INI
    // file applied.
    if (failure)
        throw std::runtime_error(failure->empty() ? "Out of memory while reading '" + path + "'" : *failure);
}

void CXorlanECG_INPUT_Document::LoadECGs()
{
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CXorlanECGManager>(*this), [this] { ReadECG(false); });
}

void CXorlanECG_INPUT_Document::ReadECG(bool plainParse)
{
    clear();
    CSeries* series = &m_annotatedECG.component.GetOrGrow(0)->series;
    // The ECG has to be in the document before the pass starts, because ReadChannel adds its
    // channels to front() and throws std::logic_error without one.
    push_back(std::make_shared<CECG>(m_path, series, 1, ProgressFunction()));
    try {
        ReadFile(m_path, false, plainParse);
    } catch (...) {
        // Drops the ECG with the leads read so far, so a failed load leaves the document as empty
        // as before.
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
