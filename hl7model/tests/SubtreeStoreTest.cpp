#include "hl7model/CTagSubtreeStore.h"

#include "core/LargeMemory.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagSaxHandler.h"
#include "hl7model/CTagElement.h"
#include "hl7model/CTessark_IO.h"
#include "hl7model/SeriesElements.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "TessarkIoTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace TessarkIoTest;

namespace {

// Defers what the HL7 reader defers: the top-level annotations of every annotation set.
class AnnotationComponentStore final : public CTagSubtreeStore
{
public:
    bool Defers(const CTag& parent, std::string_view name) const override
    {
        return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
    }
};

// Appends the index-th subtree recorded below parent to parent, as the reader appends a child it
// enters.
void Build(const CTagSubtreeStore& store, CTag& parent, std::size_t index)
{
    CTagSaxHandler builder;
    builder.AttachParent(&parent);
    store.Replay(parent, index, builder);
}

struct ReadOutcome
{
    bool ok = false;
    std::string error;
    std::string xml;
    std::size_t deferred = 0;
};

// The file read in full as the tree's own XML; with a store, the deferred subtrees are first built
// back into their sets, one at a time and in file order.
ReadOutcome ReadBack(const std::string& file, CTagSubtreeStore* store)
{
    CAnnotatedECG document;
    CTessark_IO io(&document);
    io.SetSubtreeStore(store);
    ReadOutcome outcome;
    outcome.ok = io.ReadXML(file.c_str());
    outcome.error = io.GetLastError();
    if (!outcome.ok)
        return outcome;
    if (store) {
        for (CFdaAnnotationSet* set : AnnotationSetsOf(document)) {
            EXPECT_EQ(set->component.GetCount(), 0u) << "a deferred annotation was built during the read";
            const std::size_t count = store->Count(*set);
            for (std::size_t i = 0; i < count; ++i)
                Build(*store, *set, i);
            outcome.deferred += count;
            store->Release(*set);
            EXPECT_EQ(store->Count(*set), 0u);
        }
    }
    outcome.xml = CTagElement(&document).XML();
    return outcome;
}

void ExpectSameTree(const std::string& file, CTagSubtreeStore& store, bool expectDeferred = true)
{
    const ReadOutcome full = ReadBack(file, nullptr);
    const ReadOutcome deferred = ReadBack(file, &store);
    ASSERT_EQ(deferred.ok, full.ok) << file << ": " << deferred.error;
    EXPECT_EQ(deferred.error, full.error) << file;
    EXPECT_EQ(deferred.xml, full.xml) << file;
    if (full.ok && expectDeferred) {
        EXPECT_GT(deferred.deferred, 0u) << file;
    }
}

std::string NestedComponents(int levels)
{
    std::string open;
    std::string close;
    for (int i = 0; i < levels; ++i) {
        open += "<component><annotation><code code=\"N" + std::to_string(i) + "\"/>";
        close = "</annotation></component>" + close;
    }
    return open + close;
}

} // namespace

// The files the project's tests read, with annotations at the top level, nested, in derived series,
// malformed ones included: building each deferred annotation gives the tree the full read gives.
TEST(CTagSubtreeStore, DeferredAnnotationsBuildTheTreeOfTheFullRead)
{
    const std::vector<std::string> files = {
        SharedData("hl7-example-aecg.xml"),
        Data("full_aecg.xml"),
        Data("full_annotated_ecg.xml"),
        std::string(HARNEL_TEST_DATA_DIR) + "/annotations_realistic.xml",
        std::string(HARNEL_TEST_DATA_DIR) + "/annotation_boundaries.xml",
        std::string(HARNEL_TEST_DATA_DIR) + "/annotation_malformed.xml",
        std::string(HARNEL_TEST_DATA_DIR) + "/median_with_heart_rate.xml",
        std::string(HARNEL_TEST_DATA_DIR) + "/reviewed_two_leads.xml",
        std::string(HARNEL_TEST_DATA_DIR) + "/bad_heart_rate_zero.xml",
    };
    for (const std::string& file : files) {
        AnnotationComponentStore store;
        ExpectSameTree(file, store);
    }
}

// The synthesizer's recordings: a wave annotation for every beat and a representative beat with its
// own measurements.
TEST(CTagSubtreeStore, DeferredSynthesizedAnnotationsBuildTheTreeOfTheFullRead)
{
    struct Case
    {
        int leads;
        double seconds;
        bool median;
    };
    for (const Case& c : {Case{12, 10.0, true}, Case{1, 60.0, false}, Case{12, 30.0, true}}) {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = c.leads;
        options.seconds = c.seconds;
        options.median = c.median;
        std::ostringstream xml;
        ZEVO::Tools::WriteSyntheticAecg(options, xml);
        const auto file = WriteScratchFile("synthesized.xml", xml.str());
        AnnotationComponentStore store;
        ExpectSameTree(file->str(), store);
    }
}

// Files made to trip the recording: what lies between and inside the annotations, names and
// values as the parser reports them, and nesting down to the depth limit.
TEST(CTagSubtreeStore, DeferredEdgeCasesBuildTheTreeOfTheFullRead)
{
    std::string astral;
    for (int i = 0; i < 40000; ++i)
        astral += "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair in the parser's text
    struct Case
    {
        const char* name;
        std::string xml;
        bool deferred;
    };
    const std::vector<Case> cases = {
        {"text_between_components", DocumentWithAnnotationSet(std::string("\n  loose text ") + WaveAnnotationXml + " more &amp; text " + WaveAnnotationXml + "tail"), true},
        {"comments_and_pis", DocumentWithAnnotationSet(std::string("<!-- before -->") + WaveAnnotationXml + "<?pi between?>" +
                                               "<component><!-- inside --><annotation><?pi inside?><code code=\"A\"/>"
                                               "<text>a<!-- c -->b<?p q?>c</text></annotation></component>"), true},
        {"unknown_elements", DocumentWithAnnotationSet("<component><unknown><annotation><code code=\"U\"/></annotation>"
                                               "<component/></unknown><annotation><code code=\"K\"/><mystery a=\"1\">"
                                               "text<deeper/></mystery></annotation><unknownAfter/></component>"
                                               "<unknownInSet><component><annotation><code code=\"S\"/></annotation>"
                                               "</component></unknownInSet>"), true},
        {"prefixed_type", DocumentWithAnnotationSet("<component><annotation><code code=\"P\"/><value xsi:type=\"hl7:PQ\" "
                                            "value=\"412\" unit=\"ms\"/></annotation></component>",
                                            " xmlns:hl7=\"urn:hl7-org:v3\""), true},
        {"type_by_qname_only",
         "<?xml version=\"1.0\"?>\n<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"urn:not-the-schema-instance\">"
         "<component><series><subjectOf><annotationSet><component><annotation><code code=\"Q\"/>"
         "<value xsi:type=\"ST\">typed by its written name</value></annotation></component>"
         "<component><annotation><value xmlns:s=\"http://www.w3.org/2001/XMLSchema-instance\" s:type=\"PQ\" "
         "value=\"1\"/></annotation></component>"
         "</annotationSet></subjectOf></series></component></AnnotatedECG>\n", true},
        {"non_ascii", DocumentWithAnnotationSet("<component><annotation><code code=\"Größe\" displayName=\"\xE5\xBF\x83\xE9\x9B\xBB "
                                        "&#x1D11E; &#233;\"/><value xsi:type=\"ST\">Herzfrequenz &#x1D11E;&#x2764; "
                                        "\xE2\x9D\xA4 &lt;&gt;</value><\xC3\xBC\x62\x65rsicht \xC3\xA4=\"\xC3\xB6\">x"
                                        "</\xC3\xBC\x62\x65rsicht></annotation></component>"), true},
        {"cdata", DocumentWithAnnotationSet("<component><annotation><code code=\"C\"/><value xsi:type=\"ST\"> <![CDATA[a <b> "
                                    "&amp; ]]> after <![CDATA[]]>end </value><text><![CDATA[  ]]></text></annotation>"
                                    "</component>"), true},
        {"split_surrogates", DocumentWithAnnotationSet("<component><annotation><code code=\"L\"/><value xsi:type=\"ST\">x" +
                                               astral + "</value></annotation></component>"), true},
        {"empty_components", DocumentWithAnnotationSet("<component/><component></component><component> </component>"), true},
        {"nested_near_limit", DocumentWithAnnotationSet(NestedComponents(496)), true},
        {"nested_past_limit", DocumentWithAnnotationSet(NestedComponents(500)), false},
        {"unclosed_component", "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><component><series><subjectOf><annotationSet>"
                               "<component><annotation>", false},
        {"whitespace_variety", DocumentWithAnnotationSet(std::string("\n\t") + WaveAnnotationXml + "\r\n    " + WaveAnnotationXml + "  \n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = WriteScratchFile(std::string(c.name) + ".xml", c.xml);
        AnnotationComponentStore store;
        ExpectSameTree(file->str(), store, c.deferred);
    }
}

// A day-long recording carries hundreds of thousands of wave-boundary annotations: the read
// records them instead of building them, and each record must stay small next to the samples it
// marks. Measured as the heap the read keeps, document and records together.
TEST(CTagSubtreeStore, DeferredBeatAnnotationsCostFewBytesEach)
{
    // Laid out on lines: the white space between elements is recorded too.
    const auto fileWith = [](int count, const char* name) { return WaveAnnotationFile(count, name, true); };
    const auto small = fileWith(50, "few_annotations.xml");
    constexpr int count = 4000;
    const auto large = fileWith(count, "many_annotations.xml");

    // The first read settles the process-wide tables; the second is the one measured.
    {
        CAnnotatedECG warmUp;
        CTessark_IO warmUpIo(&warmUp);
        AnnotationComponentStore warmUpStore;
        warmUpIo.SetSubtreeStore(&warmUpStore);
        ASSERT_TRUE(warmUpIo.ReadXML(small->c_str())) << warmUpIo.GetLastError();
    }
    auto ecg = std::make_unique<CAnnotatedECG>();
    auto store = std::make_unique<AnnotationComponentStore>();
    const std::size_t before = ZEVO::Core::GetHeapBytesInUse();
    {
        CTessark_IO io(ecg.get());
        io.SetSubtreeStore(store.get());
        ASSERT_TRUE(io.ReadXML(large->c_str())) << io.GetLastError();
    }
    const std::size_t after = ZEVO::Core::GetHeapBytesInUse();
    CFdaAnnotationSet& set = ecg->component[0].series.subjectOf[0].annotationSet;
    ASSERT_EQ(store->Count(set), static_cast<std::size_t>(count));
    const double perAnnotation = (static_cast<double>(after) - static_cast<double>(before)) / count;
    RecordProperty("bytes_per_annotation", std::to_string(perAnnotation));
    EXPECT_LT(perAnnotation, 300.0);

    // Built back, the last one is the annotation the file holds.
    Build(*store, set, count - 1);
    EXPECT_EQ(set.component[0].annotation.support.supportingROI.component[0].boundary.value.interval.high.value.str(),
              std::to_string(1000 * (count - 1) + 95));
}

// A reader that takes the subtrees in file order gives their bytes back as it goes, so that a
// day-long recording never holds all of its annotations' bytes beside the model it builds from them.
TEST(CTagSubtreeStore, SubtreesTakenInOrderGiveTheirBytesBackAsTheyGo)
{
    class ScanningStore final : public CTagSubtreeStore
    {
    public:
        bool Defers(const CTag& parent, std::string_view name) const override
        {
            return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
        }
        std::string_view ScannedName() const override { return "component"; }
    };
    constexpr int count = 12000;
    const auto file = WaveAnnotationFile(count, "given_back_in_order.xml", true);
    CAnnotatedECG ecg;
    ScanningStore store;
    {
        CTessark_IO io(&ecg);
        io.SetSubtreeStore(&store);
        ASSERT_TRUE(io.ReadXML(file->c_str())) << io.GetLastError();
    }
    CFdaAnnotationSet& set = ecg.component[0].series.subjectOf[0].annotationSet;
    ASSERT_EQ(store.Count(set), static_cast<std::size_t>(count));
    std::size_t kept = 0;
    for (int i = 0; i < count; ++i) {
        const auto bytes = store.ContentBytes(set, i);
        ASSERT_TRUE(bytes) << "annotation " << i << " was not kept as the file's bytes";
        kept += bytes->size();
    }
    // Several pieces of at most a megabyte.
    ASSERT_GT(kept, std::size_t(3) << 20);

    const std::size_t before = ZEVO::Core::GetHeapBytesInUse();
    for (int i = 0; i < count - 1; ++i) {
        const auto bytes = store.ContentBytes(set, i);
        ASSERT_TRUE(bytes && bytes->find("MDC_ECG_WAVC") != std::string_view::npos) << "annotation " << i;
        store.ReleaseBefore(set, i + 1);
    }
    const std::size_t after = ZEVO::Core::GetHeapBytesInUse();
    // All but the last two pieces (of at most a megabyte each) are given back.
    EXPECT_GE(static_cast<double>(before) - static_cast<double>(after), static_cast<double>(kept) - (2 << 20));

    EXPECT_THROW(store.ContentBytes(set, 0), std::out_of_range);
    EXPECT_THROW(Build(store, set, 0), std::out_of_range);
    // The last ones are still there, whole.
    Build(store, set, count - 1);
    EXPECT_EQ(set.component[0].annotation.support.supportingROI.component[0].boundary.value.interval.high.value.str(),
              std::to_string(1000 * (count - 1) + 95));
}
