// The data filter module and its dialog on recordings whose trial, site, subject and visit differ.
#include "Source/tests/ShellTest.h"

#include "Source/CDataFilter.h"
#include "Source/CDirectoryFilter.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using FilterNames = std::vector<std::string>;

// A copy of the sample recording with its trial, site, subject and visit replaced (an empty
// value leaves the field empty).
void WriteRecording(const std::string& path, const std::string& trial, const std::string& site,
                    const std::string& subject, const std::string& visit)
{
    // The file is read and written in binary mode, so apart from the four replaced fields the copy
    // equals the sample byte for byte.
    std::ifstream in(Sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::pair<std::string, std::string> replacements[] = {
        {"extension=\"TRIAL-SYN-01\"", "extension=\"" + trial + "\""},
        {"extension=\"SITE-07\"", "extension=\"" + site + "\""},
        {"extension=\"SUBJ-0042\"", "extension=\"" + subject + "\""},
        {"code=\"VISIT_2\"", "code=\"" + visit + "\""},
    };
    // Each pattern must occur in the sample, and its first occurrence is replaced. If one is
    // missing, find gives npos and replace throws std::out_of_range, so a changed sample stops the
    // test instead of yielding recordings that do not differ.
    for (const auto& [from, to] : replacements)
        xml.replace(xml.find(from), from.size(), to);
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary) << xml;
}

class DataFilterTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The expected results below follow from these four: trial A holds a and b, trial B holds
        // c and d; SITE-1 holds a and c, SITE-2 holds b, and d has no site; VISIT_1 holds a and c,
        // VISIT_2 holds b and d. Each recording has a subject of its own.
        WriteRecording(m_study.File("a.xml"), "TRIAL-A", "SITE-1", "SUBJ-1", "VISIT_1");
        WriteRecording(m_study.File("b.xml"), "TRIAL-A", "SITE-2", "SUBJ-2", "VISIT_2");
        WriteRecording(m_study.File("c.xml"), "TRIAL-B", "SITE-1", "SUBJ-3", "VISIT_1");
        WriteRecording(m_study.File("d.xml"), "TRIAL-B", "", "SUBJ-4", "VISIT_2");
        // The filter is not called here: it groups the documents by itself while this load opens
        // them.
        ASSERT_TRUE(TestApp().ParseCommandLine({m_study.Path()}));
        ASSERT_EQ(PoolPaths().size(), 4u);
        // The messages of the load are dropped, so Sent() later tells only what the test itself
        // caused.
        m_journal.clear();
        // Keeps a copy of the payload of the filter's latest message. A message without a payload
        // empties the copy, so the documents of an earlier "FilterOn" cannot be mistaken for those
        // of a later message.
        m_recorder.m_onData = [this](const char* sender, const char*, boost::any* payload) {
            if (std::string(sender) != "DataFilter")
                return;
            m_filterPayload = payload != nullptr ? *payload : boost::any();
        };
    }

    // The tests work on the same instance as the application's commands and the dialog, so levels
    // set here show up there and the other way round.
    static CDataFilter* Filter() { return CDataFilter::Instance(nullptr); }

    std::vector<std::string> Labels(int kind) const
    {
        std::vector<std::string> labels;
        Filter()->GetLabels(kind, labels);
        return labels;
    }

    // The file names (a.xml ...) of documents, sorted.
    static std::vector<std::string> FileNames(const std::vector<ZEVO::CECGDocument*>& documents)
    {
        std::vector<std::string> names;
        for (const ZEVO::CECGDocument* document : documents)
            names.push_back(fs::path(document->m_path).filename().string());
        // The names are sorted because the order of the documents is not what the tests are about.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> ResultNames() const
    {
        const auto& result = Filter()->GetResult();
        return FileNames({result.begin(), result.end()});
    }
    // The documents of the last "FilterOn" the recorder got.
    std::vector<std::string> AnnouncedNames() const
    {
        // The cast throws if the last message carried no list of documents, so a missing
        // "FilterOn" fails the test.
        return FileNames(boost::any_cast<std::vector<ZEVO::CECGDocument*>>(m_filterPayload));
    }

    ZEVO::Core::CTempFolder m_study{"shell-filter"};
    // The payload of the data filter's last message.
    boost::any m_filterPayload;
};

} // namespace

TEST_F(DataFilterTest, GroupsEveryOpenedDocumentOnceUnderItsFourLabels)
{
    // The empty site of d.xml appears as the label "NOT AVAILABLE", so a recording without a value
    // can still be chosen. Labels come back sorted and without repeats.
    EXPECT_EQ(Labels(CDataFilter::Trial), (FilterNames{"TRIAL-A", "TRIAL-B"}));
    EXPECT_EQ(Labels(CDataFilter::Site), (FilterNames{"NOT AVAILABLE", "SITE-1", "SITE-2"}));
    EXPECT_EQ(Labels(CDataFilter::Subject), (FilterNames{"SUBJ-1", "SUBJ-2", "SUBJ-3", "SUBJ-4"}));
    EXPECT_EQ(Labels(CDataFilter::Visit), (FilterNames{"VISIT_1", "VISIT_2"}));
    // A kind outside the four gives no labels and is no error.
    EXPECT_TRUE(Labels(7).empty());
    EXPECT_FALSE(Filter()->IsFilterActive());

    // Opened again, a document is still grouped once.
    Pool()->GetDocument(m_study.File("a.xml"), true);
    // The selection is cleared before a new one is built, so levels left from an earlier choice
    // cannot narrow the result.
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A"});
    EXPECT_EQ(ResultNames(), (FilterNames{"a.xml", "b.xml"}));
}

TEST_F(DataFilterTest, EachLevelNarrowsTheOneBeforeAndOnlyApplyAnnounces)
{
    struct Case
    {
        // One to three pairs of kind and chosen labels, set in this order.
        std::vector<std::pair<int, FilterNames>> levels;
        FilterNames expected;
    };
    // Labels within a level add up, and each further level keeps only what the one before left. In
    // the fourth case TRIAL-A gives a and b, both visits keep the two, and SUBJ-2 with SUBJ-3
    // leaves b alone, because c, the recording of SUBJ-3, fell out at the first level.
    const Case cases[] = {
        {{{CDataFilter::Trial, {"TRIAL-A", "TRIAL-B"}}, {CDataFilter::Visit, {"VISIT_1"}}}, {"a.xml", "c.xml"}},
        {{{CDataFilter::Site, {"SITE-1"}}, {CDataFilter::Trial, {"TRIAL-B"}}}, {"c.xml"}},
        {{{CDataFilter::Site, {"NOT AVAILABLE"}}}, {"d.xml"}},
        {{{CDataFilter::Trial, {"TRIAL-A"}}, {CDataFilter::Visit, {"VISIT_1", "VISIT_2"}},
          {CDataFilter::Subject, {"SUBJ-2", "SUBJ-3"}}},
         {"b.xml"}},
        // A label no document carries yet, and a level of an unknown kind, choose nothing.
        {{{CDataFilter::Trial, {"TRIAL-Z"}}}, {}},
        {{{CDataFilter::Trial, {"TRIAL-A"}}, {9, {"TRIAL-A"}}}, {}},
    };
    for (const Case& test : cases) {
        Filter()->ClearSelection();
        Filter()->SetFirstLevel(test.levels[0].first, test.levels[0].second);
        // Levels a case does not have are not set at all, since a level set with an unknown kind
        // would empty the result.
        if (test.levels.size() > 1)
            Filter()->SetSecondLevel(test.levels[1].first, test.levels[1].second);
        if (test.levels.size() > 2)
            Filter()->SetThirdLevel(test.levels[2].first, test.levels[2].second);
        EXPECT_EQ(ResultNames(), test.expected) << test.levels[0].second.front();
    }
    // The unknown label became a key of its own.
    EXPECT_EQ(Labels(CDataFilter::Trial), (FilterNames{"TRIAL-A", "TRIAL-B", "TRIAL-Z"}));
    // Choosing levels computes a result but neither sends a message nor makes the filter active;
    // that is left to ApplyFilter.
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Filter()->IsFilterActive());

    // TRIAL-B gives c and d, of which only d has VISIT_2.
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-B"});
    Filter()->SetSecondLevel(CDataFilter::Visit, {"VISIT_2"});
    Filter()->ApplyFilter();
    EXPECT_EQ(Sent(), FilterNames{"DataFilter,FilterOn"});
    EXPECT_EQ(AnnouncedNames(), FilterNames{"d.xml"});
    EXPECT_TRUE(Filter()->IsFilterActive());
    // The start value differs from the expected kind, so the check proves that GetSecondLevel
    // wrote it.
    int kind = CDataFilter::NoLevel;
    FilterNames labels;
    Filter()->GetSecondLevel(kind, labels);
    EXPECT_EQ(kind, CDataFilter::Visit);
    EXPECT_EQ(labels, FilterNames{"VISIT_2"});

    // Without a first level the filter ends, whatever the other levels hold.
    Filter()->ClearSelection();
    Filter()->SetSecondLevel(CDataFilter::Visit, {"VISIT_2"});
    Filter()->ApplyFilter();
    EXPECT_EQ(Sent(), (FilterNames{"DataFilter,FilterOn", "DataFilter,FilterOff"}));
    // "FilterOff" comes without a list of documents, and the recorder has replaced the old one.
    EXPECT_TRUE(m_filterPayload.type() != typeid(std::vector<ZEVO::CECGDocument*>));
    EXPECT_FALSE(Filter()->IsFilterActive());
}

TEST_F(DataFilterTest, NewLoadOrEmptiedPoolForgetsDocumentsAndFilter)
{
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A"});
    Filter()->ApplyFilter();
    ASSERT_TRUE(Filter()->IsFilterActive());
    // Closing the documents must make the filter forget them too, as its groups and its result
    // hold pointers to them.
    Pool()->CloseAllDocuments(true);
    EXPECT_FALSE(Filter()->IsFilterActive());
    EXPECT_TRUE(Labels(CDataFilter::Trial).empty());

    // Every load starts with "StartOfParsingInputFiles", which also starts the grouping afresh.
    ASSERT_TRUE(TestApp().ParseCommandLine({m_study.Path()}));
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A"});
    Filter()->ApplyFilter();
    // The message is sent by itself, with no load behind it, to show that the filter reacts to the
    // message.
    TestApp().Send("StartOfParsingInputFiles");
    EXPECT_FALSE(Filter()->IsFilterActive());
    EXPECT_TRUE(Labels(CDataFilter::Visit).empty());
}

TEST_F(DataFilterTest, StateRecordRestoresTheFilterAnnouncedAtTheEndOfTheLoad)
{
    Filter()->ClearSelection();
    // Both trials take in all four recordings and SITE-1 keeps a and c, so the record should bring
    // back two files and not four.
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A", "TRIAL-B"});
    Filter()->SetSecondLevel(CDataFilter::Site, {"SITE-1"});
    Filter()->ApplyFilter();
    std::stringstream record;
    Filter()->OnSaveState(&record);
    const std::string saved = record.str();

    // The documents are gone; the record reopens its files.
    Pool()->CloseAllDocuments(true);
    m_journal.clear();
    // The record is one part of a longer stream. Reading must stop exactly after its length, which
    // the position checked below proves, or the next record would be read from the wrong place.
    std::istringstream in(saved + "trailing bytes of the next record");
    Filter()->OnLoadState(&in, static_cast<long>(saved.size()));
    EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(saved.size()));
    EXPECT_TRUE(Filter()->IsFilterActive());
    EXPECT_EQ(PoolPaths(), (FilterNames{m_study.File("a.xml"), m_study.File("c.xml")}));
    // The filter is active again but has not announced itself: "FilterOn" waits for the end of the
    // load, sent below.
    EXPECT_TRUE(Sent().empty());
    int kind = CDataFilter::NoLevel;
    FilterNames labels;
    Filter()->GetFirstLevel(kind, labels);
    EXPECT_EQ(kind, CDataFilter::Trial);
    EXPECT_EQ(labels, (FilterNames{"TRIAL-A", "TRIAL-B"}));

    TestApp().Send("EndOfParsingInputFiles");
    EXPECT_EQ(Sent(), (FilterNames{"CPlenvorSuite2App,EndOfParsingInputFiles", "DataFilter,FilterOn"}));
    EXPECT_EQ(AnnouncedNames(), (FilterNames{"a.xml", "c.xml"}));
    // Announced once only.
    TestApp().Send("EndOfParsingInputFiles");
    // Two messages from before and the application's second one make three, so no further
    // "FilterOn" was sent.
    EXPECT_EQ(Sent().size(), 3u);
}

// A record that is empty, no archive, cut short, or damaged in its first level restores no filter
// and throws nothing, so the rest of the state file loads. Forged lengths and counts fail before
// anything is allocated: those reads run in a child that may take 64 MB more.
TEST_F(DataFilterTest, EmptyOrBrokenStateRecordsRestoreNoFilter)
{
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A"});
    Filter()->ApplyFilter();
    std::stringstream record;
    Filter()->OnSaveState(&record);
    const std::string saved = record.str();
    // Replaces one piece of the good record. If the piece is not found, the expectation reports it
    // along with the record, and the record comes back unchanged.
    const auto forged = [&](const std::string& from, const std::string& to) {
        std::string text = saved;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << saved;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };

    // Each case pairs the bytes with the length told to the filter; 0 beside bytes that are not
    // empty stands for their real size. In the forged records the 7 before TRIAL-A is the length
    // of that label, and the 1 further ahead is the number of labels. The false lengths lie on
    // both sides of what 32 bits can hold: 3000000000 still fits an unsigned number, 1000000000000
    // does not.
    const std::pair<std::string, long> cases[] = {
        {"", 0},
        {saved.substr(0, 20), 20},
        {"garbage that is no archive", 26},
        // A length far beyond what the stream holds.
        {saved.substr(0, 20), 1L << 40},
        {forged(" 7 TRIAL-A", " 1000000000000 TRIAL-A"), 0},
        {forged(" 7 TRIAL-A", " 3000000000 TRIAL-A"), 0},
        {forged(" 1 0 7 TRIAL-A", " 4000000000 0 7 TRIAL-A"), 0},
    };
    // The pair is taken by value, because the length may be filled in below.
    for (auto [bytes, length] : cases) {
        SCOPED_TRACE(bytes);
        if (length == 0 && !bytes.empty())
            length = static_cast<long>(bytes.size());
        Pool()->CloseAllDocuments(true);
        m_journal.clear();
        // The limit is 64 * 1048576 = 67108864 bytes. The text "loaded" is returned only when
        // OnLoadState came back without throwing, so the comparison below also covers a failed
        // allocation.
        const std::string outcome = ZEVO::Testing::RunUnderMemoryLimit(64 << 20, [&] {
            std::istringstream in(bytes);
            Filter()->OnLoadState(&in, length);
            return std::string("loaded");
        });
        EXPECT_EQ(outcome, "loaded");
        EXPECT_FALSE(Filter()->IsFilterActive());
        EXPECT_TRUE(Filter()->GetResult().empty());
        // A filter waiting to be announced would answer this message with "FilterOn"; only the
        // application's own message may appear.
        TestApp().Send("EndOfParsingInputFiles");
        EXPECT_EQ(Sent(), FilterNames{"CPlenvorSuite2App,EndOfParsingInputFiles"});
    }
}

TEST_F(DataFilterTest, DialogAppliesTheChosenLevelsAndShowsThemAgain)
{
    {
        CDirectoryFilter dialog;
        auto* first = dialog.findChild<QComboBox*>("ctl1042");
        auto* second = dialog.findChild<QComboBox*>("ctl1044");
        // With no level applied the dialog starts without a kind, and a later level stays closed
        // until the one before it has a kind.
        EXPECT_EQ(first->currentIndex(), -1);
        EXPECT_TRUE(first->isEnabled());
        EXPECT_FALSE(second->isEnabled());
        EXPECT_FALSE(dialog.findChild<QListWidget*>("ctl1047")->isEnabled());
        EXPECT_EQ(first->itemText(3), "Visit");

        first->setCurrentIndex(CDataFilter::Trial);
        // In Qt, setCurrentIndex does not emit activated, which is kept for a choice by the user.
        // The test emits it itself, so that the dialog fills the list of labels and opens the next
        // level. The kinds serve as indices of the box, so its entries must keep the order of the
        // kinds.
        emit first->activated(CDataFilter::Trial);
        auto* firstLabels = dialog.findChild<QListWidget*>("ctl1043");
        ASSERT_EQ(firstLabels->count(), 2);
        EXPECT_TRUE(second->isEnabled());
        // Both trials are chosen, so the first level takes in all four recordings, and VISIT_2
        // then leaves b and d.
        firstLabels->item(0)->setSelected(true);
        firstLabels->item(1)->setSelected(true);
        second->setCurrentIndex(CDataFilter::Visit);
        emit second->activated(CDataFilter::Visit);
        dialog.findChild<QListWidget*>("ctl1045")->findItems("VISIT_2", Qt::MatchExactly).front()->setSelected(true);
        dialog.show();
        SaveScreenshot(&dialog, "filter_dialog");
        dialog.findChild<QPushButton*>("ctl1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // A single message for the whole dialog: the choices made before OK was pressed announced
    // nothing.
    EXPECT_EQ(Sent(), FilterNames{"DataFilter,FilterOn"});
    EXPECT_EQ(AnnouncedNames(), (FilterNames{"b.xml", "d.xml"}));

    // Opened again, it shows the applied levels; the third level is open but empty.
    CDirectoryFilter dialog;
    // The first dialog is gone by now, so what this one shows must come from the filter.
    EXPECT_EQ(dialog.findChild<QComboBox*>("ctl1042")->currentIndex(), CDataFilter::Trial);
    EXPECT_EQ(dialog.findChild<QListWidget*>("ctl1043")->selectedItems().size(), 2);
    EXPECT_EQ(dialog.findChild<QComboBox*>("ctl1044")->currentIndex(), CDataFilter::Visit);
    const auto visits = dialog.findChild<QListWidget*>("ctl1045")->selectedItems();
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.front()->text(), "VISIT_2");
    // The second level has a kind, which opens the third, but no third level was applied.
    EXPECT_TRUE(dialog.findChild<QComboBox*>("ctl1046")->isEnabled());
    EXPECT_EQ(dialog.findChild<QComboBox*>("ctl1046")->currentIndex(), -1);
    EXPECT_EQ(dialog.findChild<QListWidget*>("ctl1047")->count(), 0);
    dialog.show();
    SaveScreenshot(&dialog, "filter_dialog_applied");
}

TEST_F(DataFilterTest, DialogRefusesAnEmptyResultAndResetsOnRequest)
{
    std::vector<QString> messages;
    {
        // A first kind without labels leaves nothing for the second level to narrow.
        CDirectoryFilter dialog;
        // The hook hands the dialog's message to the test, which compares its text below.
        dialog.MessageHook = [&](const QString& text) { messages.push_back(text); };
        auto* first = dialog.findChild<QComboBox*>("ctl1042");
        first->setCurrentIndex(CDataFilter::Site);
        // Site is chosen as the kind but none of its labels, so the first level holds no
        // recording. The trial picked at the second level then has nothing to choose from.
        emit first->activated(CDataFilter::Site);
        auto* second = dialog.findChild<QComboBox*>("ctl1044");
        second->setCurrentIndex(CDataFilter::Trial);
        emit second->activated(CDataFilter::Trial);
        dialog.findChild<QListWidget*>("ctl1045")->item(0)->setSelected(true);
        dialog.accept();
        EXPECT_EQ(messages, std::vector<QString>{"No results found based on your filter criterion."});
        // A refused OK leaves the dialog without the accepted result, so the user can change the
        // choice, and the refused filter is not announced.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(Sent().empty());
    }
    {
        // OK without a kind changes nothing.
        CDirectoryFilter dialog;
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(Sent().empty());
    }
    {
        // The reset box closes the levels and ends the filter, active or not.
        CDirectoryFilter dialog;
        auto* reset = dialog.findChild<QCheckBox*>("ctl1048");
        reset->setChecked(true);
        for (const char* control : {"ctl1042", "ctl1043", "ctl1044", "ctl1045", "ctl1046", "ctl1047"})
            EXPECT_FALSE(dialog.findChild<QWidget*>(control)->isEnabled()) << control;
        reset->setChecked(false);
        EXPECT_TRUE(dialog.findChild<QWidget*>("ctl1046")->isEnabled());
        // The box is checked once more, because its state at the moment of OK decides whether the
        // filter is reset.
        reset->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // "FilterOff" is sent although no filter was on, so listeners must cope with one they did
        // not expect.
        EXPECT_EQ(Sent(), FilterNames{"DataFilter,FilterOff"});
    }
}

TEST_F(DataFilterTest, FilterDataCommandNeedsTwoDocumentsOrAnActiveFilter)
{
    bool opened = false;
    WhenModal("DIRECTORY_FILTER", [&](QWidget* dialog) {
        opened = true;
        // The handler has to close the modal dialog, or OnFilterData would not return. Rejecting
        // it leaves the filter as it was.
        static_cast<QDialog*>(dialog)->reject();
    });
    TestApp().OnFilterData();
    EXPECT_TRUE(opened);

    // Without -k this load replaces the four recordings, so one document is left and the command
    // answers with a message.
    ASSERT_TRUE(TestApp().ParseCommandLine({m_study.File("a.xml")}));
    TestApp().OnFilterData();
    EXPECT_EQ(TestApp().m_messages, FilterNames{"Two or more ECGs need to be loaded prior to applying a filter."});

    // With one document left a filter that is on can still be reset.
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-A"});
    Filter()->ApplyFilter();
    // The flag is still true from the first dialog and must be cleared, or the last check would
    // prove nothing.
    opened = false;
    WhenModal("DIRECTORY_FILTER", [&](QWidget* dialog) {
        opened = true;
        static_cast<QDialog*>(dialog)->reject();
    });
    TestApp().OnFilterData();
    EXPECT_TRUE(opened);
    // Still the one message from before: this time the command opened the dialog instead of
    // refusing.
    EXPECT_EQ(TestApp().m_messages.size(), 1u);
}

// A file changed and opened again with -k: the filter groups its new document, and forgets the old
// one with every label only that one carried; an applied filter stays.
TEST_F(DataFilterTest, AFileOpenedAgainIsGroupedByWhatItHoldsNow)
{
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-B"});
    Filter()->ApplyFilter();
    ASSERT_TRUE(Filter()->IsFilterActive());
    // The new recording is written under another name and then renamed over d.xml, so the path
    // passes from the old content to the complete new one without a half-written file in between.
    WriteRecording(m_study.File("new.xml"), "TRIAL-C", "SITE-3", "SUBJ-5", "VISIT_3");
    fs::rename(m_study.File("new.xml"), m_study.File("d.xml"));
    // With -k the other three documents stay loaded; d.xml is the only one read anew.
    ASSERT_TRUE(TestApp().ParseCommandLine({"-k", m_study.File("d.xml")}));
    ASSERT_NE(Pool()->GetDocument(m_study.File("d.xml"), false), nullptr);

    // TRIAL-B stays because c.xml still carries it. "NOT AVAILABLE" and SUBJ-4 belonged to the old
    // d.xml alone and are gone, while the new file brings in TRIAL-C, SITE-3 and SUBJ-5.
    EXPECT_EQ(Labels(CDataFilter::Trial), (FilterNames{"TRIAL-A", "TRIAL-B", "TRIAL-C"}));
    EXPECT_EQ(Labels(CDataFilter::Site), (FilterNames{"SITE-1", "SITE-2", "SITE-3"}));
    EXPECT_EQ(Labels(CDataFilter::Subject), (FilterNames{"SUBJ-1", "SUBJ-2", "SUBJ-3", "SUBJ-5"}));
    EXPECT_TRUE(Filter()->IsFilterActive());
    Filter()->ClearSelection();
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-B"});
    // Before the change this label gave c and d. A pointer to the closed document left in the
    // group would show up here.
    EXPECT_EQ(ResultNames(), (FilterNames{"c.xml"}));
    // Setting the first level again replaces the earlier choice, so the result is d alone and not
    // c and d.
    Filter()->SetFirstLevel(CDataFilter::Trial, {"TRIAL-C"});
    EXPECT_EQ(ResultNames(), (FilterNames{"d.xml"}));
}
