#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "pages/Frame/tests/PageFixture.h"

#include <QApplication>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The study tree of an HL7 recording read by the suite's reader, in a window of its own.
class StudyTreeUnload : public ZEVO::Pages::Testing::CPageFixture
{
protected:
    std::vector<std::string> LeftModules() const override { return {FENWARY_MODULE}; }
    void Attach() override
    {
        m_tree = m_window->findChild<QTreeView*>("TREECTRL");
        ASSERT_NE(m_tree, nullptr);
    }

    // The first row, depth first, whose text starts with prefix and that has rows below it.
    QModelIndex FindParentRow(const QModelIndex& from, const QString& prefix) const
    {
        const QAbstractItemModel* model = m_tree->model();
        std::vector<QModelIndex> pending{from};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            if (row.data().toString().startsWith(prefix) && model->rowCount(row) > 0)
                return row;
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.push_back(model->index(i, 0, row));
        }
        return QModelIndex();
    }

    // Every row's text, which walks every row the tree has.
    std::string Texts(const QModelIndex& row) const
    {
        std::string text = row.data().toString().toStdString() + "\n";
        for (int i = 0; i < m_tree->model()->rowCount(row); ++i)
            text += Texts(m_tree->model()->index(i, 0, row));
        return text;
    }

    QTreeView* m_tree = nullptr;
};

} // namespace

// A document the pool unloads takes its annotation rows with it before they are freed: with a
// beat's wave current, the tree then shows the recording without rows below it, and opening the
// recording again reads the document anew.
TEST_F(StudyTreeUnload, ADocumentThePoolUnloadsLeavesNoRowOfItsAnnotations)
{
    ZEVO::Harnel::CHarnelECGManager reader;
    ZEVO::CECGDocument* document = reader.CreateDocument(HL7_EXAMPLE, {}).release();
    m_pool->AddDocument(document, true);
    m_probe.SendData("ExpandTree", 999);
    const QModelIndex root = m_tree->model()->index(0, 0);
    const QModelIndex set = FindParentRow(root, "Annotation Set");
    ASSERT_TRUE(set.isValid()) << Texts(root);
    const QPersistentModelIndex recording = set.parent();
    // A beat with rows below it, and its first one current.
    QModelIndex beat;
    for (int i = 0; i < m_tree->model()->rowCount(set) && !beat.isValid(); ++i)
        if (m_tree->model()->rowCount(m_tree->model()->index(i, 0, set)) > 0)
            beat = m_tree->model()->index(i, 0, set);
    ASSERT_TRUE(beat.isValid()) << Texts(set);
    m_tree->setCurrentIndex(m_tree->model()->index(0, 0, beat));
    QApplication::processEvents();
    const std::size_t ecgs = document->size();
    ASSERT_GT(ecgs, 0u);

    m_pool->UnloadOldest({}, true);
    EXPECT_TRUE(document->empty());
    // The view paints and the whole tree is walked again.
    m_tree->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(Texts(root).find("Annotation Set"), std::string::npos) << Texts(root);
    ASSERT_TRUE(recording.isValid());
    EXPECT_EQ(m_tree->model()->rowCount(recording), 0);
    Save(m_window.get(), "study_tree_after_unload");

    m_tree->expand(recording);
    QApplication::processEvents();
    EXPECT_EQ(document->size(), ecgs);
    EXPECT_GT(m_tree->model()->rowCount(recording), 0);
}
