/*
 * Reads a container in two passes. Building a document decodes the head and the text blocks into
 * the header tree and keeps the entry; LoadECGs later takes that entry, or extracts it anew, and
 * builds the ECG. ReadTextBlocks serves both passes: the targets passed as null decide what is
 * skipped. The INI settings are applied after each pass, since both write header values from the
 * container.
 */
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGDocument.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/OneRecordingLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECG.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ZEVO::Kulvane {

namespace {

const char* const FormatName = "Kulvane";

// The container's entry; the one kept for this file when there is one.
std::unique_ptr<KulvaneEntry> ReadContainer(const std::string& path, std::string& password)
{
    // password is also a result: the constructor needs it to keep the entry under the same path
    // and password.
    password = GetContainerPassword();
    if (password.empty())
        throw std::runtime_error("Cannot read the container '" + path +
                                 "': no container password is set (CONTAINER PASSWORD in Kulvane.ini)");
    if (auto kept = TakeEntry(path, password))
        return kept;
    return std::make_unique<KulvaneEntry>(ExtractEntry(path, password));
}

void ApplyIni(CAnnotatedECG& tree)
{
    // The INI file never fails a document.
    InputPlugins::SkipOnFailure(KulvaneReaderSource, __LINE__, "INI file " + GetKulvaneIniPath() + " not applied",
                                [&] { InputPlugins::ApplyFixedAndSwitchInput(GetKulvaneIniPath().c_str(), &tree); });
}

// Little-endian: the bytes 02 01 00 00 give 258. The caller must make sure that at + 4 does not
// pass the end of bytes.
std::uint32_t Uint32(const std::string& bytes, std::uint64_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t Uint16(const std::string& bytes, std::uint64_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

} // namespace

void ReadTextBlocks(const std::string& entry, std::uint64_t offset, CMedianECG* median, CAnnotatedECG* tree,
                    CECGAnnotationSet* set)
{
    const std::uint64_t size = entry.size();
    // offset comes from an unsigned subtraction and could be huge; testing it alone first keeps
    // offset + 4 from wrapping round to a small value.
    if (offset >= size || offset + 4 > size)
        return;
    std::uint32_t count = Uint32(entry, offset);
    std::uint64_t at = offset + 4;
    if (at >= size)
        return;
    CECGAnnotation* interpretations = nullptr;
    // A block is a type and a length of two bytes each, then the text: 02 00 03 00 41 42 43 is
    // type 2 with the text ABC and moves at by 7. The announced count and the end of the entry
    // both bound the loop.
    while (count > 0 && at + 4 <= size) {
        --count;
        const std::uint16_t type = Uint16(entry, at);
        const std::uint16_t length = Uint16(entry, at + 2);
        at += 4;
        // A cut-off block ends the reading; what earlier blocks set stays.
        if (at + length > size)
            return;
        const std::string raw = entry.substr(at, length);
        at += length;
        const std::string text = LegacyTextToUtf8(raw);
        if (type == 0) {
            if (!median)
                continue;
            try {
                const float rr = boost::lexical_cast<float>(raw);
                // lexical_cast also accepts texts such as nan and inf, which must not become the
                // interval; text that is no number leaves it unchanged.
                if (std::isfinite(rr))
                    median->m_rrInterval = rr;
            } catch (const boost::bad_lexical_cast&) {
            }
            continue;
        }
        if (type == 9 || type == 10) {
            if (!set)
                continue;
            // Made at the first statement, so an ECG without interpretations gets no empty
            // container, and later statements share it.
            if (!interpretations)
                interpretations = set->AddAnnotation(AnnotationMode::CONTAINER, "Interpretations");
            set->AddAnnotation(type == 9 ? AnnotationType::INTERPRETATION_STATEMENT
                                         : AnnotationType::INTERPRETATION_SUMMARY,
                               interpretations)
                ->m_text = text;
            continue;
        }
        if (!tree)
            continue;
        // Other types are passed over; at already points to the next block.
        switch (type) {
        case 1: TESSARK::Visit::SetCode(*tree, text); break;
        case 2: TESSARK::Study::SetId(*tree, text); break;
        case 3: TESSARK::Site::SetId(*tree, text); break;
        case 4: TESSARK::Subject::SetDob(*tree, text, "%Y%m%d"); break;
        case 5: TESSARK::Subject::SetGender(*tree, text); break;
        case 6: TESSARK::Subject::SetAge(*tree, text, "a"); break;
        case 7: TESSARK::Subject::SetFirstName(*tree, text); break;
        case 8: TESSARK::Subject::SetLastName(*tree, text); break;
        default: break;
        }
    }
}

CKulvaneECGDocument::CKulvaneECGDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

CKulvaneECGDocument::CKulvaneECGDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    m_expectedECGs = 1;
    std::string password;
    auto entry = ReadContainer(path, password);
    const KulvaneHeader header = ReadHeader(entry->front);
    char start[64];
    // The padding gives two-digit fields: 5 March 2024, 09:07:02 becomes 20240305090702, which
    // fits the format string given below.
    std::snprintf(start, sizeof start, "%d%02d%02d%02d%02d%02d", header.year, header.month, header.day, header.hour,
                  header.minute, header.second);
    TESSARK::Waveform::SetRecordingStartDateTime(m_annotatedECG, start, 0, "%Y%m%d%H%M%S");
    CFdaDateTime end;
    try {
        end.DecodeDate(start);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The container's recording start ") + start + " is no date: " + e.what());
    }
    // A rate of 0 leaves the end time unset and avoids the division. 5000 samples at 500 per
    // second give 10 s, so 10000000 microseconds.
    if (header.sampleRate > 0) {
        const float seconds = static_cast<float>(header.rhythmSamples) / static_cast<float>(header.sampleRate);
        end.AddMicroseconds(static_cast<std::int64_t>(static_cast<double>(seconds) * 1000000.0));
        TESSARK::Waveform::SetRecordingEndDateTime(m_annotatedECG, end.Format("%FDA"), 0, "%FDA");
    }
    TESSARK::Subject::SetId(m_annotatedECG, header.subjectId);
    TESSARK::Subject::SetFullName(m_annotatedECG, header.fullName);
    // The text offset counts from the start of the recording, while back starts at backOffset:
    // 1000 and 900 give position 100 in back. No ECG exists yet, so median and set are null.
    ReadTextBlocks(entry->back, header.TextBlocksOffset() - entry->backOffset, nullptr, &m_annotatedECG, nullptr);
    ApplyIni(m_annotatedECG);
    // The ECG is usually asked for next.
    KeepEntry(path, password, std::move(entry));
    if (m_progress)
        m_progress(1, 1);
}

void CKulvaneECGDocument::LoadECGs()
{
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CKulvaneECGManager>(*this), [this] { ReadECG(); });
}

void CKulvaneECGDocument::ReadECG()
{
    const bool built = InputPlugins::LoadOneRecording(*this, [&] {
        std::string password;
        const auto entry = ReadContainer(m_path, password);
        const KulvaneHeader header = ReadHeader(entry->front);
        TESSARK::Waveform::SetDeviceName(m_annotatedECG, header.deviceName, 0);
        TESSARK::RepresentativeBeat::SetDeviceName(m_annotatedECG, header.deviceName, 0, 0);
        CSeries* series = &m_annotatedECG.component.GetOrGrow(0)->series;
        // The constructor empties the entry's rhythm buffers, but back stays whole for the text
        // blocks read below.
        auto ecg = std::make_shared<CKulvaneECG>(m_path, series, 1, m_progress, *entry);
        CECGAnnotationSet* set =
            ecg->m_annotationSets.empty() ? ecg->AddAnnotationSet() : ecg->m_annotationSets.front().get();
        ReadTextBlocks(entry->back, header.TextBlocksOffset() - entry->backOffset, ecg->GetMedian(0), &m_annotatedECG,
                       set);
        return ecg;
    });
    // The text blocks have just written their header values again, so the INI settings must follow
    // once more.
    if (built)
        ApplyIni(m_annotatedECG);
}

} // namespace ZEVO::Kulvane
