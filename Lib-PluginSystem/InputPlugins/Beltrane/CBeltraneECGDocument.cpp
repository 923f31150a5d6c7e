/*
 * Fills a document from an ISHNE file in two passes. The path-and-progress constructor reads the
 * magic and the header record and has StoreHeader copy them into m_annotatedECG; LoadECGs later
 * opens the file again and builds the one CBeltraneECG. The stub constructor skips the first pass.
 * ApplyIni follows both passes, so the INI corrections come after whatever the pass stored.
 */
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGDocument.h"

#include "Lib-PluginSystem/InputPlugins/Beltrane/BeltraneModule.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECG.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/IshneHeader.h"
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/OneRecordingLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace ZEVO::Beltrane {

namespace {

const char* const FormatName = "Beltrane";

// An entry of RaceCodes, found by the header's race value less 1.
struct RaceCode
{
    const char* code;
    const char* displayName;
};

// ISHNE race values 1 to 4 as HL7 race codes.
const RaceCode RaceCodes[] = {
    {"2106-3", "Caucasian"},
    {"2054-5", "Black"},
    {"2028-9", "Oriental"},
    {"2131-1", "Other Race"},
};

const char* const RaceCodeSystem = "2.16.840.1.113883.5.104";

// The recording length in microseconds, exact for any sample count.
std::int64_t DurationMicroseconds(std::int64_t samples, std::int64_t rate)
{
    // Whole seconds and the rest are scaled apart, so the full count is not multiplied by a
    // million. 300 samples at 200 Hz give 1 * 1000000 + 100 * 1000000 / 200 = 1500000. The rate
    // must not be 0.
    return samples / rate * 1000000 + samples % rate * 1000000 / rate;
}

// The leads, their resolutions, the rate and the whole frames the file holds: what the header keeps
// none of. A layout the samples cannot be found by has only its lead fields.
std::string RecordingShape(const IshneHeader& header, std::int64_t fileSize)
{
    std::string shape = "leads " + std::to_string(header.leadCount);
    // All twelve slots are listed whatever leadCount says, each as code/resolution, such as
    // 5/2500.
    for (int lead = 0; lead < MaxLeads; ++lead)
        shape += " " + std::to_string(header.leadCodes[lead]) + "/" + std::to_string(header.resolution[lead]);
    shape += ", " + std::to_string(header.sampleRate) + " Hz";
    try {
        // CheckLayout throws before anything is appended, so shape then ends with the rate.
        shape += ", " + std::to_string(CheckLayout(header, fileSize).framesInFile) + " frames";
    } catch (const std::exception&) {
        // LoadECGs says why.
    }
    return shape;
}

} // namespace

CBeltraneECGDocument::CBeltraneECGDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    m_expectedECGs = 1;
    std::ifstream file;
    if (!OpenRegularFile(m_path, file))
        throw std::runtime_error("Cannot open input file");
    char magic[MagicSize];
    file.read(magic, MagicSize);
    RequireIshneMagic(magic, static_cast<std::size_t>(file.gcount()), m_path);
    // Starting from the defaults matters for a short file: the read replaces just the bytes it
    // gets.
    HeaderRecordBytes bytes = DefaultHeaderBytes();
    file.seekg(HeaderRecordOffset);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read leaves the stream failed, and then seekg would do nothing and tellg would give
    // -1.
    file.clear();
    file.seekg(0, std::ios::end);
    const std::int64_t fileSize = file.tellg();
    file.close();

    StoreHeader(ParseIshneHeader(bytes), fileSize);
    ApplyIni();
    if (m_progress)
        m_progress(1, 1);
}

CBeltraneECGDocument::CBeltraneECGDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

// Copies the header into m_annotatedECG. The start has to be stored before the end, which is
// worked out from the start as read back.
void CBeltraneECGDocument::StoreHeader(const IshneHeader& header, std::int64_t fileSize)
{
    // Six 16-bit values print as at most 6 characters each, so 36 and the final zero fit.
    char text[96];
    const auto& date = header.recordDate;
    const auto& time = header.startTime;
    // Dates are stored day first, hence the falling indices: 7, 3, 2009 and 8, 5, 9 give
    // 20090307080509.
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", date[2], date[1], date[0], time[0], time[1], time[2]);
    TESSARK::Waveform::SetRecordingStartDateTime(m_annotatedECG, text, 0, "%Y%m%d%H%M%S");

    m_recordingShape = RecordingShape(header, fileSize);

    // The end follows from the samples the file holds, whatever the header counted.
    const std::string start = TESSARK::Waveform::GetRecordingStartDateTime(m_annotatedECG, "%FDA", 0, "");
    if (!start.empty()) {
        try {
            // This also rejects a rate of 0 or less before DurationMicroseconds divides by it.
            const IshneLayout layout = CheckLayout(header, fileSize);
            CFdaDateTime end(start, "%FDA");
            end.AddMicroseconds(DurationMicroseconds(layout.framesInFile, header.sampleRate));
            TESSARK::Waveform::SetRecordingEndDateTime(m_annotatedECG, end.Format("%FDA"), 0, "%FDA");
        } catch (const std::exception&) {
            // A header the samples cannot be found by has no end; LoadECGs says why.
        }
    }

    const auto& birth = header.birthDate;
    // One unknown part is enough to store no birth date.
    if (birth[0] != NotGiven && birth[1] != NotGiven && birth[2] != NotGiven) {
        std::snprintf(text, sizeof text, "%d%02d%02d", birth[2], birth[1], birth[0]);
        TESSARK::Subject::SetDob(m_annotatedECG, text, "%Y%m%d");
    }

    TESSARK::Subject::SetGender(m_annotatedECG, header.sex == 1 ? "M" : header.sex == 2 ? "F" : "");

    // Race 0 stores nothing. A value outside 1 to 4, such as 7, stores the code system with an
    // empty code and name.
    if (header.race != 0) {
        const bool known = header.race >= 1 && header.race <= 4;
        TESSARK::Subject::SetRaceCode(m_annotatedECG, known ? RaceCodes[header.race - 1].code : "");
        TESSARK::Subject::SetRaceCodeSystem(m_annotatedECG, RaceCodeSystem);
        TESSARK::Subject::SetRaceDisplayName(m_annotatedECG, known ? RaceCodes[header.race - 1].displayName : "");
    }

    TESSARK::Waveform::SetDeviceName(m_annotatedECG, IshneTextToUtf8(header.recorderType), 0);
    TESSARK::Subject::SetId(m_annotatedECG, IshneTextToUtf8(header.subjectId));
    TESSARK::Subject::SetLastName(m_annotatedECG, IshneTextToUtf8(header.lastName));
    TESSARK::Subject::SetFirstName(m_annotatedECG, IshneTextToUtf8(header.firstName));
}

void CBeltraneECGDocument::LoadECGs()
{
    // ReadECG is handed over as a callback, together with a header pass made through
    // CBeltraneECGManager.
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CBeltraneECGManager>(*this), [this] { ReadECG(); });
}

void CBeltraneECGDocument::ReadECG()
{
    const bool built = InputPlugins::LoadOneRecording(*this, [&] {
        {
            // This stream just proves that the file opens and is closed again before CBeltraneECG,
            // which takes the path, reads it.
            std::ifstream file;
            if (!OpenRegularFile(m_path, file))
                throw std::runtime_error("Cannot open input file");
        }
        CSeries* series = &m_annotatedECG.component.GetOrGrow(0)->series;
        return std::make_shared<CBeltraneECG>(m_path, series, 1, m_progress);
    });
    // Without a newly built ECG the tree is left as it is, including changes made since the last
    // load.
    if (built)
        ApplyIni();
}

// Applies the fixed and switch sections to m_annotatedECG; a failure is handled by SkipOnFailure.
void CBeltraneECGDocument::ApplyIni()
{
    // The INI file never costs a document.
    InputPlugins::SkipOnFailure(BeltraneReaderSource, __LINE__, InputPlugins::IniNotApplied(GetBeltraneIniPath(), m_path),
                                [&] { InputPlugins::ApplyFixedAndSwitchInput(GetBeltraneIniPath().c_str(), &m_annotatedECG); });
}

} // namespace ZEVO::Beltrane
