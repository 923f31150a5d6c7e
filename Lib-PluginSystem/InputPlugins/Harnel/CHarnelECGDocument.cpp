#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGDocument.h"

#include "Lib-PluginSystem/BriefXPaths.h"
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CAnnotationComponentStore.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECG.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/ChannelDecoder.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelRecognition.h"
#include "hl7model/CTessark_IO.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace ZEVO::Harnel {

namespace {

const char* const FormatName = "Harnel";

// The number of ECGs of a file that holds counted series: one for each.
std::uint16_t EcgCountOfSeries(std::size_t counted)
{
    if (counted == 0)
        throw std::runtime_error("The file holds no ECG series. Cannot load file.");
    if (counted > std::numeric_limits<std::uint16_t>::max())
        throw std::runtime_error("The file holds " + std::to_string(counted) +
                                 " ECG series, more than the 65535 a document can hold. Cannot load file.");
    return static_cast<std::uint16_t>(counted);
}

} // namespace

CHarnelECGDocument::CHarnelECGDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    if (m_progress)
        m_progress(0, 2);
    CTessark_IO reader(&m_annotatedECG, nullptr);
    if (m_progress)
        m_progress(1, 2);
    if (const std::string refusal = CheckRegularFile(m_path); !refusal.empty())
        throw std::runtime_error(refusal);
    // Every series of the file becomes an ECG: they are counted as the full read will find them.
    CTessark_IO::BriefReadControl control;
    control.countedPath = "/AnnotatedECG/component";
    if (!reader.BriefReadXML(m_path.c_str(), PluginSystem::GetBriefXPaths(), control))
        throw std::runtime_error(reader.GetLastError());
    // The file the readers recognised may have been replaced by another format's since.
    if (control.rootName != DocumentElement)
        throw std::runtime_error("File NOT supported or NOT valid");
    // Nor is a file that recognition refuses read when it is handed to the reader.
    if (const std::string lacking = LacksWhatRecognitionAsks(m_annotatedECG, m_path); !lacking.empty())
        throw std::runtime_error(lacking);
    if (m_progress)
        m_progress(2, 2);
    m_expectedECGs = EcgCountOfSeries(control.counted);
    ApplyIni();
}

CHarnelECGDocument::CHarnelECGDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

void CHarnelECGDocument::LoadECGs()
{
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CHarnelECGManager>(*this), [this] { ReadECGs(); });
}

void CHarnelECGDocument::ReadECGs()
{
    if (size() == m_expectedECGs)
        return;
    std::uint64_t bytes = 0;
    if (const std::string refusal = CheckRegularFile(m_path, &bytes); !refusal.empty())
        throw std::runtime_error(refusal);
    CTessark_IO reader(&m_annotatedECG, nullptr);
    // Waveform digits become samples while the file is read; the tree never holds their text.
    CDigitsSink digits(bytes, &m_annotatedECG);
    reader.SetTextSink(&digits);
    // The annotations are built one at a time as they are imported, never all at once.
    CAnnotationComponentStore annotations;
    reader.SetSubtreeStore(&annotations);
    if (!reader.ReadXML(m_path.c_str(), false, nullptr))
        throw std::runtime_error(reader.GetLastError());
    // Every series the file holds now becomes an ECG, and no more: a stub's count is what the
    // file held when the stub was saved, or what its state file was made to say.
    const std::uint16_t series = EcgCountOfSeries(m_annotatedECG.component.GetCount());
    clear();
    m_expectedECGs = series;
    try {
        for (unsigned n = 1; n <= m_expectedECGs; ++n)
            push_back(std::make_shared<CHarnelECG>(m_annotatedECG, m_path, static_cast<std::uint16_t>(n), m_progress,
                                                   &digits, &annotations));
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::bad_cast&) {
        // A scale, origin or relative head that is not a number.
        throw std::runtime_error("Unable to decode a number of the waveform. Cannot load file.");
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    // The full read cleared what the INI had set on the header.
    ApplyIni();
}

void CHarnelECGDocument::ApplyIni()
{
    // The INI file never costs a document.
    InputPlugins::SkipOnFailure(FdaReaderSource, __LINE__, InputPlugins::IniNotApplied(GetHarnelIniPath(), m_path), [&] {
        InputPlugins::ApplyIniInput(GetHarnelIniPath().c_str(), m_path.c_str(), &m_annotatedECG, true);
    });
}

} // namespace ZEVO::Harnel
