/*
 * Tests the reader through CBeltraneECGManager on files written to a temporary folder and on
 * fixtures in the test data folder. MakeIshneFile builds a file in memory, a test changes the
 * fields it is about, and ToBytes and Write put it on disk. Header tests stop after
 * CreateDocument; sample and error tests go on to LoadECGs through Load or LoadError. Warnings are
 * collected by the log capture that the test fixture holds.
 */
#include "Lib-PluginSystem/InputPlugins/Beltrane/BeltraneModule.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECG.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFileWriter.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFixtures.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "hl7model/SeriesElements.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Beltrane;
using namespace ZEVO::Beltrane::Testing;

namespace {

std::string Data(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}


// Compared as a whole, so a change to the reader's wording has to be made here too.
const char* const SizeWarning = "Actual ECG Size (file) does not match with Header ECG Size. Using actual ECG size";

// Puts slot and frame into the value: slot 2, frame 24 is 2024. Below 1000 frames no two positions
// share a value, so a sample taken from the wrong place shows.
short Wave(int slot, int frame)
{
    return static_cast<short>(slot * 1000 + frame);
}

// GoogleTest makes a new object for each test, so the folder, the log capture and the manager are
// not shared between tests.
class BeltraneReader : public ::testing::Test
{
protected:
    // No Beltrane.ini unless a test writes one.
    void SetUp() override { SetBeltraneFolder(m_folder.Path()); }
    // The folder is set through a free function and would outlast the test, so it is cleared
    // before the temporary folder goes.
    void TearDown() override { SetBeltraneFolder({}); }

    // Calls that leave out the name write to the same path, so a loop replaces its file on each
    // round.
    std::string Write(const std::string& bytes, const std::string& name = "file.ecg")
    {
        const std::string path = m_folder.File(name);
        WriteFile(path, bytes);
        return path;
    }

    // Runs both passes. An exception from either one leaves the helper and fails the test.
    std::unique_ptr<CECGDocument> Load(const std::string& path)
    {
        auto document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        return document;
    }

    std::unique_ptr<CECGDocument> Load(const IshneFile& file) { return Load(Write(ToBytes(file))); }

    // The text LoadECGs fails with; the document itself must be made.
    std::string LoadError(const std::string& path)
    {
        auto document = m_manager.CreateDocument(path, {});
        try {
            document->LoadECGs();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(document->empty()) << "a failed load keeps no ECG";
            return e.what();
        }
        // Returned as plain text, so an unexpected success fails the comparison, while a test can
        // also ask for it, as the checksum test does for its good file.
        return "no error";
    }

    Core::CTempFolder m_folder{"beltrane"};
    CPluginRecordCapture m_log;

    std::vector<std::string> Warnings() const { return m_log.Messages(Logging::WARNING); }
    // The warnings after the first `mark` ones.
    std::vector<std::string> WarningsAfter(std::size_t mark) const
    {
        // The capture holds the whole test's messages. Limiting mark to the size keeps the
        // iterator inside the vector when there are fewer warnings than mark.
        const auto all = Warnings();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
    }
    CBeltraneECGManager m_manager;
};

} // namespace

TEST_F(BeltraneReader, RecognisesTheMagicAndNothingElse)
{
    const std::string magic = "ISHNE1.0";
    EXPECT_TRUE(m_manager.CanOpenFile(Write(magic)));
    EXPECT_TRUE(m_manager.CanOpenFile(Write(magic + "anything at all")));
    // Seven bytes are one short of the magic.
    EXPECT_FALSE(m_manager.CanOpenFile(Write(magic.substr(0, 7))));
    EXPECT_FALSE(m_manager.CanOpenFile(Write("")));
    for (std::size_t i = 0; i < magic.size(); ++i) {
        // The 600 zeros make the file longer than magic, checksum and record together (522 bytes),
        // so length cannot be the reason for the refusal.
        std::string other = magic + std::string(600, '\0');
        // Flips one bit, which turns a letter into its other case: a magic in lower case is
        // refused as well.
        other[i] ^= 0x20;
        EXPECT_FALSE(m_manager.CanOpenFile(Write(other))) << "byte " << i;
    }
    // A path that cannot be opened as a file has to answer false, not throw.
    EXPECT_FALSE(m_manager.CanOpenFile(m_folder.File("missing.ecg")));
    EXPECT_FALSE(m_manager.CanOpenFile(m_folder.Path()));
    EXPECT_STREQ(m_manager.GetFormatName(), "Beltrane");
    EXPECT_STREQ(m_manager.GetFileExtension(), "ecg");
}

// A pipe would block the reader for ever: only regular files are opened.
TEST_F(BeltraneReader, PipesAndFoldersAreRefusedWithoutBlocking)
{
    const std::string pipe = m_folder.File("pipe.ecg");
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(pipe));
    for (const std::string& path : {pipe, m_folder.Path(), m_folder.File("missing.ecg")}) {
        EXPECT_FALSE(m_manager.CanOpenFile(path)) << path;
        try {
            // Reaching the next line means that nothing was thrown, which is the failure here.
            m_manager.CreateDocument(path, {});
            ADD_FAILURE() << path << " became a document";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot open input file");
        }
        // A stub opens nothing, so it can be made for any of these paths, and the error comes from
        // LoadECGs.
        auto stub = m_manager.CreateDocumentStub(path, 1);
        EXPECT_THROW(stub->LoadECGs(), std::runtime_error) << path;
    }
}

TEST_F(BeltraneReader, DocumentHoldsThePatientAndRecordingHeader)
{
    // 60 frames at 500 Hz last 120 ms, which is where the end time below gets its .120.
    IshneFile file = MakeIshneFile({5, 6, 7}, 500, 60, Wave);
    std::vector<std::pair<int, int>> progress;
    auto document = m_manager.CreateDocument(Write(ToBytes(file)), [&](int done, int total) {
        progress.emplace_back(done, total);
    });
    CAnnotatedECG& header = document->m_annotatedECG;

    EXPECT_EQ(document->m_formatName, "Beltrane");
    EXPECT_EQ(document->m_expectedECGs, 1);
    EXPECT_TRUE(document->empty()) << "the samples wait for LoadECGs";
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(header, "%FDA", 0, ""), "20090307080509.000");
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(header, "%FDA", 0, ""), "20090307080509.120");
    EXPECT_EQ(TESSARK::Subject::GetDob(header, "%Y%m%d", ""), "19700421");
    // StoreHeader passes "F"; the getter answers with the full word.
    EXPECT_EQ(TESSARK::Subject::GetGender(header, ""), "Female");
    EXPECT_EQ(TESSARK::Subject::GetRaceCode(header, ""), "2106-3");
    EXPECT_EQ(TESSARK::Subject::GetRaceCodeSystem(header, ""), "2.16.840.1.113883.5.104");
    EXPECT_EQ(TESSARK::Subject::GetRaceDisplayName(header, ""), "Caucasian");
    EXPECT_EQ(TESSARK::Subject::GetId(header, ""), "SUBJ-7");
    EXPECT_EQ(TESSARK::Subject::GetFirstName(header, ""), "Ada");
    EXPECT_EQ(TESSARK::Subject::GetLastName(header, ""), "Byron");
    EXPECT_EQ(TESSARK::Waveform::GetDeviceName(header, 0, ""), "HolterRec 3");
    // Making the document reports progress exactly once.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(BeltraneReader, SexRaceAndBirthDateAsStored)
{
    struct Case {
        std::int16_t sex;
        std::int16_t race;
        std::array<std::int16_t, 3> birth; // day, month, year
        const char* gender;
        const char* raceCode;
        const char* raceName;
        const char* raceSystem;
        const char* dob;
    };
    const char* system = "2.16.840.1.113883.5.104";
    // A "-" is the default the getters are given, so it stands for a value that is not set. The
    // last three rows leave out the day, the month and the year in turn, and each loses the whole
    // birth date.
    const Case cases[] = {
        {1, 0, {21, 4, 1970}, "Male", "-", "-", "-", "19700421"},
        {2, 2, {1, 12, 2001}, "Female", "2054-5", "Black", system, "20011201"},
        {0, 3, {-9, 4, 1970}, "-", "2028-9", "Oriental", system, "-"},
        {3, 4, {21, -9, 1970}, "-", "2131-1", "Other Race", system, "-"},
        {1, 7, {21, 4, -9}, "Male", "", "", system, "-"},
    };
    for (const Case& c : cases) {
        IshneFile file = MakeIshneFile({6}, 100, 10, Wave);
        file.header.sex = c.sex;
        file.header.race = c.race;
        file.header.birthDate = c.birth;
        auto document = m_manager.CreateDocument(Write(ToBytes(file)), {});
        CAnnotatedECG& header = document->m_annotatedECG;
        SCOPED_TRACE(c.race);
        EXPECT_EQ(TESSARK::Subject::GetGender(header, "-"), c.gender);
        // For race 7 StoreHeader writes an empty code and name, so the default is empty too. The
        // code system below is still asked for with "-" and must be there.
        EXPECT_EQ(TESSARK::Subject::GetRaceCode(header, c.race == 7 ? "" : "-"), c.raceCode);
        EXPECT_EQ(TESSARK::Subject::GetRaceDisplayName(header, c.race == 7 ? "" : "-"), c.raceName);
        EXPECT_EQ(TESSARK::Subject::GetRaceCodeSystem(header, "-"), c.raceSystem);
        EXPECT_EQ(TESSARK::Subject::GetDob(header, "%Y%m%d", "-"), c.dob);
    }
}

// The end follows the samples in the file, however the header counted them; without a usable
// layout or start there is no end.
TEST_F(BeltraneReader, RecordingEndComesFromTheFileLength)
{
    struct Case {
        std::int32_t headerCount;
        std::int16_t leads;
        std::int16_t rate;
        std::array<std::int16_t, 3> recorded;
        const char* end;
    };
    const Case cases[] = {
        {300, 2, 200, {7, 3, 2009}, "20090307080510.500"},  // 300 frames at 200 Hz: 1.5 s
        {600, 2, 200, {7, 3, 2009}, "20090307080510.500"},  // counted over both leads
        {5, 2, 200, {7, 3, 2009}, "20090307080510.500"},    // wrong
        {300, 2, 0, {7, 3, 2009}, "-"},
        {300, 0, 200, {7, 3, 2009}, "-"},
        {300, 2, 200, {-9, -9, -9}, "-"},
    };
    for (const Case& c : cases) {
        // The samples on disk stay the same, 300 frames of two leads, and just the header fields
        // change. A rate or lead count of 0 makes CheckLayout throw, which leaves the end unset.
        IshneFile file = MakeIshneFile({5, 6}, 200, 300, Wave);
        file.header.ecgSampleCount = c.headerCount;
        file.header.leadCount = c.leads;
        file.header.sampleRate = c.rate;
        file.header.recordDate = c.recorded;
        auto document = m_manager.CreateDocument(Write(ToBytes(file)), {});
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"), c.end)
            << c.headerCount << " " << c.leads << " " << c.rate;
    }

    // A day at 1000 Hz: 86,400,000 frames, counted in 64 bits from a file of 172.8 MB that
    // need not exist for the header; a sparse file keeps the test small.
    IshneFile day = MakeIshneFile({6}, 1000, 0, Wave);
    const std::string path = Write(ToBytes(day), "day.ecg");
    // 522 bytes of header and 2 bytes for each frame of the one lead. 86,400,000 frames at 1000 Hz
    // are 86,400 s, so the end is the same time on the next day.
    std::filesystem::resize_file(path, 522 + 2ull * 86400000);
    auto document = m_manager.CreateDocument(path, {});
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, ""),
              "20090308080509.000");
}

TEST_F(BeltraneReader, ChecksumCoversEveryHeaderAndVariableBlockByte)
{
    IshneFile file = MakeIshneFile({5, 6}, 100, 4, Wave);
    // 14 bytes, so the checksum covers offsets 10 to 535 and the samples begin at 536.
    file.varBlock = "variable block";
    file.header.varBlockSize = static_cast<std::int32_t>(file.varBlock.size());
    const std::string good = ToBytes(file);
    EXPECT_EQ(LoadError(Write(good)), "no error");

    const std::size_t end = 522 + file.varBlock.size();
    for (std::size_t at = 10; at < end; ++at) {
        std::string bad = good;
        // One flipped bit at a time: a CRC detects any single-bit error, so no position may pass.
        bad[at] ^= 0x01;
        const std::string path = Write(bad);
        // The document's header does not depend on the checksum.
        auto document = m_manager.CreateDocument(path, {});
        // Offsets 108 to 127 hold the subject ID itself, so the flipped bit may change the text
        // there.
        if (at < 108 || at >= 128) {
            EXPECT_EQ(TESSARK::Subject::GetId(document->m_annotatedECG, ""), "SUBJ-7") << at;
        }
        // A bit in the upper bytes of V moves the variable block's end beyond the file.
        const bool varBlockBeyondFile = at >= 11 && at <= 13;
        // In byte 10 the flip turns V from 14 into 15, which the 16 sample bytes still cover, so
        // the checksum fails. From byte 11 on V grows by 256 or more. A lead count damaged in its
        // high byte also gives the checksum text, so that check comes before the lead count's.
        EXPECT_EQ(LoadError(path),
                  varBlockBeyondFile ? "Cannot read VarBlock from file" : "Checksum failed! ECG may be corrupted")
            << "byte " << at;
    }
}

// Unused slots and kinds the format does not define keep their place in the frame: every
// channel reads its own slot.
TEST_F(BeltraneReader, EveryLeadReadsItsOwnFrameSlot)
{
    // Slots 1 and 5 are not given and code 42 has no known label. Four channels remain, and each
    // frame is still 12 bytes wide.
    auto document = Load(MakeIshneFile({5, -9, 7, 42, 11, -9}, 100, 25, Wave));
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->front();
    struct Expected {
        const char* label;
        int slot;
    };
    // Channel number and slot differ from the second channel on: channel 1 reads slot 2, so its
    // first sample is 2000 and not 1000.
    const Expected expected[] = {{"I", 0}, {"III", 2}, {"Unknown", 3}, {"V1", 4}};
    ASSERT_EQ(ecg.size(), std::size(expected));
    for (std::size_t k = 0; k < ecg.size(); ++k) {
        const CDataChannel<short>& channel = *ecg.GetChannel(static_cast<unsigned>(k));
        SCOPED_TRACE(expected[k].label);
        EXPECT_EQ(channel.m_lead.m_label, expected[k].label);
        // The expected quality is the slot number plus 1, so it also shows that the quality comes
        // from the channel's own slot.
        EXPECT_EQ(channel.m_leadQuality, 1 + expected[k].slot);
        EXPECT_EQ(channel.m_resolution, 400);
        EXPECT_EQ(channel.m_sampleRate, 100u);
        EXPECT_EQ(channel.m_startOffset, 0);
        ASSERT_EQ(channel.m_samples.size(), 25u);
        for (int f = 0; f < 25; ++f)
            ASSERT_EQ(channel.m_samples[f], Wave(expected[k].slot, f)) << "frame " << f;
    }
    // The file type and the offset are members of CBeltraneECG, not of the CECG the document hands
    // out.
    const auto* beltrane = dynamic_cast<const CBeltraneECG*>(&ecg);
    ASSERT_NE(beltrane, nullptr);
    EXPECT_EQ(beltrane->m_fileType, "ISHNE1.0");
    EXPECT_EQ(beltrane->m_ecgOffset, 522);
    EXPECT_EQ(TESSARK::Waveform::GetDeviceName(document->m_annotatedECG, 0, ""), "HolterRec 3");
}

TEST_F(BeltraneReader, AFileWhoseLeadsAreAllNotGivenIsAnError)
{
    // The file does hold 25 frames; it is refused because no slot names a lead.
    EXPECT_EQ(LoadError(Write(ToBytes(MakeIshneFile({-9, -9}, 100, 25, Wave)))),
              "Every lead of the file is marked as not given");
}

TEST_F(BeltraneReader, VariableBlockMovesTheSamples)
{
    IshneFile file = MakeIshneFile({6, 7}, 100, 10, Wave);
    // The explicit length keeps the text from ending at its inner zero: 5 + 1 + 11 = 17 bytes.
    file.varBlock = std::string("diary\0with a zero", 17);
    file.header.varBlockSize = 17;
    auto document = Load(file);
    const auto& ecg = dynamic_cast<const CBeltraneECG&>(*document->front());
    EXPECT_EQ(ecg.m_varBlock, file.varBlock);
    // An odd block size puts the samples at the odd offset 539, so they must be readable without
    // alignment.
    EXPECT_EQ(ecg.m_ecgOffset, 522 + 17);
    EXPECT_EQ(ecg.GetChannel(1)->m_samples.at(9), Wave(1, 9));
}

TEST_F(BeltraneReader, ResolutionInNanovoltsBecomesUnitsPerMillivolt)
{
    // The quotient is cut, not rounded: 1,000,000 / 32767 is 30.5 and gives 30. At 16 nV the
    // result is 62500, which still fits 16 bits.
    const std::pair<std::int16_t, int> accepted[] = {{2500, 400}, {3000, 333}, {5000, 200}, {16, 62500}, {32767, 30}};
    for (const auto& [nanovolts, units] : accepted) {
        IshneFile file = MakeIshneFile({6}, 100, 2, Wave);
        file.header.resolution[0] = nanovolts;
        EXPECT_EQ(Load(file)->front()->GetChannel(0)->m_resolution, units) << nanovolts;
    }
    // Only the leads that are read need a resolution.
    IshneFile unusedSlot = MakeIshneFile({6, -9}, 100, 2, Wave);
    // A resolution of 0 would be an error in a lead that is read, but this slot is marked as not
    // given.
    unusedSlot.header.resolution[1] = 0;
    EXPECT_EQ(Load(unusedSlot)->front()->size(), 1u);

    // No units at all, too many for 16 bits, and a negative value.
    for (std::int16_t nanovolts : {0, 15, -2500}) {
        IshneFile file = MakeIshneFile({6, 7}, 100, 2, Wave);
        file.header.resolution[1] = nanovolts;
        // The bad slot has index 1 and the text counts from 1, hence lead 2. LoadError also checks
        // that the good first lead is not kept.
        EXPECT_EQ(LoadError(Write(ToBytes(file))),
                  "Invalid amplitude resolution of lead 2: " + std::to_string(nanovolts) + " nV");
    }
}

// One bad file per kind of damage, each with a checksum that matches its header.
TEST_F(BeltraneReader, BrokenFilesGiveTheReadersTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bad_checksum.ecg", "Checksum failed! ECG may be corrupted"},
        {"bad_lead_count_zero.ecg", "Invalid number of leads: 0 (1 to 12 allowed)"},
        {"bad_lead_count_13.ecg", "Invalid number of leads: 13 (1 to 12 allowed)"},
        {"bad_varblock_negative.ecg", "Invalid VarBlock size: -4"},
        {"bad_varblock_beyond_file.ecg", "Cannot read VarBlock from file"},
        {"bad_rate_zero.ecg", "Invalid sampling rate: 0 Hz"},
        {"bad_rate_negative.ecg", "Invalid sampling rate: -200 Hz"},
        {"bad_resolution_zero.ecg", "Invalid amplitude resolution of lead 2: 0 nV"},
        {"bad_resolution_too_fine.ecg", "Invalid amplitude resolution of lead 1: 15 nV"},
        {"truncated_in_header.ecg", "Cannot read information block from file"},
    };
    for (const auto& [name, text] : cases) {
        // The magic is intact in all of them, so the manager accepts files that LoadECGs then
        // refuses.
        EXPECT_TRUE(m_manager.CanOpenFile(Data(name))) << name;
        EXPECT_EQ(LoadError(Data(name)), text) << name;
    }
}

TEST_F(BeltraneReader, EveryPrefixOfAGoodFileFailsOrReadsWhatIsThere)
{
    // Three leads make frames of 6 bytes. With a variable block of 5 bytes the samples start at
    // 527, and the whole file has 563 bytes.
    IshneFile file = MakeIshneFile({5, 6, 7}, 100, 6, Wave);
    file.varBlock = "block";
    file.header.varBlockSize = 5;
    const std::string good = ToBytes(file);
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string path = Write(good.substr(0, length));
        if (length < 8) {
            EXPECT_FALSE(m_manager.CanOpenFile(path));
            // A file this short still becomes a document with the default header, because
            // RequireIshneMagic lets fewer than 8 bytes pass. The error comes from LoadECGs.
            EXPECT_EQ(LoadError(path), "Cannot read filetype");
            continue;
        }
        ASSERT_TRUE(m_manager.CanOpenFile(path));
        if (length < 527) {
            // The limits are the ends of the parts: 8 + 2 bytes up to the checksum's end, 512 more
            // for the record, then the 5 bytes of the variable block.
            const char* text = length < 10    ? "Cannot read checksum from file"
                               : length < 522 ? "Cannot read information block from file"
                                              : "Cannot read VarBlock from file";
            EXPECT_EQ(LoadError(path), text);
            continue;
        }
        // Inside the ECG block the file length wins: the whole frames that are there, and none
        // at all is the reader's error.
        const std::size_t frames = (length - 527) / 6;
        // Lengths 527 to 532 hold no whole frame. 533 holds the first one, and 538 still holds
        // just that one.
        if (frames == 0) {
            EXPECT_EQ(LoadError(path), "The file holds no ECG samples");
            continue;
        }
        auto document = Load(path);
        const CECG& ecg = *document->front();
        ASSERT_EQ(ecg.size(), 3u);
        for (unsigned k = 0; k < 3; ++k) {
            ASSERT_EQ(ecg.GetChannel(k)->m_samples.size(), frames);
            for (std::size_t f = 0; f < frames; ++f)
                EXPECT_EQ(ecg.GetChannel(k)->m_samples[f], Wave(static_cast<int>(k), static_cast<int>(f)));
        }
    }
}

// The header's count is a count per lead or over all leads; any other count is reported and
// the samples in the file are read.
TEST_F(BeltraneReader, SampleCountThatDisagreesWithTheFileIsReported)
{
    // The file holds 300 frames of 3 leads, so 300 and 900 both agree with it. A count of 0 is
    // reported like any other wrong one.
    const std::pair<std::int32_t, bool> cases[] = {{300, false}, {900, false}, {3000, true}, {0, true}};
    for (const auto& [count, warned] : cases) {
        IshneFile file = MakeIshneFile({5, 6, 7}, 200, 300, Wave);
        file.header.ecgSampleCount = count;
        // The capture still holds the warnings of earlier rounds, so only those after this point
        // are compared.
        const std::size_t mark = Warnings().size();
        auto document = Load(file);
        // The number of samples read is the same whether the count was right or wrong.
        EXPECT_EQ(document->front()->GetChannel(2)->m_samples.size(), 300u) << count;
        EXPECT_EQ(WarningsAfter(mark), warned ? std::vector<std::string>{SizeWarning} : std::vector<std::string>{})
            << count;
    }
}

TEST_F(BeltraneReader, RecordingLongerThanSixMinutesIsCutWithAWarning)
{
    // The modulo keeps the value within a short for long recordings: frame 71999 of slot 1 is
    // 11999 + 1 = 12000.
    auto frames = [](int slot, int f) { return static_cast<short>(f % 30000 + slot); };
    // 72000 frames at 200 Hz are exactly 360 s, the longest recording that is read whole and
    // without a warning.
    IshneFile exact = MakeIshneFile({5, 6}, 200, 72000, frames);
    auto whole = Load(exact);
    EXPECT_EQ(whole->front()->GetChannel(1)->m_samples.size(), 72000u);
    EXPECT_TRUE(Warnings().empty());

    // 100000 frames at 200 Hz are 500 s, so 28000 frames of each lead are left out. The end time
    // in the header still counts all 500 s, from 08:05:09 to 08:13:29.
    IshneFile longer = MakeIshneFile({5, 6}, 200, 100000, frames);
    auto cut = Load(longer);
    const CECG& ecg = *cut->front();
    const std::string warning = "The recording lasts 500 s; only its first 360 s are loaded";
    EXPECT_EQ(Warnings(), std::vector<std::string>{warning});
    // The same sentence is kept with the ECG, so it is there without the log.
    EXPECT_EQ(ecg.m_text, warning);
    for (unsigned k = 0; k < 2; ++k) {
        ASSERT_EQ(ecg.GetChannel(k)->m_samples.size(), 72000u);
        // The last sample is frame 71999, which shows that the start of the recording is kept.
        EXPECT_EQ(ecg.GetChannel(k)->m_samples.back(), frames(static_cast<int>(k), 71999));
    }
    // The header still tells the whole recording.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(cut->m_annotatedECG, "%FDA", 0, ""), "20090307081329.000");
}

TEST_F(BeltraneReader, SamplesNotRecordedAtTheEndsAreDropped)
{
    IshneFile file = MakeIshneFile({5, 6, 7}, 100, 10, Wave);
    for (int f : {0, 1, 2, 3, 4, 9})
        file.ecg[3 * f] = -32768;
    file.ecg[3 * 6] = -32768; // inside: kept
    for (int f = 0; f < 10; ++f)
        file.ecg[3 * f + 2] = -32768; // lead III never recorded
    auto document = Load(file);
    const CECG& ecg = *document->front();
    // The offset keeps the leads aligned in time: sample 0 of this channel is frame 5. Frames 5 to
    // 8 remain, with the marked frame 6 among them.
    EXPECT_EQ(ecg.GetChannel(0)->m_startOffset, 5);
    EXPECT_EQ(ecg.GetChannel(0)->m_samples, (std::vector<short>{Wave(0, 5), -32768, Wave(0, 7), Wave(0, 8)}));
    EXPECT_EQ(ecg.GetChannel(1)->m_startOffset, 0);
    EXPECT_EQ(ecg.GetChannel(1)->m_samples.size(), 10u);
    // For a lead without a recorded sample the offset is the full frame count. The other leads
    // still load, so this is a warning and not an error.
    EXPECT_EQ(ecg.GetChannel(2)->m_startOffset, 10);
    EXPECT_TRUE(ecg.GetChannel(2)->m_samples.empty());
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Lead III holds no recorded sample"});
}

// A header without an ECG block behind it: every lead would open without a sample.
TEST_F(BeltraneReader, AFileWithoutSampleBytesIsAnError)
{
    // A declared count of 2500 changes nothing: the file length decides that there are no samples.
    for (const std::int32_t declared : {0, 2500}) {
        IshneFile file = MakeIshneFile({5, 6, 7}, 250, 0, Wave);
        file.header.ecgSampleCount = declared;
        EXPECT_EQ(LoadError(Write(ToBytes(file))), "The file holds no ECG samples") << declared;
    }
    // Samples that are all marked as not recorded leave nothing either.
    IshneFile unrecorded = MakeIshneFile({5, 6}, 250, 4, Wave);
    for (auto& sample : unrecorded.ecg)
        sample = -32768;
    // The text differs from the one above, so an empty ECG block can be told from a block of
    // unrecorded samples.
    EXPECT_EQ(LoadError(Write(ToBytes(unrecorded))), "The file holds no recorded sample");
}

TEST_F(BeltraneReader, LoadReportsProgressInTenths)
{
    std::vector<int> steps;
    auto document = m_manager.CreateDocument(Write(ToBytes(MakeIshneFile({6}, 100, 1000, Wave))),
                                             [&](int done, int total) {
                                                 // Making the document reports (1, 1) through the
                                                 // same callback. The filter on the total leaves just
                                                 // the steps of LoadECGs.
                                                 if (total == 10)
                                                     steps.push_back(done);
                                             });
    document->LoadECGs();
    // No tenth may be skipped or reported twice.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(BeltraneReader, StubReadsTheFileOnceOnFirstLoad)
{
    const std::string path = Write(ToBytes(MakeIshneFile({5, 6}, 100, 10, Wave)));
    // A stub may be made with the wrong count: 3 becomes 1 once the file has been read.
    for (int expected : {1, 3}) {
        auto stub = m_manager.CreateDocumentStub(path, expected);
        EXPECT_EQ(stub->m_formatName, "Beltrane");
        EXPECT_EQ(stub->m_expectedECGs, expected);
        EXPECT_TRUE(stub->empty());
        // No header has been read yet, so the ID is unset and the default comes back.
        EXPECT_EQ(TESSARK::Subject::GetId(stub->m_annotatedECG, "-"), "-");
        stub->LoadECGs();
        // The second call must not add the recording again.
        stub->LoadECGs();
        ASSERT_EQ(stub->size(), 1u) << "the file holds one recording";
        EXPECT_EQ(stub->m_expectedECGs, 1);
        EXPECT_EQ(stub->front()->size(), 2u);
        EXPECT_EQ(stub->front()->m_number, 1);
    }
    // With no ECG expected, LoadECGs has nothing to do, although the file holds one.
    auto none = m_manager.CreateDocumentStub(path, 0);
    none->LoadECGs();
    EXPECT_TRUE(none->empty());
}

TEST_F(BeltraneReader, IniFileCorrectsTheHeaderAfterBothReads)
{
    const std::string site = "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/"
                             "clinicalTrial/id/@extension";
    const std::string subject = "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/"
                                "trialSubject/id/@extension";
    // The fixed section sets the site to HOLTER-01, then the switch section copies the subject's
    // ID over it. SUBJ-7 below therefore also shows that the fixed section comes first.
    WriteFile(GetBeltraneIniPath(), "[FIXED-INPUT]\n" + site + "=HOLTER-01\n[SWITCH-INPUT]\n" + site + "=" + subject +
                                        "\n[SPECIAL-INPUT]\n" + subject + "=/never/applied\n");
    auto document = m_manager.CreateDocument(Write(ToBytes(MakeIshneFile({6}, 100, 10, Wave))), {});
    std::string value;
    document->m_annotatedECG.GetTag(site.c_str(), &value, nullptr);
    EXPECT_EQ(value, "SUBJ-7");
    // Overwrites the corrected value, so SUBJ-7 can come back only if LoadECGs applies the INI
    // file again.
    document->m_annotatedECG.SetTag(site.c_str(), "changed");
    document->LoadECGs();
    document->m_annotatedECG.GetTag(site.c_str(), &value, nullptr);
    EXPECT_EQ(value, "SUBJ-7");
    document->m_annotatedECG.GetTag(subject.c_str(), &value, nullptr);
    EXPECT_EQ(value, "SUBJ-7") << "the reader has no special section";
}

TEST_F(BeltraneReader, NamesInLatinOneBecomeUtf8)
{
    IshneFile file = MakeIshneFile({6}, 100, 2, Wave);
    // FC alone is not valid UTF-8, so it is read as Latin-1 and becomes C3 BC. The first name is
    // valid UTF-8 and must not be converted a second time.
    file.header.lastName = "M\xfcller";          // Latin-1
    file.header.firstName = "J\xc3\xb8rgen";      // already UTF-8
    auto document = m_manager.CreateDocument(Write(ToBytes(file)), {});
    EXPECT_EQ(TESSARK::Subject::GetLastName(document->m_annotatedECG, ""), "M\xc3\xbcller");
    EXPECT_EQ(TESSARK::Subject::GetFirstName(document->m_annotatedECG, ""), "J\xc3\xb8rgen");
}

// The real file cut to its first seconds: a wrong offset, frame or byte order breaks
// I + III = II somewhere.
TEST_F(BeltraneReader, RealHolterExcerptReadsWithEinthovensIdentity)
{
    const std::string path = Data(RealExcerptName);
    ASSERT_TRUE(m_manager.CanOpenFile(path));
    auto document = Load(path);
    CAnnotatedECG& header = document->m_annotatedECG;
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(header, "%FDA", 0, ""), "20000101070000.000");
    // 10000 samples at 1000 Hz last the 10 s between start and end.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(header, "%FDA", 0, ""), "20000101070010.000");
    EXPECT_EQ(TESSARK::Subject::GetId(header, ""), "ECG_P28.01");
    EXPECT_EQ(TESSARK::Subject::GetLastName(header, ""), "none");
    EXPECT_TRUE(Warnings().empty());

    const CECG& ecg = *document->front();
    const char* const labels[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    ASSERT_EQ(ecg.size(), 12u);
    for (unsigned k = 0; k < 12; ++k) {
        EXPECT_EQ(ecg.GetChannel(k)->m_lead.m_label, labels[k]);
        EXPECT_EQ(ecg.GetChannel(k)->m_sampleRate, 1000u);
        // 200 units per mV come from a stored resolution of 5000 nV.
        EXPECT_EQ(ecg.GetChannel(k)->m_resolution, 200);
        EXPECT_EQ(ecg.GetChannel(k)->m_samples.size(), 10000u);
    }
    const auto& i = ecg.GetChannel(0)->m_samples;
    const auto& ii = ecg.GetChannel(1)->m_samples;
    const auto& iii = ecg.GetChannel(2)->m_samples;
    std::size_t broken = 0;
    // Adds 1 for each frame where the identity fails. The shorts are added as int, so the sum
    // cannot overflow.
    for (std::size_t n = 0; n < i.size(); ++n)
        broken += i[n] + iii[n] != ii[n];
    EXPECT_EQ(broken, 0u);
}

// The fixtures in data/ are what the writer makes; regenerate them with
// build/.../ishnefixtures <data folder>.
TEST(BeltraneFixtures, AreWhatTheWriterWrites)
{
    // Compares with == inside EXPECT_TRUE, so a mismatch prints the fixture's name and not the
    // whole contents of both files.
    for (const IshneFixture& fixture : IshneFixtures())
        EXPECT_TRUE(ReadFile(Data(fixture.name)) == fixture.bytes) << fixture.name;
}
