/*
 * Runs the reader against containers made on the spot and compares what comes out with the options
 * and Sample values that went in. The fixture gives a test its private folder for settings and
 * containers; Load goes straight to a document, while Dump starts with recognition and turns
 * results, errors and warnings into one text. Recognition and document share an entry kept between
 * them and counted as held memory, so tests that look at this count depend on the order of calls.
 * Memory bounds are checked in child processes, and damaged input is made by patching or cutting
 * finished archives.
 */
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneCalipers.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"

#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFolder.h"
#include "core/CKeyWriter.h"
#include "core/HeldMemory.h"
#include "core/LogLevel.h"
#include "core/MemoryBudget.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/TestEnvironment.h"
#include "ecgmodel/CMedianECG.h"
#include "ecgmodel/RecognitionNotes.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>

using namespace ZEVO;
using namespace ZEVO::InputPlugins::Tests;
using namespace ZEVO::Kulvane;
using namespace ZEVO::Kulvane::Tests;

namespace {

// A private folder with the reader's INI file (the shipped password) and an empty registry.
class KulvaneFiles : public ::testing::Test
{
protected:
    // A recognition keeps its container's recording for the document made next, and the first
    // refusal noted on this thread stays until taken: each test starts with neither, whatever ran
    // before it in this process.
    KulvaneFiles()
    {
        Core::ReleaseHeldMemory();
        RecognitionNotes::ClearRefusals();
        // The reader takes Kulvane.ini from this folder, so it is set before a test makes its
        // first manager. The members are built before this body runs, which is why m_folder can be
        // used here although it is declared further down.
        SetKulvaneFolder(m_folder.Path());
        WriteIni("[CONTAINER]\nPASSWORD=vorzik\n");
    }
    ~KulvaneFiles() override
    {
        // This body runs before the members are destroyed, so the reader is turned away from the
        // folder while it still exists, and an entry kept from one of its containers does not
        // reach the next test.
        SetKulvaneFolder("");
        Core::ReleaseHeldMemory();
    }

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return. A second call replaces the whole text, which the password test uses to change
    // settings midway.
    void WriteIni(const std::string& text) { std::ofstream(m_folder.File("Kulvane.ini"), std::ios::binary) << text; }

    std::string Container(const std::string& name, const RecordingOptions& options = RecordingOptions(),
                          const std::string& password = Password)
    {
        const std::string path = m_folder.File(name);
        WriteArchive(path, {{"ecg.bin", RecordingBytes(options)}}, password);
        return path;
    }

    // Makes no call to CanOpenFile, so unless the test made one before, the document has to read
    // the container itself. The document is used after the manager that made it is gone.
    std::unique_ptr<CECGDocument> Load(const std::string& path)
    {
        CKulvaneECGManager manager;
        auto document = manager.CreateDocument(path, ProgressFunction());
        document->LoadECGs();
        return document;
    }

    // The dump through the reader (recognition, document, ECG), then the reader's warnings.
    std::string Dump(const std::string& path)
    {
        // Created before the manager, so that warnings from recognition, from making the document
        // and from loading are all caught.
        CPluginRecordCapture capture;
        std::ostringstream out;
        out << "FILE " << path << '\n';
        try {
            CKulvaneECGManager manager;
            const bool recognised = manager.CanOpenFile(path);
            auto document = manager.CreateDocument(path, ProgressFunction());
            document->LoadECGs();
            // Appears only when a document loads although recognition refused its file. When
            // reading throws, the ERROR line comes instead and the recognition result is not
            // shown.
            if (!recognised)
                out << "NOT RECOGNISED\n";
            Tools::DumpDocument(*document, out);
            for (const auto& ecg : *document)
                for (const auto& median : ecg->m_medians)
                    for (const auto& set : median->m_annotationSets)
                        for (auto it = set->begin(); it != set->end(); ++it)
                            out << "MEDIAN ANN " << (*it)->m_id.m_label << " LEAD " << (*it)->m_lead.m_label << " X "
                                << (*it)->x1 << ' ' << (*it)->x2 << " Y " << (*it)->y1 << ' ' << (*it)->y2
                                << " GROUP " << (*it)->m_group << '\n';
        } catch (const std::exception& e) {
            out << "ERROR " << e.what() << '\n';
        }
        // Warnings come after the dump or the error, whenever they were logged, so an expected
        // text has its ERROR line first and its WARNING lines last.
        for (const auto& warning : capture.Messages(Logging::WARNING))
            out << "WARNING " << warning << '\n';
        // The private folder's path becomes $DATA, so expected texts hold wherever that folder
        // lies.
        return WithFolderAsData(out.str(), m_folder.Path());
    }

    void ExpectGolden(const std::string& path)
    {
        // The expected dump is named after the container: a path ending in /bad_date.zevo is
        // compared with bad_date.zevo.dump in the test data. Renaming a container in a test
        // therefore means renaming its dump.
        ExpectGoldenDump(Dump(path), std::string(TEST_DATA_DIR) + "/" + path.substr(path.rfind('/') + 1) + ".dump");
    }

    // Must stay declared before m_config, which takes its path; members are destroyed in reverse,
    // so the environment is restored before the folder goes.
    Core::CTempFolder m_folder{"kulvane-test"};
    CScopedEnv m_config{"XDG_CONFIG_HOME", m_folder.Path()};
};

std::vector<std::shared_ptr<CECGAnnotation>> InOrder(const CECGAnnotationSet& set)
{
    // Copies the shared pointers in the set's own order, so that a test can reach an annotation by
    // index and the annotations live on with the vector.
    std::vector<std::shared_ptr<CECGAnnotation>> annotations;
    for (auto it = set.begin(); it != set.end(); ++it)
        annotations.push_back(*it);
    return annotations;
}

} // namespace

TEST_F(KulvaneFiles, RecognisesAContainerWhoseRecordingFillsItsEntryExactly)
{
    RecordingOptions plain;
    RecordingOptions exact;
    RecordingOptions oneBlock;
    oneBlock.blocks = {{2, "STUDY-1"}};
    std::string longer = RecordingBytes(oneBlock) + "x";
    RecordingOptions emptyCount;
    // Adds four zero bytes after the samples. A recording without text blocks has to end without a
    // count, so these bytes alone make the container a foreign one.
    emptyCount.blockCount = true;
    const std::string noBlocksButCount = RecordingBytes(emptyCount);

    const struct
    {
        const char* name;
        std::vector<Entry> entries;
        const char* password;
        bool recognised;
    } cases[] = {
        {"text blocks filling the rest", {{"ecg.bin", RecordingBytes(oneBlock)}}, Password, true},
        {"no block count", {{"ecg.bin", RecordingBytes(exact)}}, Password, true},
        {"a block count 0 and nothing after it", {{"ecg.bin", noBlocksButCount}}, Password, false},
        {"one byte more than the blocks", {{"ecg.bin", longer}}, Password, false},
        {"folders besides the one file", {{"data/", ""}, {"data/ecg.bin", RecordingBytes(plain)}, {"z/", ""}},
         Password, true},
        {"two files", {{"a.bin", RecordingBytes(plain)}, {"b.bin", RecordingBytes(plain)}}, Password, false},
        {"another password", {{"ecg.bin", RecordingBytes(plain)}}, "secret", false},
        {"no encryption", {{"ecg.bin", RecordingBytes(plain)}}, "", true},
    };
    CKulvaneECGManager manager;
    for (const auto& c : cases) {
        // The cases share one path, so an answer or an entry left over from the case before would
        // show. The refused count of 0, for instance, directly follows a container that was
        // recognised.
        const std::string path = m_folder.File("case.zevo");
        WriteArchive(path, c.entries, c.password);
        EXPECT_EQ(manager.CanOpenFile(path), c.recognised) << c.name;
    }
    std::ofstream(m_folder.File("text.zevo")) << "not a zip";
    // Text, a missing file and a folder all have to give a plain false; an exception from
    // recognition would fail the test.
    EXPECT_FALSE(manager.CanOpenFile(m_folder.File("text.zevo")));
    EXPECT_FALSE(manager.CanOpenFile(m_folder.File("missing.zevo")));
    EXPECT_FALSE(manager.CanOpenFile(m_folder.Path()));
}

TEST_F(KulvaneFiles, ReadsTheHeaderAndTextBlocksWhenTheDocumentIsMade)
{
    RecordingOptions options;
    // The types checked below are 1 visit, 2 study, 3 site, 4 date of birth, 6 age, 7 first name
    // and 8 last name. Type 99 must not disturb the others. The names are single-byte Latin-1 text
    // here and UTF-8 in the tree, and they win over the full name that the head carries by
    // default.
    options.blocks = {{1, "VISIT-2"}, {2, "STUDY-1"}, {3, "SITE-9"}, {4, "19640315"}, {5, "F"}, {6, "43"},
                      {7, "Ren\xE9"}, {8, "Dupont"}, {99, "ignored"}};
    CKulvaneECGDocument document(Container("header.zevo", options), ProgressFunction());
    auto& tree = document.m_annotatedECG;
    // The constructor fills the tree but loads no ECG: one is expected, yet the document stays
    // empty until LoadECGs, which this test leaves out.
    EXPECT_EQ(document.m_expectedECGs, 1u);
    EXPECT_TRUE(document.empty());
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(tree, "%Y%m%d%H%M%S", 0, ""), "20070305080409");
    // The end follows from the start and the rhythm's length: 5000 samples at 500 a second are 10
    // seconds, so 08:04:09 becomes 08:04:19.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(tree, "%Y%m%d%H%M%S", 0, ""), "20070305080419");
    EXPECT_EQ(TESSARK::Subject::GetId(tree, ""), "SUBJ-7");
    EXPECT_EQ(TESSARK::Study::GetId(tree, ""), "STUDY-1");
    EXPECT_EQ(TESSARK::Site::GetId(tree, ""), "SITE-9");
    EXPECT_EQ(TESSARK::Visit::GetCode(tree, ""), "VISIT-2");
    EXPECT_EQ(TESSARK::Subject::GetFirstName(tree, ""), "Ren\u00e9");
    EXPECT_EQ(TESSARK::Subject::GetLastName(tree, ""), "Dupont");
    EXPECT_EQ(TESSARK::Subject::GetAge(tree, ""), "43");
    EXPECT_EQ(TESSARK::Subject::GetDob(tree, "%Y-%m-%d", ""), "1964-03-15");
}

TEST_F(KulvaneFiles, RebuildsTheLimbLeadsOfEightChannels)
{
    RecordingOptions eight;
    eight.channels = 8;
    eight.blocks = {{0, "833.5"}, {9, "Sinus rhythm"}, {10, "Normal ECG"}};
    const auto document = Load(Container("eight.zevo", eight));
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->front();
    // The eight stored channels come first, in file order, and the four rebuilt leads are appended
    // after them. This differs from the usual twelve-lead order, so code that finds leads by index
    // has to know which of the two it deals with.
    const std::vector<std::string> order{"I", "II", "V1", "V2", "V3", "V4", "V5", "V6", "III", "aVR", "aVL", "aVF"};
    EXPECT_EQ(Labels(ecg), order);
    EXPECT_EQ(ecg.front()->m_samples.size(), 5000u);
    EXPECT_EQ(ecg.front()->m_resolution, 200u);
    // V4 is channel 5 of the file, counted from 0 after I, II, V1, V2 and V3; block 1 is the
    // rhythm and block 0 the median.
    EXPECT_EQ(Channel(ecg, "V4").m_samples[1234], Sample(1, 5, 1234));
    ExpectLimbLeadsFromIAndII(ecg);
    const CMedianECG& median = *ecg.GetMedian(0);
    EXPECT_EQ(Labels(median), order);
    EXPECT_EQ(median.front()->m_samples.size(), 600u);
    // The value comes from the text block of type 0, which is parsed as a number and lands on the
    // median, not on the rhythm.
    EXPECT_FLOAT_EQ(median.m_rrInterval, 833.5f);
    ExpectLimbLeadsFromIAndII(median);

    // The statements, in file order under one container.
    auto& set = *ecg.m_annotationSets.front();
    const auto containers = set.GetAnnotationsByMode(AnnotationMode::CONTAINER);
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0]->m_id.m_label, "Interpretations");
    // The type 9 text comes first and the type 10 text second; the latter carries the code of a
    // summary.
    const auto statements = set.GetChildren(containers[0].get());
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0]->m_text, "Sinus rhythm");
    EXPECT_EQ(statements[1]->m_id.m_code, AnnotationType::INTERPRETATION_SUMMARY);
}

// Leads many times longer than one piece of inflated data, whose ends fall inside pieces, and
// the calipers and text blocks after them, read whole and in place.
TEST_F(KulvaneFiles, ReadsLeadsLongerThanOnePieceOfInflatedDataWhole)
{
    RecordingOptions options;
    options.channels = 8;
    options.rate = 200;
    options.median = 301;
    // The odd count gives 300002 bytes a lead, so lead ends do not fall on round offsets. The
    // rhythm starts at 120 + 8 * 301 * 2 = 4936, and the eight leads take about 2.4 MB.
    options.rhythm = 150001;
    options.calipers = PositionRecord(0x40, 1000) + PositionRecord(0x40, 149000);
    options.blocks = {{9, "Sinus rhythm"}, {2, "STUDY-1"}};
    const std::string path = Container("long.zevo", options);
    CKulvaneECGManager manager;
    EXPECT_TRUE(manager.CanOpenFile(path));
    const auto document = Load(path);
    const CECG& ecg = *document->front();
    const std::vector<std::string> leads{"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    for (std::size_t c = 0; c < leads.size(); ++c) {
        const auto& samples = Channel(ecg, leads[c]).m_samples;
        ASSERT_EQ(samples.size(), 150001u) << leads[c];
        // Stops at the first wrong sample; otherwise a shift by one piece would report well over a
        // hundred thousand failures.
        for (std::int64_t k = 0; k < 150001; ++k)
            ASSERT_EQ(samples[k], Sample(1, static_cast<int>(c), k)) << leads[c] << " sample " << k;
    }
    ExpectLimbLeadsFromIAndII(ecg);
    EXPECT_EQ(Channel(*ecg.GetMedian(0), "V6").m_samples[300], Sample(0, 7, 300));
    EXPECT_EQ(TESSARK::Study::GetId(document->m_annotatedECG, ""), "STUDY-1");
    // The sum runs over all sets, so it does not matter how calipers and statements are spread
    // over them. The study block goes into the tree and adds no annotation.
    std::size_t annotations = 0;
    for (const auto& set : ecg.m_annotationSets)
        annotations += set->size();
    EXPECT_EQ(annotations, 4u) << "two caliper marks, the statements' container and the statement";
}

TEST_F(KulvaneFiles, TrimsMissingSamplesAtTheEndsOfEachChannel)
{
    RecordingOptions options;
    // Without a median the rhythm starts right behind the head, at byte 120, which the offsets
    // below count on.
    options.median = 0;
    options.rhythm = 10;
    std::string bytes = RecordingBytes(options);
    auto setSample = [&](int c, int k, std::uint16_t value) {
        // Channels lie one after the other, 10 samples of 2 bytes each: sample 9 of channel 0 is
        // at 120 + 18 = 138, and channel 1 starts at 140.
        const std::size_t at = 120 + 2 * (static_cast<std::size_t>(c) * 10 + k);
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    // 0x7FFF marks a missing sample. Samples 0 to 2 and 8 to 9 touch the ends and are trimmed,
    // which leaves 3 to 7, five samples with a start offset of 3. Sample 5 lies inside, so it
    // keeps its place at index 5 - 3 = 2 and takes the value -32768.
    for (int k : {0, 1, 2, 5, 8, 9})
        setSample(0, k, 0x7FFF);
    const std::string path = m_folder.File("missing.zevo");
    WriteArchive(path, {{"ecg.bin", bytes}});
    const auto document = Load(path);
    const CECG& ecg = *document->front();
    EXPECT_TRUE(ecg.m_medians.empty()) << "M = 0";
    const auto& first = *ecg.front();
    EXPECT_EQ(first.m_startOffset, 3);
    ASSERT_EQ(first.m_samples.size(), 5u);
    EXPECT_EQ(first.m_samples[2], -32768) << "a missing sample inside stays";
    EXPECT_EQ(first.m_samples[0], Sample(1, 0, 3));
    // Trimming works channel by channel: the second channel has no missing samples and keeps its
    // ten.
    EXPECT_EQ(ecg[1]->m_samples.size(), 10u);
}

TEST_F(KulvaneFiles, TurnsCaliperRecordsIntoAnnotations)
{
    // Bits: 0x80 no lead, 0x40 rhythm, 0x20 measurement records; the low four bits the lead.
    const unsigned char rhythmI = 0x60;
    const unsigned char rhythmII = 0x61;
    const unsigned char medianI = 0x20;
    RecordingOptions options;
    options.calipers = MeasurementRecord(rhythmI, 0, 100.0f) + MeasurementRecord(rhythmI, 0, 500.0f) + // RR
                       MeasurementRecord(rhythmI, 0, 1.0f) + MeasurementRecord(rhythmII, 0, 2.0f) +     // differ
                       MeasurementRecord(rhythmII, 13, 10.7f) + MeasurementRecord(rhythmII, 13, 20.2f) + // Ramp
                       MeasurementRecord(rhythmI, 1, NAN) + MeasurementRecord(rhythmI, 1, 4.0f) +        // not finite
                       MeasurementRecord(rhythmI, 2, 10.0f) + MeasurementRecord(rhythmI, 2, 9e9f);      // outside
    // Code 16 takes twelve records at a time instead of two. Group 0 holds the values 0 to 11 and
    // group 1 the values 10 to 21, all inside the 600 samples of the median.
    for (int group = 0; group < 2; ++group)
        for (int i = 0; i < 12; ++i)
            options.calipers += MeasurementRecord(medianI, 16, static_cast<float>(10 * group + i));
    const auto document = Load(Container("calipers.zevo", options));
    const CECG& ecg = *document->front();

    ASSERT_EQ(ecg.m_annotationSets.size(), 1u);
    const auto& rhythm = *ecg.m_annotationSets.front();
    std::vector<std::string> labels;
    for (auto it = rhythm.begin(); it != rhythm.end(); ++it)
        labels.push_back((*it)->m_id.m_label);
    // The order counts as well as the content: annotations follow their records, and the pairs
    // left out leave no gap.
    EXPECT_EQ(labels, (std::vector<std::string>{"RR", "Ramp"}));
    const CECGAnnotation& rr = **rhythm.begin();
    EXPECT_FLOAT_EQ(rr.x1, 100.0f);
    EXPECT_FLOAT_EQ(rr.x2, 500.0f);
    EXPECT_EQ(rr.m_lead.m_label, "I");
    const CECGAnnotation& ramp = *InOrder(rhythm)[1];
    // The file gives no height for a ramp; it is read from the lead's samples at the positions
    // with their fraction cut off. 10.7 means sample 10, where rounding would give 11, and 20.2
    // means sample 20.
    EXPECT_FLOAT_EQ(ramp.y1, Sample(1, 1, 10));
    EXPECT_FLOAT_EQ(ramp.y2, Sample(1, 1, 20));

    const CMedianECG& median = *ecg.GetMedian(0);
    ASSERT_EQ(median.m_annotationSets.size(), 1u);
    auto& beat = *median.m_annotationSets.front();
    const auto groups = beat.GetAnnotationsById(CAnnotationID(AnnotationType::QT_TANGENT));
    ASSERT_EQ(groups.size(), 2u);
    for (std::int32_t g = 0; g < 2; ++g) {
        // Each group of twelve values becomes one QT tangent with three children. The last child's
        // y2 is the twelfth value, 11 for the first group and 21 for the second, which shows that
        // the second group starts at its own first record. Group numbers start at 1.
        const auto children = beat.GetChildren(groups[g].get());
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0]->m_id.m_code, AnnotationType::TANGENT_BASELINE);
        EXPECT_EQ(children[2]->m_id.m_code, AnnotationType::TANGENT_Q_ONSET);
        EXPECT_FLOAT_EQ(children[2]->y2, static_cast<float>(10 * g + 11));
        for (const auto& child : children)
            EXPECT_EQ(child->m_group, g + 1);
    }
}

TEST_F(KulvaneFiles, ReadsPositionRecordsAndLeavesOutThoseWithoutTheirECG)
{
    RecordingOptions options;
    options.median = 0;
    // The first record has no lead. The second has 3 in its low four bits, which is aVR in the
    // order of twelve channels. The third lacks the rhythm bit and so points to a median that is
    // not there, and the fourth lies far beyond sample 4999.
    options.calipers = PositionRecord(0xC0, 250) + PositionRecord(0x63, 4000) + PositionRecord(0x20, 7) +
                       PositionRecord(0x40, 999999);
    CPluginRecordCapture capture;
    const auto document = Load(Container("positions.zevo", options));
    // Records are numbered from 1 in the warnings. A bad one costs only itself: the two good ones
    // are still read.
    EXPECT_EQ(capture.Messages(Logging::WARNING),
              (std::vector<std::string>{
                  "Caliper record 3 is left out: it belongs to median beats that the recording does not hold",
                  "Caliper record 4 is left out: its position 999999 lies outside the recording of 5000 samples"}));
    const CECG& ecg = *document->front();
    ASSERT_EQ(ecg.m_annotationSets.size(), 1u) << "no set for the median the ECG lacks";
    const auto& set = *ecg.m_annotationSets.front();
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ((*set.begin())->m_id.m_label, "Caliper");
    EXPECT_EQ((*set.begin())->m_lead.m_label, "Lead not present");
    EXPECT_FLOAT_EQ(InOrder(set)[1]->x1, 4000.0f);
    EXPECT_EQ(InOrder(set)[1]->m_lead.m_label, "aVR");
    // Code 15 is translated through the reader's mapping, while 40 comes back as the same number.
    EXPECT_EQ(KulvaneMeasurementToAnnotationType(15), AnnotationType::P_AMP);
    EXPECT_EQ(KulvaneMeasurementToAnnotationType(40), static_cast<AnnotationType::ANNOTATION_TYPE>(40));
}

// Containers that cannot be read: an error line each, never an empty document.
TEST_F(KulvaneFiles, GoldenDumpsOfContainers)
{
    RecordingOptions eight;
    eight.channels = 8;
    eight.median = 50;
    eight.rhythm = 100;
    eight.blocks = {{0, "1000"}, {2, "STUDY-1"}, {9, "Sinus rhythm"}};
    // The rhythm pair spans samples 10 to 40 of 100 on lead I, the median pair 5 to 30 of 50 on
    // lead II, so neither is left out for its position.
    eight.calipers = MeasurementRecord(0x60, 3, 10.0f) + MeasurementRecord(0x60, 3, 40.0f) +
                     MeasurementRecord(0x21, 11, 5.0f) + MeasurementRecord(0x21, 11, 30.0f);
    ExpectGolden(Container("eight_channels_calipers.zevo", eight));
    RecordingOptions twelve;
    twelve.median = 0;
    twelve.rhythm = 250;
    ExpectGolden(Container("twelve_channels_no_median.zevo", twelve));

    ExpectGolden(Container("bad_wrong_password.zevo", RecordingOptions(), "secret"));
    RecordingOptions ten;
    ten.channels = 10;
    ExpectGolden(Container("bad_ten_channels.zevo", ten));
    RecordingOptions negative;
    // The head carries -5 and no rhythm samples follow, so the sign has to be noticed before the
    // count is used as a size.
    negative.rhythm = -5;
    ExpectGolden(Container("bad_negative_count.zevo", negative));
    RecordingOptions zeroRate;
    zeroRate.rate = 0;
    ExpectGolden(Container("bad_sample_rate_zero.zevo", zeroRate));
    RecordingOptions badDate;
    badDate.month = 13;
    ExpectGolden(Container("bad_date.zevo", badDate));

    // The head announces more samples than the recording holds.
    std::string forged = RecordingBytes(RecordingOptions());
    // Bytes 112 to 115 hold the rhythm count, low byte first. FF FF FF 0F reads as 268435455
    // samples per channel, against the 5000 that are there; the archive is made afterwards, so its
    // own sizes and checksum are right.
    forged[112] = static_cast<char>(0xFF);
    forged[113] = static_cast<char>(0xFF);
    forged[114] = static_cast<char>(0xFF);
    forged[115] = static_cast<char>(0x0F);
    WriteArchive(m_folder.File("bad_forged_count.zevo"), {{"ecg.bin", forged}});
    ExpectGolden(m_folder.File("bad_forged_count.zevo"));

    WriteArchive(m_folder.File("bad_two_files.zevo"), {{"a.bin", "x"}, {"b.bin", "y"}});
    ExpectGolden(m_folder.File("bad_two_files.zevo"));

    const std::string good = ReadText(Container("good.zevo"));
    // A zip archive has its directory and end record at the end, so the first half alone has lost
    // both.
    std::ofstream(m_folder.File("bad_truncated.zevo"), std::ios::binary) << good.substr(0, good.size() / 2);
    ExpectGolden(m_folder.File("bad_truncated.zevo"));
}

TEST_F(KulvaneFiles, RefusesARecordingThatClaimsMoreThanTheReaderTakes)
{
    // A zip bomb's claim: both size fields of the archive say 3 GiB.
    std::string archive = ReadText(Container("bomb.zevo"));
    // The uncompressed size stands 22 bytes into a local file header and 24 bytes into a central
    // directory header. Both are patched, so the two copies agree with each other.
    const std::pair<const char*, std::size_t> headers[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
    for (const auto& [signature, field] : headers) {
        const auto at = archive.find(signature);
        ASSERT_NE(at, std::string::npos);
        // The length 4 is given because the text starts with zero bytes, at which a plain literal
        // would end. Low byte first, it reads as 0xC0000000, or 3221225472.
        archive.replace(at + field, 4, std::string("\x00\x00\x00\xC0", 4));
    }
    std::ofstream(m_folder.File("bomb.zevo"), std::ios::binary | std::ios::trunc) << archive;
    EXPECT_EQ(Dump(m_folder.File("bomb.zevo")),
              "FILE $DATA/bomb.zevo\nERROR The container's recording claims 3221225472 bytes, more than the reader "
              "takes\nWARNING The container's recording claims 3221225472 bytes, more than the reader takes\n");
}

// The archive's size fields are checked against the recording's head and never allocated up
// front; the inflated data grows as it arrives. Each read runs in a child that may take 128 MB
// more, and ends with the reader's error.
TEST_F(KulvaneFiles, SizeFieldsAndInflatedDataStayWithinWhatTheHeadAllows)
{
    // Overwrites the size in both headers but leaves checksum and compressed data alone, so only
    // the claim changes. It finds the first header of either kind, which is enough for archives of
    // one entry.
    const auto forgeSizes = [&](const std::string& path, std::uint32_t size) {
        std::string archive = ReadText(path);
        for (const auto& [signature, field] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}}) {
            const auto at = archive.find(signature);
            ASSERT_NE(at, std::string::npos);
            for (int k = 0; k < 4; ++k)
                archive[at + field + k] = static_cast<char>(size >> (8 * k));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << archive;
    };
    RecordingOptions small;
    small.median = 10;
    small.rhythm = 20;
    const std::string recording = RecordingBytes(small);
    // A valid CRC and a forged size of almost 2 GiB.
    const std::string forged = Container("forged.zevo", small);
    // The recording really has 120 + 12 * 30 * 2 = 840 bytes, and the head says so; 0x7FFFFFF0 is
    // 2147483632. The refusal must come from comparing the two, not from a failed allocation.
    forgeSizes(forged, 0x7FFFFFF0u);
    // The head's recording followed by 32 MiB of zeros, with true and with forged sizes.
    const std::string bomb = m_folder.File("bomb.zevo");
    const std::string hidden = m_folder.File("hidden.zevo");
    {
        const std::string inflated = recording + std::string(std::size_t{32} << 20, '\0');
        WriteArchive(bomb, {{"ecg.bin", inflated}});
        WriteArchive(hidden, {{"ecg.bin", inflated}});
    }
    // Here the claim matches the head, so the comparison passes and only the inflated data itself
    // can give the excess away. This is why the expected error differs from that of the other two
    // archives.
    forgeSizes(hidden, static_cast<std::uint32_t>(recording.size()));

    // The dump is made in the child and its text handed back, so a read that takes too much memory
    // shows as a wrong text here.
    const auto limited = [&](const std::string& path) {
        return ZEVO::Testing::RunUnderMemoryLimit(128 << 20, [&] { return Dump(path); });
    };
    const auto refused = [](const std::string& name, const std::string& error) {
        // The same reason has to appear twice, thrown as the error and logged once as a warning.
        return "FILE $DATA/" + name + "\nERROR " + error + "\nWARNING " + error + "\n";
    };
    EXPECT_EQ(limited(forged),
              refused("forged.zevo", "The container's recording claims 2147483632 bytes, more than its head allows"));
    EXPECT_EQ(limited(bomb), refused("bomb.zevo", "The container's recording claims " +
                                                      std::to_string(recording.size() + (32 << 20)) +
                                                      " bytes, more than its head allows"));
    EXPECT_EQ(limited(hidden), refused("hidden.zevo", "Cannot read the recording of the container '$DATA/hidden.zevo': "
                                                      "wrong password or damaged entry"));
}

// A small file whose head announces more samples than the process can be given is refused before
// anything is inflated, with what it needs; the four limb leads rebuilt from eight channels count.
// Each read runs in a child that may take 96 MB more (a budget of 96 MB where the address space
// cannot be bounded); the budget stands for the pool's limit.
TEST_F(KulvaneFiles, RecordingsAreReadOnlyWhenTheirSamplesFitTheMemoryAvailable)
{
    struct Case {
        const char* name;
        int channels;
        std::int32_t rhythm;      // zeros: the archive is a few hundred kB at most
        std::uint64_t budget;     // bytes, 0 for none
        std::string expected;     // "" when the recording opens
    };
    // For eight channels the need is 6 Mi samples * 8 * 2 bytes = 96 MB, plus 4 rebuilt leads * 6
    // Mi * 2 = 48 MB. That is 144 MB for the samples alone, and the 120 bytes of head come on top,
    // so the figure in whole megabytes is 145. The last two cases are the same recording: 16 + 8
    // MB fits the child's room but not a budget of 16 MB.
    const Case cases[] = {
        {"bomb_8ch.zevo", 8, 6 << 20, 0, "needs 145 MB"},  // 96 MB inflated + 48 MB rebuilt
        {"bomb_12ch.zevo", 12, 4 << 20, 0, "needs 97 MB"}, // 96 MB inflated
        {"fits_8ch.zevo", 8, 1 << 20, 0, ""},              // 16 MB + 8 MB
        {"fits_8ch_over_budget.zevo", 8, 1 << 20, 16 << 20, "needs 25 MB, 16 MB available"},
    };
    for (const Case& c : cases) {
        RecordingOptions head;
        head.channels = c.channels;
        head.median = 0;
        // RecordingBytes writes just the head for a count of 0. The real count is patched in below
        // and zeros are appended, which spares computing millions of samples and compresses to
        // very little.
        head.rhythm = 0;
        std::string recording = RecordingBytes(head);
        for (int k = 0; k < 4; ++k)
            recording[112 + k] = static_cast<char>(static_cast<std::uint32_t>(c.rhythm) >> (8 * k));
        // The zeros have the exact length that the patched count announces. A shorter recording
        // would be refused for its length and not for the memory it needs.
        recording.append(2 * static_cast<std::size_t>(c.channels) * static_cast<std::size_t>(c.rhythm), '\0');
        const std::string path = m_folder.File(c.name);
        WriteArchive(path, {{"ecg.bin", recording}});
        recording = {};
        constexpr std::uint64_t room = 96 << 20;
        const std::string result = ZEVO::Testing::RunUnderMemoryLimit(room, [&] {
            // A budget of 0 means none, which is right where the child's address space is bounded.
            // Elsewhere the same 96 MB are set as the budget, so the cases without one of their
            // own still meet a limit.
            Core::SetMemoryBudget(c.budget != 0 || ZEVO::Testing::AddressSpaceCanBeLimited ? c.budget : room);
            try {
                CKulvaneECGManager manager;
                // Recognition comes first, as in normal use, so the refusal is expected as a note
                // and not as an exception. It is taken inside the child, because notes made there
                // do not exist in the parent.
                if (!manager.CanOpenFile(path))
                    return RecognitionNotes::TakeRefusal(path).value_or("not recognised");
                return std::to_string(Load(path)->front()->size()) + " leads";
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        if (c.expected.empty()) {
            EXPECT_EQ(result, "12 leads") << c.name;
        } else {
            // Only the start is compared, since the amount available depends on the process,
            // except in the case with its own budget; the check after it makes sure that some
            // amount is named.
            const std::string prefix = "The recording of the container '" + path + "' " + c.expected;
            EXPECT_EQ(result.substr(0, prefix.size()), prefix) << c.name;
            EXPECT_NE(result.find(" MB available"), std::string::npos) << result;
        }
    }
}

// Recognition keeps the inflated entry for the document made next; while kept it counts as held
// memory, and once released the document reads the container again.
TEST_F(KulvaneFiles, TheEntryKeptFromARecognitionIsCountedAndCanBeReleased)
{
    const std::string path = Container("kept.zevo");
    // The count is that of the inflated recording, 120 + 12 * (600 + 5000) * 2 = 134520 bytes, not
    // that of the smaller archive.
    const std::uint64_t size = RecordingBytes(RecordingOptions()).size();
    CKulvaneECGManager manager;
    ASSERT_TRUE(manager.CanOpenFile(path));
    EXPECT_EQ(Core::GetHeldMemory(), size);
    Core::ReleaseHeldMemory();
    EXPECT_EQ(Core::GetHeldMemory(), 0u);
    // A null result means that nothing is kept for this path and password, so a reader has to open
    // the container anew.
    EXPECT_EQ(TakeEntry(path, Password), nullptr);

    ASSERT_TRUE(manager.CanOpenFile(path));
    auto document = manager.CreateDocument(path, ProgressFunction());
    // Kept again for the ECG, which takes it.
    EXPECT_EQ(Core::GetHeldMemory(), size);
    // Loading takes the entry out for good, so the held count has to fall back to 0 and not stay
    // until the next release.
    document->LoadECGs();
    EXPECT_EQ(Core::GetHeldMemory(), 0u);
    EXPECT_EQ(document->front()->size(), 12u);
}

namespace {

// Names a hold of the test's own; it sorts before the reader's in the record of holds, so its
// release runs first when all are released together.
const char g_earlyOwner = 1;

} // namespace

// A release that was already under way when another container's entry was kept leaves that entry
// be: what is kept is what the record of held memory counts, and the document made next takes it.
TEST_F(KulvaneFiles, AReleaseUnderWayLeavesAnEntryKeptMeanwhile)
{
    const std::string first = Container("first.zevo");
    RecordingOptions longer;
    // A longer rhythm gives the second recording another size, 182520 bytes against 134520, so the
    // count below tells which entry is kept.
    longer.rhythm = 7000;
    const std::string second = Container("second.zevo", longer);
    const std::uint64_t secondSize = RecordingBytes(longer).size();

    CKulvaneECGManager manager;
    ASSERT_TRUE(manager.CanOpenFile(first));
    ASSERT_GT(Core::GetHeldMemory(), 0u);
    // While every hold is being released, the recognition of the second container keeps its entry.
    Core::HoldMemory(&g_earlyOwner, 1, [&] { ASSERT_TRUE(manager.CanOpenFile(second)); });
    // The test's own release runs first and recognises the second container, which replaces the
    // entry of the first. The reader's release, meant for the first entry, comes after that and
    // has to notice that the kept entry is no longer its own.
    Core::ReleaseHeldMemory();

    EXPECT_EQ(Core::GetHeldMemory(), secondSize);
    // Taking the entry checks the other half: the count could be right while the data was gone.
    // Afterwards nothing may be counted any more.
    const auto entry = TakeEntry(second, Password);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, secondSize);
    EXPECT_EQ(Core::GetHeldMemory(), 0u);
}

// Reasons of a zip archive of one entry reach the one who asked; a file that is no container, or
// holds several files, is simply not this reader's.
TEST_F(KulvaneFiles, RefusalsOfAContainerLeaveTheirReason)
{
    RecognitionNotes::ClearRefusals();
    const std::string other = Container("other.zevo", RecordingOptions(), "other");
    RecordingOptions cut;
    cut.rhythm = 100;
    std::string shorter = RecordingBytes(cut);
    // The recording is shortened before it is packed, so the archive is intact and only the
    // samples fall 10 bytes short of what the head announces.
    shorter.resize(shorter.size() - 10);
    WriteArchive(m_folder.File("short.zevo"), {{"ecg.bin", shorter}});
    WriteArchive(m_folder.File("two.zevo"), {{"a.bin", "x"}, {"b.bin", "y"}});
    std::ofstream(m_folder.File("text.zevo"), std::ios::binary) << "not a zip archive";

    const std::pair<std::string, std::string> cases[] = {
        {other, "Cannot open the recording of the container '" + other + "': wrong password or damaged entry"},
        {m_folder.File("short.zevo"), "The container's recording is shorter than its head announces"},
        {m_folder.File("two.zevo"), ""},
        {m_folder.File("text.zevo"), ""},
    };
    CPluginRecordCapture capture;
    CKulvaneECGManager manager;
    for (const auto& [path, reason] : cases) {
        EXPECT_FALSE(manager.CanOpenFile(path)) << path;
        // No note counts as an empty reason, which is what the archive of two files and the plain
        // text must give. Taking the note also removes it, so one case cannot answer for the next.
        EXPECT_EQ(RecognitionNotes::TakeRefusal(path).value_or(""), reason) << path;
    }
}

TEST_F(KulvaneFiles, ARecordingWithoutSamplesIsAnError)
{
    RecordingOptions empty;
    empty.median = 0;
    empty.rhythm = 0;
    // The text has no WARNING line: this error is thrown without a warning in the log.
    EXPECT_EQ(Dump(Container("empty.zevo", empty)),
              "FILE $DATA/empty.zevo\nERROR The container's recording holds no samples\n");
}

TEST_F(KulvaneFiles, TakesThePasswordFromTheSettingsOnly)
{
    const std::string path = Container("password.zevo", RecordingOptions(), "other");
    WriteIni("[CONTAINER]\n");
    // One manager serves the whole test, so its answers can only change if the settings are read
    // again at each call and not once when it is made.
    CKulvaneECGManager manager;
    CPluginRecordCapture capture;
    // Without a password recognition just says no, while making the document explains which
    // setting is absent.
    EXPECT_FALSE(manager.CanOpenFile(path));
    EXPECT_EQ(ErrorOf([&] { manager.CreateDocument(path, ProgressFunction()); }),
              "Cannot read the container '" + path + "': no container password is set (CONTAINER PASSWORD in Kulvane.ini)");
    WriteIni("[CONTAINER]\nPASSWORD=vorzik\n");
    EXPECT_FALSE(manager.CanOpenFile(path));
    // A registry value takes the place of the INI file's.
    Core::CKeyWriter(Core::HKEY_CURRENT_USER, "Software\\Zevo\\Kulvane").SetValue("PASSWORD", Core::REG_SZ, "other");
    EXPECT_TRUE(manager.CanOpenFile(path));
    EXPECT_EQ(Load(path)->front()->size(), 12u);
    // Holds for records of every level. Messages carry the container's path, so neither its name
    // nor the folder's may contain one of the two words.
    for (const auto& record : capture.Records()) {
        EXPECT_EQ(record.message.find("vorzik"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("other"), std::string::npos) << record.message;
    }
}

TEST_F(KulvaneFiles, StubsLoadOnceAndAnUnreadableContainerIsAnError)
{
    const std::string path = Container("stub.zevo");
    CKulvaneECGDocument stub(path, 1);
    ReaderTests::ExpectStubLoadsOnce(stub, 1, 12);
    // A stub made for 0 ECGs loads nothing and raises no error, although its container is
    // readable.
    CKulvaneECGDocument never(path, 0);
    never.LoadECGs();
    EXPECT_TRUE(never.empty());

    // A stub is of the file as it is when the stub is made.
    WriteArchive(path, {{"ecg.bin", RecordingBytes(RecordingOptions())}}, "changed");
    // Making the stub does not throw, though its password no longer fits; the failure shows only
    // in LoadECGs and leaves the document empty.
    CKulvaneECGDocument later(path, 1);
    EXPECT_EQ(ErrorOf([&] { later.LoadECGs(); }),
              "Cannot open the recording of the container '" + path + "': wrong password or damaged entry");
    EXPECT_TRUE(later.empty());
}

// Every cut of a good container is refused or read without a crash (run under ASan).
TEST_F(KulvaneFiles, EveryPrefixOfAGoodContainerFailsCleanly)
{
    // The recording is kept small because the loop below writes and reads the file once for each
    // of its bytes.
    RecordingOptions small;
    small.channels = 8;
    small.median = 4;
    small.rhythm = 12;
    small.calipers = PositionRecord(0x40, 3);
    small.blocks = {{9, "Sinus"}};
    const std::string good = ReadText(Container("small.zevo", small));
    CPluginRecordCapture capture;
    CKulvaneECGManager manager;
    const std::string path = m_folder.File("cut.zevo");
    // Runs from the empty file to one byte short of the whole; the complete container is left out,
    // as it would be read. Even the last cut damages the end record, so no length may be
    // recognised.
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good.substr(0, length);
        EXPECT_FALSE(manager.CanOpenFile(path)) << length;
        // The error may come from either step, since both run inside the call. Only the text for
        // no exception at all is ruled out, not a particular reason.
        EXPECT_NE(ErrorOf([&] {
                      auto document = manager.CreateDocument(path, ProgressFunction());
                      document->LoadECGs();
                  }),
                  "no error")
            << length;
    }
}

// The look at a file's end refuses only what the archive reader refuses, with its text: every file
// the project's tests and samples hold (each reader's real and made files, all formats), and
// archives whose end record lies as far from the end or as far into the file as it may.
TEST_F(KulvaneFiles, TheEndOfAFileRefusesOnlyWhatTheArchiveReaderRefuses)
{
    // Gives the text only for the refusal of a file that is no container. Other failures, such as
    // a wrong password, count as no refusal, because the look at the end does not judge them.
    const auto refusal = [](const std::function<void()>& look) -> std::optional<std::string> {
        try {
            look();
        } catch (const CNotAContainer& e) {
            return std::string(e.what());
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    const auto expectSameRefusal = [&](const std::string& path) {
        SCOPED_TRACE(path);
        const std::optional<std::string> byEnd = NotAnArchive(path);
        // The check goes one way. When the look at the end refuses, the archive reader must refuse
        // with the same text; when it lets a file pass, the archive reader may still turn it down.
        if (byEnd) {
            EXPECT_EQ(refusal([&] { ExtractEntry(path, Password); }), byEnd);
        }
        return byEnd.has_value();
    };
    int refusedByEnd = 0, looked = 0;
    const std::filesystem::path source = SOURCE_DIR;
    for (auto it = std::filesystem::recursive_directory_iterator(source);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Build trees and hidden folders are not entered; the iterator would otherwise go into
        // them at the next step.
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const bool testData = it->path().string().find("/tests/data/") != std::string::npos;
        if (!it->is_regular_file() || !(testData || it->path().parent_path() == source / "samples"))
            continue;
        ++looked;
        refusedByEnd += expectSameRefusal(it->path().string()) ? 1 : 0;
    }
    // Guards against a walk that finds few files or none, in which case the comparisons above
    // would pass without having tested anything.
    EXPECT_GT(looked, 200);
    EXPECT_GT(refusedByEnd, 150) << "files of other formats are refused by their end";

    // A container after 100 KB of other bytes (its end is an archive's, its offsets are not: the
    // archive reader refuses it), one whose comment is as long as a comment may be, one of no
    // bytes, and a text that ends in the end record's signature.
    const std::string good = Container("good.zevo");
    std::ifstream in(good, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(m_folder.File("prefixed.zevo"), std::ios::binary) << std::string(100 * 1024, 'x') << archive;
    const std::string commented = Container("commented.zevo");
    int error = 0;
    zip_t* zip = zip_open(commented.c_str(), 0, &error);
    ASSERT_NE(zip, nullptr);
    // 65535 is the most that the comment's 16-bit length field can say. The end record of 22 bytes
    // then starts 65557 bytes before the end of the file, the farthest back that a search has to
    // go.
    const std::string comment(65535, 'c');
    ASSERT_EQ(zip_set_archive_comment(zip, comment.data(), static_cast<zip_uint16_t>(comment.size())), 0);
    ASSERT_EQ(zip_close(zip), 0);
    std::ofstream(m_folder.File("empty.zevo"), std::ios::binary).flush();
    // The signature is there but the rest of the record is not. The look at the end lets this pass
    // and leaves the refusal to the archive reader, hence false in both columns.
    std::ofstream(m_folder.File("signature.zevo"), std::ios::binary) << "text PK\x05\x06";
    const struct {
        std::string path;
        bool refusedByEnd;
        bool recognised;
    } cases[] = {
        {good, false, true},
        {commented, false, true},
        {m_folder.File("prefixed.zevo"), false, false},
        {m_folder.File("empty.zevo"), true, false},
        {m_folder.File("signature.zevo"), false, false},
    };
    CKulvaneECGManager manager;
    for (const auto& c : cases) {
        EXPECT_EQ(expectSameRefusal(c.path), c.refusedByEnd) << c.path;
        EXPECT_EQ(manager.CanOpenFile(c.path), c.recognised) << c.path;
        // Drops the entry that a successful recognition kept, so the next case starts with nothing
        // held.
        Core::ReleaseHeldMemory();
    }
}
