// The recordings of a visit in the tree the program shows, against the order rule read plainly:
// each new recording compared with every row's text.
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/StudyTreeRows.h"
#include "pages/Fenwary/tests/CTestDocument.h"
#include "pages/Fenwary/tests/TestApplication.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO::Fenwary;
using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Fenwary::Test::SeriesSpec;

namespace {

// The rows of one visit kept by the rule as it reads: every sibling's text compared.
class SlowVisit
{
public:
    explicit SlowVisit(bool ascending)
        : m_ascending(ascending)
    {
    }

    void Add(CTestDocument& document)
    {
        for (int series = 0; series < document.m_expectedECGs; ++series) {
            const ItemStruct item(TimeSession, &document, series);
            const SiblingPlace place = FindPlace(
                m_rows.size(), [&](std::size_t i) { return item.Compare(m_rows[i].second); },
                [&](std::size_t i) { return m_rows[i].first == item; }, m_ascending);
            if (!place.m_mergeWith)
                m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(place.m_insertAt), {item, RowText(item)});
        }
    }

    void Remove(const CTestDocument& document)
    {
        std::erase_if(m_rows, [&](const auto& row) { return row.first.GetDocument() == &document; });
    }

    const std::vector<std::pair<ItemStruct, std::string>>& Rows() const { return m_rows; }

private:
    bool m_ascending;
    std::vector<std::pair<ItemStruct, std::string>> m_rows;
};

QModelIndex VisitRow(const CFDATreeListCtrl& tree)
{
    QModelIndex row = tree.RootIndex();
    for (int level = 0; level < 4; ++level)
        row = tree.model()->index(0, 0, row);
    return row;
}

void ExpectRows(const CFDATreeListCtrl& tree, const SlowVisit& slow, const std::string& what)
{
    SCOPED_TRACE(what);
    const QModelIndex visit = VisitRow(tree);
    ASSERT_EQ(static_cast<std::size_t>(tree.model()->rowCount(visit)), slow.Rows().size());
    for (std::size_t i = 0; i < slow.Rows().size(); ++i) {
        const QModelIndex row = tree.model()->index(static_cast<int>(i), 0, visit);
        EXPECT_EQ(row.row(), static_cast<int>(i));
        EXPECT_EQ(row.parent(), visit);
        EXPECT_EQ(row.data().toString().toStdString(), slow.Rows()[i].second) << i;
        EXPECT_TRUE(tree.GetItemStruct(row) == slow.Rows()[i].first) << i;
    }
}

} // namespace

// Recordings of one subject's visit chosen to break a fast order: many of one time, one time with
// and without milliseconds, recordings without start whose identifier does or does not read as a
// time, documents of several recordings, in both orders, filled at once, joined by more once the
// row is filled, and some going.
TEST(StudyTreeRowOrder, AVisitsRecordingsStandAsTheRuleAskedOfEveryRowPutsThem)
{
    ZEVO::Fenwary::Test::TestApplication();
    const std::vector<std::vector<SeriesSpec>> table = {
        {{"20240101090000", "20240101090010", "a"}},
        {{"20240101090000.000", "", "b"}},
        {{"", "", "01-Jan-2024 09:00:00"}},
        {{"20240101090000", "", "c0"}, {"20240101090000", "", "c1"}, {"20240101080000", "", "c2"}},
        {{"", "", "no time"}},
        {{"20240101100000.250", "", "d"}},
        {{"20240101090000.001", "", "e"}},
        {{"19991231235959", "", "f"}},
    };
    for (const bool ascending : {false, true}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        std::vector<std::unique_ptr<CTestDocument>> documents;
        for (int i = 0; i < 240; ++i) {
            // Most of one time; the table's recordings among them, more than once.
            const std::vector<SeriesSpec> series =
                i % 9 == 4 ? table[static_cast<std::size_t>(i / 9) % table.size()]
                           : std::vector<SeriesSpec>{{"20240101090000", "20240101090010", "one"}};
            documents.push_back(std::make_unique<CTestDocument>("/" + std::to_string(i) + ".xml", "T", "S", "P",
                                                                "V", series));
        }
        QWidget page;
        CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 600), &page);
        tree.SetSortAscending(ascending);
        SlowVisit slow(ascending);
        for (std::size_t i = 0; i < 180; ++i) {
            tree.AddDocument(documents[i]->m_path, documents[i].get());
            slow.Add(*documents[i]);
        }
        tree.ExpandToDepth(tree.RootIndex(), 4);
        ExpectRows(tree, slow, "filled");

        // More join the filled row; some go, from the middle row, the last and the first.
        for (std::size_t i = 180; i < 240; ++i) {
            tree.AddDocument(documents[i]->m_path, documents[i].get());
            slow.Add(*documents[i]);
            if (i % 20 == 0) {
                const QModelIndex visit = VisitRow(tree);
                // The middle row, the last and the first, each counted after the one before went.
                for (const auto at : {+[](int rows) { return rows / 2; }, +[](int rows) { return rows - 1; },
                                      +[](int) { return 0; }}) {
                    const int row = at(tree.model()->rowCount(visit));
                    const auto item = tree.GetItemStruct(tree.model()->index(row, 0, visit));
                    ASSERT_TRUE(item.has_value());
                    const ZEVO::CECGDocument* going = item->GetDocument();
                    tree.RemoveDocument(going);
                    slow.Remove(static_cast<const CTestDocument&>(*going));
                }
            }
        }
        ExpectRows(tree, slow, "joined and gone");
        tree.setParent(nullptr);
    }
}
