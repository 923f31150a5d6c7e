#include "pages/Fenwary/tests/AllocationCount.h"
#include "pages/Fenwary/tests/CTestDocument.h"
#include "pages/Fenwary/tests/ShownRows.h"

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "controls/PlainText.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CAnnotationSetItem.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "pages/Frame/tests/PageFixture.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"

#include <QApplication>
#include <QDir>
#include <QPersistentModelIndex>
#include <QTest>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>

using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Fenwary::Test::ShownRows;
using ZEVO::Framework::Testing::CRecordingModule;

namespace {

int Count(const QModelIndex& row)
{
    return row.model()->rowCount(row);
}

QModelIndex Child(const QModelIndex& row, int i)
{
    return row.model()->index(i, 0, row);
}

// The child at each position of path, from row down.
QModelIndex Descend(QModelIndex row, std::initializer_list<int> path)
{
    for (int i : path)
        row = Child(row, i);
    return row;
}

std::string Text(const QModelIndex& row)
{
    return row.data().toString().toStdString();
}

// The tree as indented text: two blanks per level, "+" before an expanded row.
std::string Outline(const QTreeView* tree, const QModelIndex& row, int depth = 0)
{
    std::string text = std::string(static_cast<std::size_t>(depth) * 2, ' ')
        + (tree->isExpanded(row) && Count(row) > 0 ? "+" : "") + Text(row) + "\n";
    for (int i = 0; i < Count(row); ++i)
        text += Outline(tree, Child(row, i), depth + 1);
    return text;
}

// The outline with each open row of one of the texts closed and nothing below it.
std::string ClosedAndEmptied(const std::string& outline, const std::vector<std::string>& texts)
{
    std::string result;
    std::istringstream lines(outline);
    std::string line;
    std::size_t droppedDepth = std::string::npos;
    while (std::getline(lines, line)) {
        const std::size_t depth = line.find_first_not_of(' ');
        if (droppedDepth != std::string::npos && depth > droppedDepth)
            continue;
        droppedDepth = std::string::npos;
        const std::string text = line.substr(depth);
        if (!text.empty() && text[0] == '+' && std::find(texts.begin(), texts.end(), text.substr(1)) != texts.end()) {
            droppedDepth = depth;
            line = line.substr(0, depth) + text.substr(1);
        }
        result += line + "\n";
    }
    return result;
}

class FenwaryPage : public ZEVO::Pages::Testing::CPageFixture
{
protected:
    std::vector<std::string> LeftModules() const override { return {FENWARY_MODULE}; }
    QSize WindowSize() const override { return QSize(900, 700); }

    void Attach() override
    {
        m_tree = m_window->findChild<QTreeView*>("TREECTRL");
        ASSERT_NE(m_tree, nullptr);
        m_journal.clear();
    }

    CTestDocument* Add(CTestDocument* document)
    {
        m_pool->AddDocument(document, true);
        return document;
    }

    void Send(const char* name, const boost::any& value = boost::any())
    {
        if (value.empty())
            m_probe.SendNullData(name);
        else
            m_probe.m_lastPayload = value, m_probe.SendData(name, value);
    }

    // Recordings of 10 s (12 beats) and of a day (100,000 beats), each beat with its R peak, in
    // memory before any clock runs, as after the pages have shown them. The scroll bar shows for
    // both trees: what is compared is the making and showing of rows, not the one layout of the
    // pane when a scroll bar appears.
    std::pair<CTestDocument*, CTestDocument*> AddTenSecondAndDayLongRecordings()
    {
        auto* tenSeconds = Add(new CTestDocument("/ten-seconds.xml", "T-10S", "S", "P", "V",
                                                 {{"20240101080000", "20240101080010", "s", 1, 0, 12, 1}}));
        auto* dayLong = Add(new CTestDocument("/day-long.xml", "T-24H", "S", "P", "V",
                                              {{"20240101080000", "20240102080000", "d", 1, 0, 100000, 1}}));
        tenSeconds->LoadECGs();
        dayLong->LoadECGs();
        m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return {tenSeconds, dayLong};
    }

    std::string Outline(const QModelIndex& row) const { return ::Outline(m_tree, row); }
    std::string Outline() const { return Outline(m_tree->model()->index(0, 0)); }
    bool Selected() const { return m_tree->selectionModel()->hasSelection(); }

    // The root row; a filter or clearing makes the tree anew.
    QModelIndex Root() const { return m_tree->model()->index(0, 0); }

    QTreeView* m_tree = nullptr;
};

template <class T>
void SendValue(CRecordingModule& probe, const char* name, const T& value)
{
    probe.SendData(name, value);
}

} // namespace

TEST_F(FenwaryPage, GroupsDocumentsNewestFirstAndSendsTheSelectionOfEachLevel)
{
    EXPECT_EQ(Outline(), "+Examinations\n  No document loaded\n");

    auto* a = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                    {{"20240101080000", "20240101080010.050", "a0", 1, 1},
                                     {"20240101090000", "20240101090010", "a1"}}));
    // Same visit, same start time as a's first recording: its own row.
    Add(new CTestDocument("/b.xml", "TRIAL-A", "S-01", "P-1", "V1",
                          {{"20240101080000", "", "b0"}}));
    Add(new CTestDocument("/c.xml", "TRIAL-B", "", "", ""));
    // The same document again changes nothing.
    m_pool->DocumentOpened("/a.xml", a);
    SendValue(m_probe, "ExpandTree", 999);
    EXPECT_EQ(Outline(),
              "+Examinations\n"
              "  +Examination Code: TRIAL-B\n"
              "    +Site: MISSING_SITE_ID\n"
              "      +Subject: MISSING_SUBJECT_ID\n"
              "        Visit: MISSING_VISIT_CODE\n"
              "  +Examination Code: TRIAL-A\n"
              "    +Site: S-01\n"
              "      +Subject: P-1\n"
              "        +Visit: V1\n"
              "          01-Jan-2024 09:00:00 (10.000 sec)\n"
              "          01-Jan-2024 08:00:00 \n"
              "          +01-Jan-2024 08:00:00 (10.050 sec)\n"
              "            Annotation Set \n"
              "            Derived Series\n");

    const QModelIndex visit = Descend(Root(), {1, 0, 0, 0});
    m_journal.clear();
    m_tree->setCurrentIndex(visit);
    ASSERT_EQ(m_journal, (std::vector<std::string>{"Probe.OnData(TREECTRL,OnSelectVisit)"}));
    const auto visitItem = boost::any_cast<ZEVO::Framework::CVisitItem>(m_probe.m_lastPayload);
    EXPECT_EQ(visitItem.m_label, "V1");
    EXPECT_EQ(visitItem.m_documents.size(), 2u);

    m_tree->setCurrentIndex(Child(visit, 2));
    const auto session = boost::any_cast<ZEVO::Framework::CTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(session.m_pDocument, a);
    EXPECT_EQ(session.m_iSeriesIndex, 0u);
    EXPECT_EQ(session.m_pSeries, (*a)[0].get());

    m_tree->setCurrentIndex(Descend(visit, {2, 1}));
    const auto derived = boost::any_cast<ZEVO::Framework::CDerivedTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(derived.m_pDerivedSeries, (*a)[0]->GetMedian(0));

    m_tree->setCurrentIndex(Descend(visit, {2, 0}));
    const auto set = boost::any_cast<ZEVO::Framework::CAnnotationSetItem>(m_probe.m_lastPayload);
    EXPECT_EQ(set.m_pAnnotationSet, (*a)[0]->m_annotationSets[0].get());

    // Selections from elsewhere move the tree without an echo.
    m_journal.clear();
    ZEVO::Framework::CTimeSessionItem second;
    second.m_pDocument = a;
    second.m_iSeriesIndex = 1;
    m_probe.SendData("OnSelectTimeSession", second);
    EXPECT_EQ(m_tree->currentIndex(), Child(visit, 0));
    m_probe.SendData("OnSelectVisit", ZEVO::Framework::CVisitItem());
    EXPECT_FALSE(Selected());
    for (const std::string& entry : m_journal)
        EXPECT_EQ(entry.find("Probe.OnData(TREECTRL"), std::string::npos) << entry;
    // The next selection of the user's is sent.
    m_tree->setCurrentIndex(Root());
    EXPECT_EQ(m_journal.back(), "Probe.OnData(TREECTRL,OnSelectRoot)");

    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_test_documents.png");
}

TEST_F(FenwaryPage, UnloadedDocumentLosesTheRowsBelowItsRecordingsUntilExpandedAgain)
{
    auto* a = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                    {{"20240101080000", "20240101080010.050", "a0", 1, 1}}));
    SendValue(m_probe, "ExpandTree", 999);
    const QModelIndex recording = Descend(Root(), {0, 0, 0, 0, 0});
    ASSERT_EQ(Count(recording), 2);
    m_tree->setCurrentIndex(Child(recording, 0));
    m_journal.clear();

    m_pool->DocumentUnloaded("/a.xml", a);
    EXPECT_EQ(Count(recording), 0);
    EXPECT_TRUE(m_journal.empty()) << "the tree sent a selection of its own";
    m_tree->expand(recording);
    EXPECT_EQ(Outline(recording), "+01-Jan-2024 08:00:00 (10.050 sec)\n  Annotation Set \n  Derived Series\n");
}

// The tree answers which of its rows are open from its own record, kept as the view opens and
// closes them, not by asking the view row after row. After every way a row opens or closes (the
// tree's Expand All, a call, the keys, a click on the branch, a double click), and every way rows
// come and go (a filter, an unload, a file forgotten, a document added, the pool emptied), the
// record says of each row, below open and closed rows alike, what the view says; and a row the
// record passes over as having no open row below it has none.
TEST_F(FenwaryPage, TheTreeKnowsEachOpenRowAsTheViewShowsIt)
{
    auto* a = Add(new CTestDocument("/a.xml", "T1", "S", "P", "V",
                                    {{"20240101080000", "20240101080010", "a0", 2, 0, 12, 2, 3},
                                     {"20240101090000", "20240101090010", "a1", 1, 0, 6, 1, 2}}));
    auto* b = Add(new CTestDocument("/b.xml", "T2", "S", "P", "V", {{"20240102080000", "", "b0", 1, 0, 8, 1, 2}}));
    a->LoadECGs();
    b->LoadECGs();
    const auto* model = dynamic_cast<const ZEVO::Fenwary::StudyTreeModel*>(m_tree->model());
    ASSERT_NE(model, nullptr);
    // Every row of the model where the record and the view differ, and how many rows are open;
    // the rows passed over as having no open row below them.
    int passedOver = 0;
    const auto compare = [&](const std::string& step, int leastOpen) {
        QApplication::processEvents();
        std::vector<std::string> differ;
        int open = 0;
        passedOver = 0;
        std::vector<QModelIndex> pending{model->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            open += m_tree->isExpanded(row) ? 1 : 0;
            if (model->IsOpened(row) != m_tree->isExpanded(row))
                differ.push_back(Text(row) + (m_tree->isExpanded(row) ? " (open)" : " (closed)"));
            const bool passed = !model->MayHaveOpenedChildren(row);
            passedOver += passed ? 1 : 0;
            for (int i = 0; i < model->rowCount(row); ++i) {
                pending.push_back(model->index(i, 0, row));
                if (passed && m_tree->isExpanded(pending.back()))
                    differ.push_back(Text(pending.back()) + " (open, below a row passed over)");
            }
        }
        EXPECT_EQ(differ, std::vector<std::string>{}) << step;
        EXPECT_GE(open, leastOpen) << step;
    };
    // A beat with rows below it, and the set of a's first recording.
    const auto set = [this] { return Descend(Root(), {1, 0, 0, 0, 1, 0}); };
    const auto beat = [&set] { return Child(set(), 2); };

    compare("before any row is opened", 0);
    EXPECT_GT(passedOver, 0) << "rows whose own rows are all closed";
    SendValue(m_probe, "ExpandTree", 999);
    ASSERT_GT(Count(beat()), 0);
    compare("Expand All", 20);
    m_tree->collapse(beat());
    m_tree->collapse(set());
    compare("two rows closed by a call", 20);
    m_tree->expand(set());
    m_tree->setCurrentIndex(beat());
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Plus, Qt::Key_Minus}) {
        QTest::keyClick(m_tree, key);
        compare("key " + std::to_string(key), 20);
    }
    m_tree->setCurrentIndex(set());
    QTest::keyClick(m_tree, Qt::Key_Minus);
    compare("set closed by a key", 20);
    QTest::keyClick(m_tree, Qt::Key_Asterisk);
    compare("*", 20);
    m_tree->scrollTo(beat(), QAbstractItemView::PositionAtTop);
    const QRect place = m_tree->visualRect(beat());
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {},
                      QPoint(place.left() - m_tree->indentation() / 2, place.center().y()));
    compare("branch clicked", 20);
    EXPECT_FALSE(m_tree->isExpanded(beat()));
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, m_tree->visualRect(beat()).center());
    compare("double click", 20);

    SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{a});
    SendValue(m_probe, "ExpandTree", 999);
    compare("filtered and expanded", 10);
    m_probe.SendNullData("FilterOff");
    SendValue(m_probe, "ExpandTree", 999);
    m_tree->collapse(Child(Root(), 0));
    compare("filter off, expanded, a trial closed", 20);
    m_pool->DocumentUnloaded("/a.xml", a);
    compare("a unloaded", 5);
    Add(new CTestDocument("/c.xml", "T1", "S", "P", "V", {{"20240103080000", "", "c0"}}));
    compare("a document added", 5);
    ASSERT_TRUE(m_pool->ForgetChangedDocument("/b.xml", true));
    compare("b forgotten", 1);
    m_pool->CloseAllDocuments(true);
    compare("the pool emptied", 1);
}

// At a load's start the tree notes its open rows from its own record, and passes over the rows
// below an open row none of whose own rows was ever opened (in an expanded study, most rows are
// such closed rows without rows of their own): it asks of fewer rows whether they are open than
// there are rows below open rows, and the view it noted comes back after a Cancel as it was.
TEST_F(FenwaryPage, TheOpenRowsNotedAtALoadsStartPassOverRowsWithNoOpenRowBelow)
{
    // Recordings whose rows (a set without annotations, derived series) have no rows of their own,
    // beside one whose set holds beats.
    Add(new CTestDocument("/a.xml", "T1", "S", "P", "V",
                          {{"20240101080000", "20240101080010.050", "a0", 1, 1},
                           {"20240101090000", "20240101090010", "a1", 1, 1}}));
    Add(new CTestDocument("/b.xml", "T1", "S", "P", "V2", {{"20240102080000", "", "b0", 1, 1}}));
    Add(new CTestDocument("/c.xml", "T2", "S", "P", "V", {{"20240103080000", "", "c0", 1, 0, 8, 1, 2}}));
    SendValue(m_probe, "ExpandTree", 999);
    QApplication::processEvents();
    const auto* model = dynamic_cast<const ZEVO::Fenwary::StudyTreeModel*>(m_tree->model());
    ASSERT_NE(model, nullptr);
    // The rows below open rows other than annotation sets and annotations (whose open rows the set
    // keeps), and those of them below an open row with no open row of its own.
    std::size_t belowOpen = 0, belowOpenWithoutOpenRows = 0;
    std::vector<QModelIndex> pending{model->index(0, 0)};
    while (!pending.empty()) {
        const QModelIndex row = pending.back();
        pending.pop_back();
        bool anyOpen = false;
        for (int i = 0; i < model->rowCount(row); ++i) {
            pending.push_back(model->index(i, 0, row));
            anyOpen = anyOpen || m_tree->isExpanded(pending.back());
        }
        const int kind = model->Kind(row);
        if (m_tree->isExpanded(row) && kind != ZEVO::Fenwary::AnnotationSetRow && kind != ZEVO::Fenwary::AnnotationRow) {
            belowOpen += static_cast<std::size_t>(model->rowCount(row));
            if (!anyOpen)
                belowOpenWithoutOpenRows += static_cast<std::size_t>(model->rowCount(row));
        }
    }
    ASSERT_GT(belowOpenWithoutOpenRows, 0u) << "open rows whose own rows are all closed";
    const std::string before = Outline(Root());

    const std::size_t asked = model->OpenedAsked();
    m_probe.SendNullData("StartOfParsingInputFiles");
    const std::size_t askedAtTheStart = model->OpenedAsked() - asked;
    EXPECT_GT(askedAtTheStart, 0u);
    EXPECT_LE(askedAtTheStart, belowOpen - belowOpenWithoutOpenRows)
        << "of " << belowOpen << " rows below open rows, " << belowOpenWithoutOpenRows
        << " lie below open rows without open rows of their own";
    // A load cancelled before anything was read: the tree shows what it showed.
    m_probe.SendNullData("EndOfParsingInputFiles");
    QApplication::processEvents();
    EXPECT_EQ(Outline(Root()), before);
}

// A file opened again in its changed state: its document leaves the tree alone, with each row
// that grouped nothing else; the other rows stay, opened or closed, and the selection stays
// where it was without a word of the tree's.
TEST_F(FenwaryPage, AForgottenDocumentTakesOnlyItsOwnRowsAway)
{
    Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                          {{"20240101080000", "20240101080010.050", "a0", 1, 1},
                           {"20240101090000", "20240101090010", "a1"}}));
    auto* b = Add(new CTestDocument("/b.xml", "TRIAL-A", "S-01", "P-1", "V1", {{"20240101080000", "", "b0"}}));
    Add(new CTestDocument("/c.xml", "TRIAL-A", "S-02", "P-2", "V2", {{"20240101100000", "", "c0"}}));
    Add(new CTestDocument("/d.xml", "TRIAL-B", "S-01", "P-1", "V1"));
    SendValue(m_probe, "ExpandTree", 999);
    m_tree->collapse(Child(Root(), 0));
    const QModelIndex visit = Descend(Root(), {1, 1, 0, 0});
    m_tree->setCurrentIndex(Child(visit, 1));
    const QPersistentModelIndex selected = m_tree->currentIndex();
    ASSERT_EQ(boost::any_cast<ZEVO::Framework::CTimeSessionItem>(m_probe.m_lastPayload).m_pDocument, b);
    m_journal.clear();

    ASSERT_TRUE(m_pool->ForgetChangedDocument("/a.xml", true));
    // Its rows wait for the file's new document until the window's events run.
    QApplication::processEvents();
    EXPECT_EQ(Outline(),
              "+Examinations\n"
              "  Examination Code: TRIAL-B\n"
              "    +Site: S-01\n"
              "      +Subject: P-1\n"
              "        Visit: V1\n"
              "  +Examination Code: TRIAL-A\n"
              "    +Site: S-02\n"
              "      +Subject: P-2\n"
              "        +Visit: V2\n"
              "          01-Jan-2024 10:00:00 \n"
              "    +Site: S-01\n"
              "      +Subject: P-1\n"
              "        +Visit: V1\n"
              "          01-Jan-2024 08:00:00 \n");
    EXPECT_TRUE(selected.isValid());
    EXPECT_EQ(m_tree->currentIndex(), QModelIndex(selected));
    EXPECT_TRUE(m_journal.empty()) << "the tree sent a selection of its own";
    const auto visitItem = *static_cast<const ZEVO::Fenwary::CFDATreeListCtrl*>(m_tree)->GetItemStruct(selected.parent());
    EXPECT_EQ(visitItem.GetDocuments(), std::vector<ZEVO::CECGDocument*>{b});

    // The one document of a site goes with the site; the last one leaves the empty tree.
    ASSERT_TRUE(m_pool->ForgetChangedDocument("/c.xml", true));
    EXPECT_EQ(Count(Descend(Root(), {1})), 1);
    EXPECT_EQ(Text(Descend(Root(), {1, 0})), "Site: S-01");
    ASSERT_TRUE(m_pool->ForgetChangedDocument("/b.xml", true));
    ASSERT_TRUE(m_pool->ForgetChangedDocument("/d.xml", true));
    EXPECT_EQ(Outline(), "+Examinations\n  No document loaded\n");
    EXPECT_TRUE(m_journal.empty());
    // The same file's new document comes back as any other.
    Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1", {{"20240101080000", "", "a0"}}));
    EXPECT_EQ(Text(Child(Root(), 0)), "Examination Code: TRIAL-A");
}

// A file opened again with -k: the pool forgets its document and takes the new one of the same
// file right after. Where the new recording goes where the old one stood (the same examination,
// site, subject, visit and time), its row stays in its place and stands for the new document,
// closed and empty as a new row would be; every other row stays as it was, opened or closed, with
// the current row, and the view takes no row away and gets none (each would make it lay out every
// row again). So too where the current row is the recording's own row or one below it (the file
// shown, as -k leaves it, opened again): the current row is then the recording's row. A recording
// that moves, and a file whose new document does not come, leave the tree as taking the old rows
// away and adding the new ones does. The tree sends no selection of its own in any case.
TEST_F(FenwaryPage, AFileOpenedAgainKeepsItsRecordingRowWhereItsRecordingStaysInPlace)
{
    struct Case
    {
        const char* name;
        // The new recording's start; empty: no new document comes.
        std::string start;
        bool inPlace;
    };
    // Where the current row is as the file is opened again.
    enum class Current { AnotherRecording, TheRecording, ABeatOfIt };
    const std::vector<Case> cases{{"same place", "20240101080000", true},
                                  {"another time", "20240101070000", false},
                                  {"no new document", "", false}};
    std::vector<std::pair<Case, Current>> runs;
    for (const Case& test : cases)
        for (const Current where : {Current::AnotherRecording, Current::TheRecording, Current::ABeatOfIt})
            runs.emplace_back(test, where);
    for (const auto& [test, where] : runs) {
        SCOPED_TRACE(std::string(test.name) + ", current row: "
                     + (where == Current::AnotherRecording ? "another recording"
                        : where == Current::TheRecording ? "the recording" : "a beat of the recording"));
        m_pool->CloseAllDocuments(true);
        auto* a = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                        {{"20240101080000", "20240101080010", "a0", 2, 1, 12, 2, 3}}));
        auto* b = Add(new CTestDocument("/b.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                        {{"20240101090000", "20240101090010", "b0", 1, 0, 6, 1, 2}}));
        Add(new CTestDocument("/c.xml", "TRIAL-A", "S-02", "P-2", "V2", {{"20240101100000", "", "c0", 1}}));
        a->LoadECGs();
        b->LoadECGs();
        SendValue(m_probe, "ExpandTree", 999);
        QApplication::processEvents();
        const QModelIndex visit = Descend(Root(), {0, 1, 0, 0});
        ASSERT_EQ(Text(visit), "Visit: V1");
        // The old recording's row, with rows open below it, and an annotation row someone holds.
        QModelIndex recording;
        for (int i = 0; i < Count(visit); ++i)
            if (Text(Child(visit, i)).rfind("01-Jan-2024 08:00:00", 0) == 0)
                recording = Child(visit, i);
        ASSERT_TRUE(recording.isValid()) << Outline();
        ASSERT_TRUE(m_tree->isExpanded(recording));
        const QPersistentModelIndex heldAnnotation = Child(Child(recording, 0), 2);
        ASSERT_TRUE(heldAnnotation.isValid());
        ASSERT_TRUE(m_tree->isExpanded(heldAnnotation)) << Outline(recording);
        m_tree->setCurrentIndex(where == Current::AnotherRecording ? Child(visit, recording.row() == 0 ? 1 : 0)
                                : where == Current::TheRecording   ? recording
                                                                   : QModelIndex(heldAnnotation));
        const QPersistentModelIndex current = m_tree->currentIndex();
        const std::string currentText = Text(current);
        const std::string recordingText = Text(recording);
        const int recordingPlace = recording.row();
        // What taking a's recording away leaves: its line closed, nothing below it.
        const std::string expected = ClosedAndEmptied(Outline(), {recordingText});
        int removed = 0;
        int inserted = 0;
        const auto* model = m_tree->model();
        const QMetaObject::Connection counting[] = {
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&removed] { ++removed; }),
            QObject::connect(model, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; }),
        };
        m_journal.clear();

        ASSERT_TRUE(m_pool->ForgetChangedDocument("/a.xml", true));
        CTestDocument* next = nullptr;
        if (!test.start.empty())
            next = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                         {{test.start, "20240101080010", "a0", 1, 0, 20, 4, 3}}));
        QApplication::processEvents();
        for (const QMetaObject::Connection& connection : counting)
            QObject::disconnect(connection);

        EXPECT_FALSE(heldAnnotation.isValid());
        if (where == Current::AnotherRecording) {
            EXPECT_EQ(m_tree->currentIndex(), QModelIndex(current));
            EXPECT_EQ(Text(current), currentText);
        }
        EXPECT_TRUE(m_journal.empty()) << "the tree sent a selection of its own";
        const auto& control = *static_cast<const ZEVO::Fenwary::CFDATreeListCtrl*>(m_tree);
        const QModelIndex visitNow = Descend(Root(), {0, 1, 0, 0});
        std::vector<ZEVO::CECGDocument*> recordings;
        for (int i = 0; i < Count(visitNow); ++i)
            recordings.push_back(control.GetItemStruct(Child(visitNow, i))->GetDocument());
        if (test.inPlace) {
            EXPECT_EQ(Outline(), expected);
            EXPECT_EQ(removed, 0);
            EXPECT_EQ(inserted, 0);
            const QModelIndex kept = Child(visitNow, recordingPlace);
            EXPECT_EQ(control.GetItemStruct(kept)->GetDocument(), next);
            if (where != Current::AnotherRecording) {
                EXPECT_EQ(m_tree->currentIndex(), kept);
                EXPECT_EQ(m_tree->selectionModel()->selectedRows(), QModelIndexList{kept});
            }
            // Opened, it shows the new document's rows: one set of 20 beats, no derived series.
            m_tree->expand(kept);
            ASSERT_EQ(Count(kept), 1) << Outline(kept);
            m_tree->expand(Child(kept, 0));
            EXPECT_EQ(Count(Child(kept, 0)), 20);
            Save(m_window.get(), "study_tree_after_reopen");
        } else {
            EXPECT_GT(removed, 0);
            EXPECT_EQ(Outline().find(recordingText), std::string::npos) << Outline();
            EXPECT_EQ(std::count(recordings.begin(), recordings.end(), next), next != nullptr ? 1 : 0);
            EXPECT_EQ(std::count(recordings.begin(), recordings.end(), nullptr), 0);
        }
        EXPECT_EQ(std::count(recordings.begin(), recordings.end(), b), 1);
    }
}

// Expand All over a tree open everywhere but below one recording (a file opened again leaves its
// row closed): the rows that open are laid out where they stand, the view does not lay out every
// row of the tree again (a million at an expanded study of 10,000), and it shows what laying them
// all out shows. A layout of every row measures the first row anew (every row is one line high),
// which a delegate that draws as the tree's own counts; the tree is scrolled to its end, so that
// painting never measures that row.
TEST_F(FenwaryPage, ExpandAllOverAnOpenTreeLaysOutOnlyTheRowsItOpens)
{
    // Recordings a minute apart, each with a set of 12 beats, every one with its R peak and a wave.
    const auto document = [](int i) {
        const std::string minute = "2024010108" + std::to_string(10 + i);
        return new CTestDocument("/" + std::to_string(i) + ".xml", "TRIAL-A", "S-01", "P-1", "V1",
                                 {{minute + "00", minute + "10", "r", 1, 1, 12, 1, 2}});
    };
    for (int i = 0; i < 6; ++i)
        Add(document(i))->LoadECGs();
    SendValue(m_probe, "ExpandTree", 999);
    QApplication::processEvents();
    const std::string allOpen = Outline();
    const std::string allShown = ShownRows(*m_tree);
    ASSERT_GT(std::count(allShown.begin(), allShown.end(), '\n'), 100) << allShown;

    ASSERT_TRUE(m_pool->ForgetChangedDocument("/3.xml", true));
    CTestDocument* again = document(3);
    again->LoadECGs();
    Add(again);
    QApplication::processEvents();
    ASSERT_NE(Outline(), allOpen) << "the recording opened again is closed";
    m_tree->scrollToBottom();
    struct FirstRowMeasures : QStyledItemDelegate
    {
        using QStyledItemDelegate::QStyledItemDelegate;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            if (index.row() == 0 && !index.parent().isValid())
                ++count;
            return QStyledItemDelegate::sizeHint(option, index);
        }
        mutable int count = 0;
    } measures(m_tree);
    QAbstractItemDelegate* const own = m_tree->itemDelegate();
    m_tree->setItemDelegate(&measures);
    QApplication::processEvents();
    measures.count = 0;

    SendValue(m_probe, "ExpandTree", 999);
    QApplication::processEvents();
    EXPECT_EQ(measures.count, 0) << "the view laid out every row again";
    EXPECT_EQ(Outline(), allOpen);
    EXPECT_EQ(ShownRows(*m_tree), allShown);

    // One beat closed by the user, and the set of another recording: Expand All opens them again.
    const QModelIndex visit = Descend(Root(), {0, 0, 0, 0});
    const QModelIndex set = Child(Child(visit, 1), 0);
    m_tree->collapse(Child(Child(Child(visit, 4), 0), 5));
    m_tree->collapse(set);
    QApplication::processEvents();
    ASSERT_NE(Outline(), allOpen);
    measures.count = 0;
    SendValue(m_probe, "ExpandTree", 999);
    QApplication::processEvents();
    EXPECT_EQ(measures.count, 0) << "the view laid out every row again";
    m_tree->setItemDelegate(own);
    EXPECT_EQ(Outline(), allOpen);
    EXPECT_EQ(ShownRows(*m_tree), allShown);
}

// A file of two recordings opened again, both where they stood: each keeps its own row.
TEST_F(FenwaryPage, AFileOfTwoRecordingsOpenedAgainKeepsBothRows)
{
    const std::vector<ZEVO::Fenwary::Test::SeriesSpec> series{{"20240101080000", "20240101080010", "a0", 1, 0, 6, 1, 2},
                                                              {"20240101083000", "20240101083010", "a1", 1, 0, 6, 1, 2}};
    auto* a = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1", series));
    auto* b = Add(new CTestDocument("/b.xml", "TRIAL-A", "S-01", "P-1", "V1", {{"20240101090000", "", "b0", 1}}));
    a->LoadECGs();
    b->LoadECGs();
    SendValue(m_probe, "ExpandTree", 999);
    QApplication::processEvents();
    const QModelIndex visit = Descend(Root(), {0, 0, 0, 0});
    ASSERT_EQ(Count(visit), 3) << Outline();
    m_tree->setCurrentIndex(visit);
    const std::string before = Outline();
    int changed = 0;
    const auto* model = m_tree->model();
    const QMetaObject::Connection counting[] = {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&changed] { ++changed; }),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&changed] { ++changed; }),
    };

    ASSERT_TRUE(m_pool->ForgetChangedDocument("/a.xml", true));
    auto* next = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1", series));
    QApplication::processEvents();
    for (const QMetaObject::Connection& connection : counting)
        QObject::disconnect(connection);

    EXPECT_EQ(changed, 0);
    EXPECT_EQ(m_tree->currentIndex(), Descend(Root(), {0, 0, 0, 0}));
    const auto& control = *static_cast<const ZEVO::Fenwary::CFDATreeListCtrl*>(m_tree);
    std::vector<ZEVO::CECGDocument*> recordings;
    std::vector<int> seriesIndexes;
    for (int i = 0; i < Count(visit); ++i) {
        const auto item = control.GetItemStruct(Child(visit, i));
        recordings.push_back(item->GetDocument());
        seriesIndexes.push_back(item->GetSeriesIndex());
    }
    EXPECT_EQ(std::count(recordings.begin(), recordings.end(), next), 2);
    EXPECT_EQ(std::count(recordings.begin(), recordings.end(), b), 1);
    // Each row stands for the recording of its own time.
    std::vector<std::string> texts;
    for (int i = 0; i < Count(visit); ++i) {
        if (recordings[static_cast<std::size_t>(i)] != next)
            continue;
        texts.push_back(Text(Child(visit, i)));
        EXPECT_EQ(texts.back().substr(12, 8), seriesIndexes[static_cast<std::size_t>(i)] == 0 ? "08:00:00" : "08:30:00");
    }
    EXPECT_EQ(Outline(), ClosedAndEmptied(before, texts));
}

TEST_F(FenwaryPage, ExpandTreeFiltersAndClearing)
{
    auto* a = Add(new CTestDocument("/a.xml", "T1", "S", "P", "V", {{"20240101080000", "", "r"}}));
    Add(new CTestDocument("/b.xml", "T2", "S", "P", "V"));
    SendValue(m_probe, "ExpandTree", 0);
    EXPECT_EQ(Outline(), "+Examinations\n  Examination Code: T2\n  Examination Code: T1\n");

    // A row filled before keeps receiving documents that join it while collapsed.
    SendValue(m_probe, "ExpandTree", 1);
    m_tree->collapse(Child(Root(), 1));
    Add(new CTestDocument("/c.xml", "T1", "S2", "P", "V"));
    EXPECT_EQ(Count(Child(Root(), 1)), 2);

    SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{a});
    EXPECT_EQ(Outline(), "+Examinations (FILTERED)\n  Examination Code: T1\n");
    m_probe.SendNullData("FilterOff");
    EXPECT_EQ(Text(m_tree->model()->index(0, 0)), "Examinations");
    EXPECT_EQ(Count(Root()), 2);

    m_journal.clear();
    m_probe.SendNullData("EndOfParsingInputFiles");
    ASSERT_FALSE(m_journal.empty());
    EXPECT_EQ(m_journal.back(), "Probe.OnData(TREECTRL,OnSelectTrial)");
    EXPECT_EQ(boost::any_cast<ZEVO::Framework::CTrialCodeItem>(m_probe.m_lastPayload).m_label, "T2");

    m_pool->CloseAllDocuments(true);
    EXPECT_EQ(Outline(), "+Examinations\n  No document loaded\n");
}

TEST_F(FenwaryPage, ShowsRealHl7Recordings)
{
    ZEVO::Harnel::CHarnelECGManager reader;
    for (const char* file : {HL7_EXAMPLE, HL7_SAMPLE})
        m_pool->AddDocument(reader.CreateDocument(file, {}).release(), true);
    SendValue(m_probe, "ExpandTree", 999);
    const std::string outline = Outline();
    EXPECT_NE(outline.find("Examination Code: PUK-123-TRL-1"), std::string::npos) << outline;
    // Every annotation row has its text on one line of the common height, the deepest ones too.
    std::vector<QModelIndex> rows{Root()};
    QModelIndex example;
    const int rowHeight = m_tree->visualRect(Root()).height();
    while (!rows.empty()) {
        const QModelIndex row = rows.back();
        rows.pop_back();
        const QString text = row.data().toString();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains('\n')) << text.toStdString();
        // The whole text on hovering, never read as markup.
        EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), ZEVO::Controls::PlainToolTip(text));
        if (text.startsWith("Examination Code: PUK"))
            example = row;
        for (int i = 0; i < Count(row); ++i)
            rows.push_back(Child(row, i));
    }
    ASSERT_TRUE(example.isValid());
    // Wide enough to read the example's annotations, scrolled to them.
    m_window->findChild<QSplitter*>()->setSizes({480, 420});
    m_tree->scrollTo(Descend(example, {0, 0, 0, 0}), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(m_tree->visualRect(example).height(), rowHeight);
    // Longer captions end in "..." inside the pane (the whole text on hovering) rather than
    // running out of it behind a scroll bar.
    QApplication::processEvents();
    EXPECT_LE(m_tree->columnWidth(0), m_tree->viewport()->width());
    EXPECT_EQ(m_tree->horizontalScrollBar()->maximum(), 0);
    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_hl7_recordings.png");
}

namespace {

// The allocations call makes on this thread, where the view does its work, after prepare.
std::uint64_t Allocations(const std::function<void()>& prepare, const std::function<void()>& call)
{
    prepare();
    return ZEVO::Fenwary::Test::AllocationsOf(call);
}

// The rows below row in the tree's order, each with its depth below row.
std::vector<std::pair<int, QModelIndex>> RowsBelow(const QModelIndex& row)
{
    std::vector<std::pair<int, QModelIndex>> rows;
    std::vector<std::pair<int, QModelIndex>> pending;
    for (int i = Count(row) - 1; i >= 0; --i)
        pending.emplace_back(0, Child(row, i));
    while (!pending.empty()) {
        const auto [depth, next] = pending.back();
        pending.pop_back();
        rows.emplace_back(depth, next);
        for (int i = Count(next) - 1; i >= 0; --i)
            pending.emplace_back(depth + 1, Child(next, i));
    }
    return rows;
}

} // namespace

// Expanding the whole tree of a day-long recording of 100,000 beats with the "*" key expands every
// one of its rows and makes nothing for a row but what the view itself keeps of an expanded row: no
// caption or item for the rows out of sight. Counted, not timed, so no load on the machine moves it.
TEST_F(FenwaryPage, ADayLongRecordingExpandsEveryRowMakingNothingForRowsOutOfSight)
{
    const auto [tenSeconds, dayLong] = AddTenSecondAndDayLongRecordings();
    ASSERT_EQ((*dayLong)[0]->m_annotationSets[0]->size(), 200000u);
    // The tree of that document alone, collapsed below its root, the root current.
    const auto showOnly = [&](ZEVO::CECGDocument* document) {
        return [this, document] {
            SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{document});
            m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
            QApplication::processEvents();
        };
    };
    const auto expandAll = [this] {
        QTest::keyClick(m_tree, Qt::Key_Asterisk);
        QApplication::processEvents();
    };
    const std::uint64_t tenSecondTree = Allocations(showOnly(tenSeconds), expandAll);
    const std::uint64_t dayLongTree = Allocations(showOnly(dayLong), expandAll);
    // Rows that hold rows, the ones the view records as expanded: trial, site, subject, visit,
    // recording, set, and each beat (with its R peak under it). The view makes about two allocations
    // for each (its persistent index and its room in the view's record); a caption or item made for
    // each of the beats and peaks would add two more, and made on every expansion more still.
    const double moreExpandedRows = (6 + 100000) - (6 + 12);
    const double perRow = (static_cast<double>(dayLongTree) - static_cast<double>(tenSecondTree)) / moreExpandedRows;
    std::printf("expanding: 10 s tree %llu allocations, day-long tree %llu, %.3f for each more expanded row\n",
                static_cast<unsigned long long>(tenSecondTree), static_cast<unsigned long long>(dayLongTree), perRow);
    EXPECT_LE(perRow, 3.0) << dayLongTree << " allocations against " << tenSecondTree;
    // Every beat of the day-long tree was expanded, the last one too.
    const QModelIndex set = Descend(m_tree->model()->index(0, 0), {0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Count(set), 100000);
    EXPECT_TRUE(m_tree->isExpanded(Child(set, 0)));
    EXPECT_TRUE(m_tree->isExpanded(Child(set, 99999)));

    // The "*" key expanded every row of the ten-second tree, its twelve beats and their peaks
    // among them.
    showOnly(tenSeconds)();
    expandAll();
    const auto rows = RowsBelow(m_tree->model()->index(0, 0));
    EXPECT_EQ(rows.size(), 5u + 1u + 2u * 12u);
    // The column was fitted after the burst: each row's text fits, or the pane is full.
    for (const auto& [depth, row] : rows) {
        EXPECT_TRUE(m_tree->isExpanded(row) || Count(row) == 0) << Text(row);
        const int wanted = m_tree->fontMetrics().horizontalAdvance(row.data().toString()) + (depth + 1) * m_tree->indentation();
        EXPECT_GE(m_tree->columnWidth(0), std::min(wanted, m_tree->viewport()->width())) << Text(row);
    }

    // The day-long tree's first beats fill the pane; the screenshot shows them.
    showOnly(dayLong)();
    expandAll();
    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_day_long_expanded.png");
}

// A long annotation set has a row for every annotation as soon as it is opened, once each, in
// the set's order and nesting, each sending its own annotation and position; End reaches the
// set's last beat. So too for a set whose beats hold many children each, open at the same time.
TEST_F(FenwaryPage, ALongAnnotationSetHasEveryRowOnceOpened)
{
    auto* wide = Add(new CTestDocument("/wide.xml", "T-WIDE", "S", "P", "V",
                                       {{"20240101080000", "20240101080010", "w", 1, 0, 5, 2, 70}}));
    auto* document = Add(new CTestDocument("/long.xml", "T-LONG", "S", "P", "V",
                                           {{"20240101080000", "20240101090000", "r", 1, 0, 700, 3}}));
    SendValue(m_probe, "ExpandTree", 5);
    const QModelIndex wideSet = Descend(Root(), {0, 0, 0, 0, 0, 0});
    const QModelIndex set = Descend(Root(), {1, 0, 0, 0, 0, 0});
    ASSERT_EQ(Text(set), "Annotation Set ");
    m_tree->expand(wideSet);
    m_tree->expand(set);
    QApplication::processEvents();
    ASSERT_EQ(Count(set), 700);
    ASSERT_EQ(Count(wideSet), 5);
    ASSERT_EQ(Count(Child(wideSet, 4)), 70);
    // End and Ctrl+End go to the set's last beat, the last row shown while the beats are closed.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        m_tree->setCurrentIndex(set);
        QTest::keyClick(m_tree, Qt::Key_End, modifiers);
        EXPECT_EQ(m_tree->currentIndex(), Child(set, 699));
        EXPECT_TRUE(m_tree->visualRect(Child(set, 699)).intersects(m_tree->viewport()->rect()));
    }

    // Every annotation of each set in pre-order, with its depth, against the rows.
    for (const auto& [shown, source] : {std::pair{wideSet, wide}, std::pair{set, document}}) {
        const ZEVO::CECGAnnotationSet& annotations = *(*source)[0]->m_annotationSets[0];
        std::vector<std::pair<int, const ZEVO::CECGAnnotation*>> expected;
        for (auto it = annotations.begin(); it != annotations.end(); ++it)
            expected.emplace_back(ZEVO::CECGAnnotationSet::depth(it), it->get());
        const auto rows = RowsBelow(shown);
        ASSERT_EQ(rows.size(), expected.size());
        std::vector<QModelIndex> lastAtDepth;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto [depth, row] = rows[i];
            EXPECT_EQ(depth, expected[i].first) << i;
            // The parent the view is told is the row it came from.
            ASSERT_LE(static_cast<std::size_t>(depth), lastAtDepth.size()) << i;
            EXPECT_EQ(row.parent(), depth == 0 ? shown : lastAtDepth[static_cast<std::size_t>(depth) - 1]) << i;
            lastAtDepth.resize(static_cast<std::size_t>(depth) + 1);
            lastAtDepth.back() = row;
            m_tree->setCurrentIndex(row);
            const auto selected = boost::any_cast<ZEVO::Framework::CAnnotationItem>(m_probe.m_lastPayload);
            ASSERT_EQ(selected.m_pAnnotation, expected[i].second) << i << ": " << Text(row);
            EXPECT_EQ(selected.m_iAnnotationIndex, i);
            EXPECT_EQ(selected.m_pAnnotationSet, &annotations);
        }
    }
    // A beat's row gives its times and lead domain; a beat with its peak opens.
    EXPECT_EQ(Text(Child(set, 1)), "QRS [0.8s - 0.9s] [Lead(s) Domain: All]");
    EXPECT_TRUE(m_tree->model()->hasChildren(Child(set, 0)));
    EXPECT_FALSE(m_tree->model()->hasChildren(Child(set, 1)));
    // Selecting each row opened the beats above it: End now reaches the last beat's peak.
    m_tree->setCurrentIndex(set);
    QTest::keyClick(m_tree, Qt::Key_End);
    EXPECT_EQ(m_tree->currentIndex(), Child(Child(set, 699), 0));
}

namespace {

// What the user does to a set's rows, for what the view makes doing it.
struct SetAction
{
    const char* name;
    // From the set row current and collapsed: what comes before the action.
    std::function<void(QTreeView*, const QModelIndex& set)> prepare;
    std::function<void(QTreeView*, const QModelIndex& set)> act;
};

} // namespace

// Opening a day-long recording's annotation set (100,000 beats, each with its R peak), going from its
// first beat to its last with End, and a page down make about what the same on a 10 s recording's set
// makes (12 beats): the view asks the model only for the rows it shows, and no row's item is built
// before it is shown. Making every row's item, or asking the model for every row's caption, makes
// 100,000 and more. Counted, not timed, so no load on the machine moves it. Expand All of the
// day-long set leaves its last beat expanded.
TEST_F(FenwaryPage, ADayLongAnnotationSetOpensScrollsAndExpandsMakingOnlyTheRowsItShows)
{
    const auto [tenSeconds, dayLong] = AddTenSecondAndDayLongRecordings();

    // The tree of that document alone, opened down to its annotation set, which is current.
    const auto setOf = [this](ZEVO::CECGDocument* document) {
        SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{document});
        SendValue(m_probe, "ExpandTree", 5);
        const QModelIndex set = Descend(m_tree->model()->index(0, 0), {0, 0, 0, 0, 0, 0});
        m_tree->setCurrentIndex(set);
        m_tree->scrollTo(set, QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        return set;
    };
    const auto opened = [](QTreeView* tree, const QModelIndex& set) {
        tree->expand(set);
        QApplication::processEvents();
    };
    const auto key = [](Qt::Key pressed) {
        return [pressed](QTreeView* tree, const QModelIndex&) {
            QTest::keyClick(tree, pressed);
            QApplication::processEvents();
        };
    };
    // The set opened and its first beat current, as after a click on it.
    const auto atFirstBeat = [opened](QTreeView* tree, const QModelIndex& set) {
        opened(tree, set);
        tree->setCurrentIndex(tree->model()->index(0, 0, set));
        QApplication::processEvents();
    };
    const SetAction actions[] = {
        {"opening the set", [](QTreeView*, const QModelIndex&) {}, opened},
        {"End to the last beat", atFirstBeat, key(Qt::Key_End)},
        {"a page down", atFirstBeat, key(Qt::Key_PageDown)},
    };
    std::uint64_t tenSecondOpening = 0;
    for (const SetAction& action : actions) {
        QModelIndex set;
        const auto count = [&](ZEVO::CECGDocument* document) {
            return Allocations([&] { set = setOf(document), action.prepare(m_tree, set); },
                               [&] { action.act(m_tree, set); });
        };
        const std::uint64_t tenSecondSet = count(tenSeconds);
        if (&action == &actions[0])
            tenSecondOpening = tenSecondSet;
        // On the 10 s set End and Page Down only move the current row (its rows fit in the pane); on
        // the day-long set they show a pane of new rows, about what opening a set shows.
        const std::uint64_t reference = std::max(tenSecondSet, tenSecondOpening);
        const std::uint64_t dayLongSet = count(dayLong);
        std::printf("%s: 10 s set %llu allocations, day-long set %llu\n", action.name,
                    static_cast<unsigned long long>(tenSecondSet), static_cast<unsigned long long>(dayLongSet));
        EXPECT_LE(dayLongSet, 3 * reference) << action.name;
        if (&action == &actions[1]) {
            EXPECT_EQ(m_tree->currentIndex(), Child(set, 99999));
        }
    }

    // Expand All of the set, with "*" or with the whole tree's "ExpandTree" 999: the last beat
    // is expanded, and End reaches its R peak.
    for (const bool byMessage : {false, true}) {
        const QModelIndex set = setOf(dayLong);
        if (byMessage)
            SendValue(m_probe, "ExpandTree", 999);
        else
            QTest::keyClick(m_tree, Qt::Key_Asterisk);
        QApplication::processEvents();
        const QModelIndex lastBeat = Child(set, 99999);
        ASSERT_TRUE(lastBeat.isValid());
        EXPECT_TRUE(m_tree->isExpanded(set));
        EXPECT_TRUE(m_tree->isExpanded(lastBeat)) << (byMessage ? "ExpandTree" : "*");
        EXPECT_TRUE(m_tree->isExpanded(Child(set, 50000)));
        QTest::keyClick(m_tree, Qt::Key_End);
        EXPECT_EQ(m_tree->currentIndex(), Child(lastBeat, 0));
        EXPECT_EQ(Text(m_tree->currentIndex()).rfind("R Max [", 0), 0u) << Text(m_tree->currentIndex());
    }
    // Wide enough to read the last beats' rows.
    m_window->findChild<QSplitter*>()->setSizes({560, 340});
    m_tree->scrollTo(m_tree->currentIndex());
    QApplication::processEvents();
    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_day_long_set_at_its_last_beat.png");
}
