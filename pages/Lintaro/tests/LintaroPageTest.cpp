/*
 * Drives the summary page in a window: tree rows are selected or messages are sent through
 * m_probe, and the plain text of the details view is read back. The fixture looks up the page and
 * the tree by name. Click goes through the tree, while the later tests build trial and visit items
 * by hand and send them directly. Documents go into the pool, which owns them and announces them
 * to the page, so the page's two indexes follow what is opened and closed.
 */
#include "pages/Lintaro/CLintaro.h"

#include "pages/Fenwary/tests/CTestDocument.h"
#include "pages/Lintaro/CDetailsView.h"

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "pages/Frame/tests/PageFixture.h"

#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Framework::Testing::CRecordingModule;
using ZEVO::Lintaro::CLintaro;

namespace {

// The first row, from row down in the tree's order, whose caption starts with prefix.
QModelIndex FindRow(const QModelIndex& row, const QString& prefix)
{
    // A row is tested before its children, and a child's whole subtree before the next sibling, so
    // the topmost match wins. row must be valid, since an invalid index has no model; no match
    // gives an invalid index.
    if (row.data().toString().startsWith(prefix))
        return row;
    for (int i = 0; i < row.model()->rowCount(row); ++i)
        if (const QModelIndex found = FindRow(row.model()->index(i, 0, row), prefix); found.isValid())
            return found;
    return QModelIndex();
}

class LintaroPage : public ZEVO::Pages::Testing::CPageFixture
{
protected:
    std::vector<std::string> LeftModules() const override { return {FENWARY_MODULE}; }
    std::vector<std::string> RightModules() const override { return {LINTARO_MODULE}; }

    void Attach() override
    {
        m_page = m_window->findChild<CLintaro*>("Lintaro");
        ASSERT_NE(m_page, nullptr);
        m_view = m_page->GetView();
        ASSERT_NE(m_view, nullptr);
        m_tree = m_window->findChild<QTreeView*>("TREECTRL");
        ASSERT_NE(m_tree, nullptr);
    }

    std::string Shown() const { return m_view->toPlainText().toStdString(); }

    bool Shows(const std::string& text) const { return Shown().find(text) != std::string::npos; }

    // Clicks the first row whose text starts with prefix, expanding the tree first.
    void Click(const QString& prefix)
    {
        m_probe.SendData("ExpandTree", 999);
        const QModelIndex row = FindRow(m_tree->model()->index(0, 0), prefix);
        // Leaves only Click when the row is missing: the failure is recorded, but the calling test
        // goes on with the old selection.
        ASSERT_TRUE(row.isValid()) << prefix.toStdString();
        m_tree->setCurrentIndex(row);
    }

    void Save(const char* name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        m_window->grab().save(QString(SCREENSHOT_DIR "/") + name);
    }

    CTestDocument* Add(const std::string& path, const std::string& trial, const std::string& subject,
                       const std::string& visit)
    {
        // Site and series are fixed, so each call adds one recording at SITE-1. The pool owns the
        // document; the returned pointer is good until the pool closes it.
        auto* document = new CTestDocument(path, trial, "SITE-1", subject, visit, {{"20240101080000", "", ""}});
        m_pool->AddDocument(document, true);
        return document;
    }

    CLintaro* m_page = nullptr;
    ZEVO::Lintaro::CDetailsView* m_view = nullptr;
    QTreeView* m_tree = nullptr;
};

} // namespace

TEST_F(LintaroPage, StartsOnTheEmptyPageAndShowsTheSummaryOfEachSelectedRow)
{
    EXPECT_EQ(m_page->windowTitle().toStdString(), "Summary");
    EXPECT_TRUE(Shows("Select an examination")) << Shown();

    ZEVO::Harnel::CHarnelECGManager reader;
    m_pool->AddDocument(reader.CreateDocument(HL7_EXAMPLE, {}).release(), true);
    m_pool->AddDocument(reader.CreateDocument(HL7_SAMPLE, {}).release(), true);

    Click("Examinations");
    // The two files count as two trials, so their headers must carry different trial keys.
    EXPECT_TRUE(Shows("Trials\n2")) << Shown();
    Click("Subject: ");
    EXPECT_TRUE(Shows("Subject: ")) << Shown();
    Click("Visit: ");
    EXPECT_TRUE(Shows("Visit: ")) << Shown();
    Save("summary_visit.png");

    Click("Annotation Set");
    EXPECT_TRUE(Shows("TYPE:")) << Shown();
    const QModelIndex set = FindRow(m_tree->model()->index(0, 0), "Annotation Set");
    m_tree->expand(set);
    ASSERT_GT(m_tree->model()->rowCount(set), 0);
    const QModelIndex first = m_tree->model()->index(0, 0, set);
    m_tree->setCurrentIndex(first);
    const std::string label = first.data().toString().toStdString();
    // Only the label's first word is looked for; without a blank, find gives npos and substr keeps
    // the whole label.
    EXPECT_TRUE(Shows(label.substr(0, label.find(' ')))) << Shown();
    Save("summary_annotation.png");

    // Keys and right clicks do nothing in the view.
    const std::string before = Shown();
    QTest::keyClick(m_view, Qt::Key_A);
    QTest::mouseClick(m_view->viewport(), Qt::RightButton);
    EXPECT_EQ(Shown(), before);
}

TEST_F(LintaroPage, CountsOnlyTheFilteredDocumentsWhenTheUserAsksAndForgetsClosedOnes)
{
    auto* a = Add("/a.xml", "TR", "P-1", "V1");
    Add("/b.xml", "TR", "P-2", "V1");
    Add("/c.xml", "TR", "P-3", "V2");
    m_pool->DocumentOpened("/a.xml", a); // the pool announces it again: indexed once
    EXPECT_EQ(m_page->GetAllIndex().DocumentCount(), 3u);

    ZEVO::Framework::CTrialCodeItem trial;
    trial.m_label = "TR";
    // The item lists one document, yet three subjects are expected: the page takes its counts from
    // the index, not from the item.
    trial.m_documents = {a};
    m_probe.SendData("OnSelectTrial", trial);
    EXPECT_TRUE(Shows("Subjects\n3")) << Shown();

    auto* group = m_page->findChild<QGroupBox*>("ctl5024");
    auto* all = m_page->findChild<QRadioButton*>("ctl6006");
    auto* filtered = m_page->findChild<QRadioButton*>("ctl6007");
    ASSERT_TRUE(group && all && filtered);
    EXPECT_FALSE(group->isVisible());

    m_probe.SendData("FilterOn", std::vector<ZEVO::CECGDocument*>{a});
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(m_page->GetFilteredIndex().DocumentCount(), 1u);
    EXPECT_TRUE(Shows("Subjects\n3")); // not rebuilt by the filter
    Save("summary_trial_filter_on.png");

    // Choosing the filtered index redraws the last selection at once: of P-1, P-2 and P-3 just P-1
    // is left.
    filtered->click();
    EXPECT_TRUE(Shows("Subjects\n1")) << Shown();
    // Empties the view but keeps the last selection, which the next click brings back.
    m_probe.SendNullData("OnUnselect");
    EXPECT_EQ(Shown(), "");
    all->click(); // shows the last selection again
    EXPECT_TRUE(Shows("Subjects\n3")) << Shown();
    filtered->click();

    m_probe.SendNullData("FilterOff");
    EXPECT_FALSE(group->isVisible());
    // Without a filter the full index is in use although the filtered button stays chosen; the
    // button counts again once a filter is on.
    EXPECT_EQ(&m_page->GetIndexInUse(), &m_page->GetAllIndex());
    m_probe.SendData("FilterOn", std::vector<ZEVO::CECGDocument*>{a});
    EXPECT_TRUE(filtered->isChecked()); // the choice outlives the filter
    EXPECT_EQ(&m_page->GetIndexInUse(), &m_page->GetFilteredIndex());

    // Opened while only the filtered documents count: counted in both indexes.
    Add("/d.xml", "TR", "P-4", "V1");
    EXPECT_EQ(m_page->GetFilteredIndex().DocumentCount(), 2u);
    EXPECT_EQ(m_page->GetAllIndex().DocumentCount(), 4u);

    // Closing the documents empties both indexes and forgets the last selection.
    m_pool->CloseAllDocuments(true);
    // The documents are gone with the pool's entries, so a and trial.m_documents must not be
    // followed from here on.
    EXPECT_EQ(m_page->GetAllIndex().DocumentCount(), 0u);
    EXPECT_EQ(m_page->GetFilteredIndex().DocumentCount(), 0u);
    EXPECT_EQ(Shown(), "");
    all->click(); // would show the closed document's trial
    EXPECT_EQ(Shown(), "");
}

TEST_F(LintaroPage, LooksATrialWithoutExtensionUpUnderTheKeyItIsFiledUnder)
{
    auto* rooted = Add("/r.xml", "", "P-1", "V1");
    ZEVO::TESSARK::Study::SetOID(rooted->m_annotatedECG, "2.16.840.1");
    // Add filed the document before its root was set, and an index ignores a document it already
    // holds. Clearing first lets the second announcement file it under 2.16.840.1.
    m_page->OnDocumentsCleared();
    m_pool->DocumentOpened("/r.xml", rooted);
    ZEVO::Framework::CTrialCodeItem trial;
    trial.m_label = "MISSING_CLINICAL_TRIAL"; // the tree's caption for it
    trial.m_documents = {rooted};
    m_probe.SendData("OnSelectTrial", trial);
    EXPECT_TRUE(Shows("Examination Code: 2.16.840.1")) << Shown();
    EXPECT_TRUE(Shows("ECGs\n1")) << Shown();

    // A visit code with blanks around it finds its subjects.
    auto* spaced = Add("/s.xml", "TR", "P-9", "  V 2 ");
    // The item gets no label, so the key has to come from the document: "  V 2 " is trimmed to "V
    // 2", under which P-9 is filed.
    ZEVO::Framework::CVisitItem visit;
    visit.m_documents = {spaced};
    m_probe.SendData("OnSelectVisit", visit);
    EXPECT_TRUE(Shows("Subjects with this visit\n1\nP-9")) << Shown();
}
