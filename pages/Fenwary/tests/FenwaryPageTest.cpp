#include "pages/Fenwary/tests/CTestDocument.h"

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "controls/PlainText.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CAnnotationSetItem.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "pages/Frame/tests/PageFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Framework::Testing::CRecordingModule;

namespace {

// The tree as indented text: two blanks per level, "+" before an expanded row.
std::string Outline(QTreeWidgetItem* row, int depth = 0)
{
    std::string text = std::string(static_cast<std::size_t>(depth) * 2, ' ')
        + (row->isExpanded() && row->childCount() > 0 ? "+" : "") + row->text(0).toStdString() + "\n";
    for (int i = 0; i < row->childCount(); ++i)
        text += Outline(row->child(i), depth + 1);
    return text;
}

class FenwaryPage : public ZEVO::Pages::Testing::CPageFixture
{
protected:
    std::vector<std::string> LeftModules() const override { return {FENWARY_MODULE}; }
    QSize WindowSize() const override { return QSize(900, 700); }

    void Attach() override
    {
        m_tree = m_window->findChild<QTreeWidget*>("TREECTRL");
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

    QTreeWidget* m_tree = nullptr;
};

template <class T>
void SendValue(CRecordingModule& probe, const char* name, const T& value)
{
    probe.SendData(name, value);
}

} // namespace

TEST_F(FenwaryPage, GroupsDocumentsNewestFirstAndSendsTheSelectionOfEachLevel)
{
    EXPECT_EQ(Outline(m_tree->topLevelItem(0)), "+Examinations\n  No document loaded\n");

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
    EXPECT_EQ(Outline(m_tree->topLevelItem(0)),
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

    QTreeWidgetItem* visit = m_tree->topLevelItem(0)->child(1)->child(0)->child(0)->child(0);
    m_journal.clear();
    m_tree->setCurrentItem(visit);
    ASSERT_EQ(m_journal, (std::vector<std::string>{"Probe.OnData(TREECTRL,OnSelectVisit)"}));
    const auto visitItem = boost::any_cast<ZEVO::Framework::CVisitItem>(m_probe.m_lastPayload);
    EXPECT_EQ(visitItem.m_label, "V1");
    EXPECT_EQ(visitItem.m_documents.size(), 2u);

    m_tree->setCurrentItem(visit->child(2));
    const auto session = boost::any_cast<ZEVO::Framework::CTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(session.m_pDocument, a);
    EXPECT_EQ(session.m_iSeriesIndex, 0u);
    EXPECT_EQ(session.m_pSeries, (*a)[0].get());

    m_tree->setCurrentItem(visit->child(2)->child(1));
    const auto derived = boost::any_cast<ZEVO::Framework::CDerivedTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(derived.m_pDerivedSeries, (*a)[0]->GetMedian(0));

    m_tree->setCurrentItem(visit->child(2)->child(0));
    const auto set = boost::any_cast<ZEVO::Framework::CAnnotationSetItem>(m_probe.m_lastPayload);
    EXPECT_EQ(set.m_pAnnotationSet, (*a)[0]->m_annotationSets[0].get());

    // Selections from elsewhere move the tree without an echo.
    m_journal.clear();
    ZEVO::Framework::CTimeSessionItem second;
    second.m_pDocument = a;
    second.m_iSeriesIndex = 1;
    m_probe.SendData("OnSelectTimeSession", second);
    EXPECT_EQ(m_tree->currentItem(), visit->child(0));
    m_probe.SendData("OnSelectVisit", ZEVO::Framework::CVisitItem());
    EXPECT_TRUE(m_tree->selectedItems().isEmpty());
    for (const std::string& entry : m_journal)
        EXPECT_EQ(entry.find("Probe.OnData(TREECTRL"), std::string::npos) << entry;
    // The next selection of the user's is sent.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    EXPECT_EQ(m_journal.back(), "Probe.OnData(TREECTRL,OnSelectRoot)");

    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_test_documents.png");
}

TEST_F(FenwaryPage, UnloadedDocumentLosesTheRowsBelowItsRecordingsUntilExpandedAgain)
{
    auto* a = Add(new CTestDocument("/a.xml", "TRIAL-A", "S-01", "P-1", "V1",
                                    {{"20240101080000", "20240101080010.050", "a0", 1, 1}}));
    SendValue(m_probe, "ExpandTree", 999);
    QTreeWidgetItem* recording = m_tree->topLevelItem(0)->child(0)->child(0)->child(0)->child(0)->child(0);
    ASSERT_EQ(recording->childCount(), 2);
    m_tree->setCurrentItem(recording->child(0));
    m_journal.clear();

    m_pool->DocumentUnloaded("/a.xml", a);
    EXPECT_EQ(recording->childCount(), 0);
    EXPECT_TRUE(m_journal.empty()) << "the tree sent a selection of its own";
    recording->setExpanded(true);
    EXPECT_EQ(Outline(recording), "+01-Jan-2024 08:00:00 (10.050 sec)\n  Annotation Set \n  Derived Series\n");
}

TEST_F(FenwaryPage, ExpandTreeFiltersAndClearing)
{
    auto* a = Add(new CTestDocument("/a.xml", "T1", "S", "P", "V", {{"20240101080000", "", "r"}}));
    Add(new CTestDocument("/b.xml", "T2", "S", "P", "V"));
    SendValue(m_probe, "ExpandTree", 0);
    EXPECT_EQ(Outline(m_tree->topLevelItem(0)), "+Examinations\n  Examination Code: T2\n  Examination Code: T1\n");

    // A row filled before keeps receiving documents that join it while collapsed.
    SendValue(m_probe, "ExpandTree", 1);
    m_tree->topLevelItem(0)->child(1)->setExpanded(false);
    Add(new CTestDocument("/c.xml", "T1", "S2", "P", "V"));
    EXPECT_EQ(m_tree->topLevelItem(0)->child(1)->childCount(), 2);

    SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{a});
    EXPECT_EQ(Outline(m_tree->topLevelItem(0)), "+Examinations (FILTERED)\n  Examination Code: T1\n");
    m_probe.SendNullData("FilterOff");
    EXPECT_EQ(m_tree->topLevelItem(0)->text(0), "Examinations");
    EXPECT_EQ(m_tree->topLevelItem(0)->childCount(), 2);

    m_journal.clear();
    m_probe.SendNullData("EndOfParsingInputFiles");
    ASSERT_FALSE(m_journal.empty());
    EXPECT_EQ(m_journal.back(), "Probe.OnData(TREECTRL,OnSelectTrial)");
    EXPECT_EQ(boost::any_cast<ZEVO::Framework::CTrialCodeItem>(m_probe.m_lastPayload).m_label, "T2");

    m_pool->CloseAllDocuments(true);
    EXPECT_EQ(Outline(m_tree->topLevelItem(0)), "+Examinations\n  No document loaded\n");
}

TEST_F(FenwaryPage, ShowsRealHl7Recordings)
{
    ZEVO::Harnel::CHarnelECGManager reader;
    for (const char* file : {HL7_EXAMPLE, HL7_SAMPLE})
        m_pool->AddDocument(reader.CreateDocument(file, {}).release(), true);
    SendValue(m_probe, "ExpandTree", 999);
    const std::string outline = Outline(m_tree->topLevelItem(0));
    EXPECT_NE(outline.find("Examination Code: PUK-123-TRL-1"), std::string::npos) << outline;
    // Every annotation row has its text on one line of the common height, the deepest ones too.
    std::vector<QTreeWidgetItem*> rows{m_tree->topLevelItem(0)};
    QTreeWidgetItem* example = nullptr;
    const int rowHeight = m_tree->visualItemRect(m_tree->topLevelItem(0)).height();
    while (!rows.empty()) {
        QTreeWidgetItem* row = rows.back();
        rows.pop_back();
        EXPECT_FALSE(row->text(0).isEmpty());
        EXPECT_FALSE(row->text(0).contains('\n')) << row->text(0).toStdString();
        // The whole text on hovering, never read as markup.
        EXPECT_EQ(row->toolTip(0), ZEVO::Controls::PlainToolTip(row->text(0)));
        if (row->text(0).startsWith("Examination Code: PUK"))
            example = row;
        for (int i = 0; i < row->childCount(); ++i)
            rows.push_back(row->child(i));
    }
    ASSERT_NE(example, nullptr);
    // Wide enough to read the example's annotations, scrolled to them.
    m_window->findChild<QSplitter*>()->setSizes({480, 420});
    m_tree->scrollToItem(example->child(0)->child(0)->child(0)->child(0), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(m_tree->visualItemRect(example).height(), rowHeight);
    // Longer captions end in "..." inside the pane (the whole text on hovering) rather than
    // running out of it behind a scroll bar.
    QApplication::processEvents();
    EXPECT_LE(m_tree->columnWidth(0), m_tree->viewport()->width());
    EXPECT_EQ(m_tree->horizontalScrollBar()->maximum(), 0);
    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_hl7_recordings.png");
}

namespace {

// Seconds that call takes, the best of rounds (other processes share the machine).
double BestSeconds(int rounds, const std::function<void()>& prepare, const std::function<void()>& call)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        call();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    }
    return best;
}

// The rows below row in the tree's order, each with its depth below row.
std::vector<std::pair<int, QTreeWidgetItem*>> RowsBelow(QTreeWidgetItem* row)
{
    std::vector<std::pair<int, QTreeWidgetItem*>> rows;
    std::vector<std::pair<int, QTreeWidgetItem*>> pending;
    for (int i = row->childCount() - 1; i >= 0; --i)
        pending.emplace_back(0, row->child(i));
    while (!pending.empty()) {
        const auto [depth, next] = pending.back();
        pending.pop_back();
        rows.emplace_back(depth, next);
        for (int i = next->childCount() - 1; i >= 0; --i)
            pending.emplace_back(depth + 1, next->child(i));
    }
    return rows;
}

} // namespace

// Expanding the tree of a day-long recording of 100,000 beats, with the "*" key or by opening its
// beat annotations, takes no longer than three times what expanding the tree of a 10 s recording
// of the same kind takes (a beat annotation with its R peak under it).
TEST_F(FenwaryPage, ADayLongRecordingExpandsAboutAsFastAsATenSecondOne)
{
    auto* tenSeconds = Add(new CTestDocument("/ten-seconds.xml", "T-10S", "S", "P", "V",
                                             {{"20240101080000", "20240101080010", "s", 1, 0, 12, 1}}));
    auto* dayLong = Add(new CTestDocument("/day-long.xml", "T-24H", "S", "P", "V",
                                          {{"20240101080000", "20240102080000", "d", 1, 0, 100000, 1}}));
    // The recordings are in memory before the clock runs, as after the pages have shown them.
    tenSeconds->LoadECGs();
    dayLong->LoadECGs();
    ASSERT_EQ((*dayLong)[0]->m_annotationSets[0]->size(), 200000u);

    // The scroll bar shows for both trees: what is compared is the making and showing of rows,
    // not the one layout of the pane when a scroll bar appears.
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The tree of that document alone, collapsed below its root, the root current.
    const auto showOnly = [&](ZEVO::CECGDocument* document) {
        return [this, document] {
            SendValue(m_probe, "FilterOn", std::vector<ZEVO::CECGDocument*>{document});
            m_tree->setCurrentItem(m_tree->topLevelItem(0));
            QApplication::processEvents();
        };
    };
    const auto expandAll = [this] {
        QTest::keyClick(m_tree, Qt::Key_Asterisk);
        QApplication::processEvents();
    };
    // Opened down to the recording; then the annotation set is opened as a click does.
    const auto showRecordingOf = [&](ZEVO::CECGDocument* document) {
        return [this, show = showOnly(document)] {
            show();
            SendValue(m_probe, "ExpandTree", 5);
            QApplication::processEvents();
        };
    };
    const auto openAnnotationSet = [this] {
        QTreeWidgetItem* recording = m_tree->topLevelItem(0)->child(0)->child(0)->child(0)->child(0)->child(0);
        recording->child(0)->setExpanded(true);
        QApplication::processEvents();
    };

    double tenSecondTree = 0, dayLongTree = 0, dayLongSet = 0;
    for (int round = 0; round < 3; ++round) {
        tenSecondTree = BestSeconds(3, showOnly(tenSeconds), expandAll);
        dayLongTree = BestSeconds(3, showOnly(dayLong), expandAll);
        dayLongSet = BestSeconds(3, showRecordingOf(dayLong), openAnnotationSet);
        if (dayLongTree <= 3 * tenSecondTree && dayLongSet <= 3 * tenSecondTree)
            break;
    }
    std::printf("expanding: 10 s tree %.4f s, day-long tree %.4f s, day-long annotation set %.4f s\n", tenSecondTree,
                dayLongTree, dayLongSet);
    EXPECT_LE(dayLongTree, 3 * tenSecondTree) << dayLongTree << " s against " << tenSecondTree << " s";
    EXPECT_LE(dayLongSet, 3 * tenSecondTree) << dayLongSet << " s against " << tenSecondTree << " s";

    // The "*" key expanded every row of the ten-second tree, its twelve beats and their peaks
    // among them.
    showOnly(tenSeconds)();
    expandAll();
    const auto rows = RowsBelow(m_tree->topLevelItem(0));
    EXPECT_EQ(rows.size(), 5u + 1u + 2u * 12u);
    // The column was fitted after the burst: each row's text fits, or the pane is full.
    for (const auto& [depth, row] : rows) {
        EXPECT_TRUE(row->isExpanded() || row->childCount() == 0) << row->text(0).toStdString();
        const int wanted = m_tree->fontMetrics().horizontalAdvance(row->text(0)) + (depth + 1) * m_tree->indentation();
        EXPECT_GE(m_tree->columnWidth(0), std::min(wanted, m_tree->viewport()->width())) << row->text(0).toStdString();
    }

    // The day-long tree's first beats fill the pane; the screenshot shows them.
    showOnly(dayLong)();
    expandAll();
    QDir().mkpath(SCREENSHOT_DIR);
    m_window->grab().save(SCREENSHOT_DIR "/study_tree_day_long_expanded.png");
}

// A long annotation set shows its rows as they scroll into view: at the end every annotation has
// its row, once, in the set's order and nesting.
TEST_F(FenwaryPage, ALongAnnotationSetShowsItsRowsAsTheyScrollIntoView)
{
    auto* document = Add(new CTestDocument("/long.xml", "T", "S", "P", "V",
                                           {{"20240101080000", "20240101090000", "r", 1, 0, 700, 3}}));
    SendValue(m_probe, "ExpandTree", 5);
    QTreeWidgetItem* set = m_tree->topLevelItem(0)->child(0)->child(0)->child(0)->child(0)->child(0)->child(0);
    ASSERT_NE(set, nullptr);
    set->setExpanded(true);
    QApplication::processEvents();
    EXPECT_GT(set->childCount(), 0);
    EXPECT_LT(set->childCount(), 700) << "every beat was made at once";

    // Scrolled down step by step, as the scroll bar's arrow does.
    for (int step = 0; step < 10000 && m_tree->verticalScrollBar()->value() < m_tree->verticalScrollBar()->maximum(); ++step) {
        m_tree->verticalScrollBar()->setValue(m_tree->verticalScrollBar()->value() + m_tree->verticalScrollBar()->pageStep());
        QApplication::processEvents();
    }
    ASSERT_EQ(set->childCount(), 700);
    // Every annotation of the set in pre-order, with its depth, against the rows.
    const ZEVO::CECGAnnotationSet& annotations = *(*document)[0]->m_annotationSets[0];
    std::vector<std::pair<int, const ZEVO::CECGAnnotation*>> expected;
    for (auto it = annotations.begin(); it != annotations.end(); ++it)
        expected.emplace_back(ZEVO::CECGAnnotationSet::depth(it), it->get());
    const auto rows = RowsBelow(set);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first) << i;
        m_tree->setCurrentItem(rows[i].second);
        const auto selected = boost::any_cast<ZEVO::Framework::CAnnotationItem>(m_probe.m_lastPayload);
        ASSERT_EQ(selected.m_pAnnotation, expected[i].second) << i << ": " << rows[i].second->text(0).toStdString();
    }
}
