#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "ecgmodel/CECGDocument.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "pages/Fenwary/tests/ShownRows.h"
#include "pages/Frame/tests/PageFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using ZEVO::Fenwary::Test::ShownRows;

namespace {

// The rows below row as indented text, "+" before an expanded row, "?" before a row not yet filled.
std::string ExpandAllOutline(const QTreeView& tree, const QModelIndex& row, int depth = 0)
{
    const QAbstractItemModel& model = *tree.model();
    const bool open = tree.isExpanded(row) && model.rowCount(row) > 0;
    std::string text = std::string(static_cast<std::size_t>(depth) * 2, ' ') + (open ? "+" : "")
        + row.data().toString().toStdString() + "\n";
    for (int i = 0; i < model.rowCount(row); ++i)
        text += ExpandAllOutline(tree, model.index(i, 0, row), depth + 1);
    return text;
}

// What the window showed while Expand All ran.
struct ExpandAllWatch
{
    int ticks = 0;           // timer events the GUI thread handled while the dialog was up
    int treePaints = 0;      // paint events the tree received then
    std::string title;       // of the progress dialog
    std::vector<std::string> progressTexts; // "k of n" texts seen in the bar
    std::vector<std::string> labels;        // running jobs' labels seen
    std::string failure;                    // the failure line's whole text (its tooltip), once shown
    QImage picture;          // the window with the dialog over it
};

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(int& count) : m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int& m_count;
};

class FenwaryExpandAll : public ZEVO::Pages::Testing::CPageFixture
{
protected:
    std::vector<std::string> LeftModules() const override { return {FENWARY_MODULE}; }
    QSize WindowSize() const override { return QSize(900, 600); }
    void Attach() override
    {
        m_tree = m_window->findChild<QTreeView*>("TREECTRL");
        ASSERT_NE(m_tree, nullptr);
        m_control = dynamic_cast<ZEVO::Fenwary::CFDATreeListCtrl*>(m_tree);
        ASSERT_NE(m_control, nullptr);
        // A few short recordings read within the delay the tree grants itself before the dialog
        // takes over: here the dialog reads them all.
        m_control->SetProgressDelay(0);
    }

    // count copies of a 10 s 12-lead HL7 recording in the test's folder, opened by the HL7 reader
    // with their headers only and put in the pool, which shows them in the tree.
    std::vector<ZEVO::CECGDocument*> OpenCopies(int count)
    {
        ZEVO::Harnel::CHarnelECGManager reader;
        std::vector<ZEVO::CECGDocument*> documents;
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path path = m_folder / ("ecg" + std::to_string(i) + ".xml");
            std::filesystem::copy_file(HL7_SAMPLE, path);
            auto document = reader.CreateDocument(path.string(), {});
            EXPECT_EQ(document->size(), 0u) << "the reader read more than the header";
            documents.push_back(document.get());
            m_pool->AddDocument(document.release(), true);
        }
        return documents;
    }

    // Runs expandAll while a timer that fires whenever the GUI thread's event loop runs looks at
    // the progress dialog; onDialog is called while it shows, until it answers true.
    ExpandAllWatch Watch(const std::function<void()>& expandAll, const std::function<bool(QDialog&)>& onDialog = {})
    {
        ExpandAllWatch watch;
        PaintCounter painted(watch.treePaints);
        bool running = false;
        bool told = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!running || dialog == nullptr || dialog->objectName() != "ProgressDialog")
                return;
            ++watch.ticks;
            watch.title = dialog->windowTitle().toStdString();
            if (auto* bar = dialog->findChild<QProgressBar*>("ctl1017"))
                if (watch.progressTexts.empty() || watch.progressTexts.back() != bar->text().toStdString())
                    watch.progressTexts.push_back(bar->text().toStdString());
            if (auto* label = dialog->findChild<QLabel*>("ctl1018"); label && !label->text().isEmpty())
                watch.labels.push_back(label->text().toStdString());
            if (auto* failure = dialog->findChild<QLabel*>("failures"); failure && failure->isVisible())
                watch.failure = failure->toolTip().toStdString();
            // Something asks the tree to repaint while the dialog is up: it must be able to.
            m_tree->viewport()->update();
            if (watch.picture.isNull() && !watch.labels.empty()) {
                QImage picture = m_window->grab().toImage();
                QPainter painter(&picture);
                const QImage box = dialog->grab().toImage();
                painter.drawImage((picture.width() - box.width()) / 2, (picture.height() - box.height()) / 2, box);
                watch.picture = picture;
            }
            if (!told && onDialog)
                told = onDialog(*dialog);
        });
        ticks.start(0);
        QApplication::processEvents();
        m_tree->viewport()->installEventFilter(&painted);
        watch.treePaints = 0;
        running = true;
        expandAll();
        running = false;
        m_tree->viewport()->removeEventFilter(&painted);
        ticks.stop();
        return watch;
    }

    QModelIndex Root() const { return m_tree->model()->index(0, 0); }
    // The recording rows under the one visit of the copies.
    std::vector<QModelIndex> Recordings() const
    {
        QModelIndex visit = Root();
        for (int level = 0; level < 4; ++level)
            visit = m_tree->model()->index(0, 0, visit);
        std::vector<QModelIndex> rows;
        for (int i = 0; i < m_tree->model()->rowCount(visit); ++i)
            rows.push_back(m_tree->model()->index(i, 0, visit));
        return rows;
    }

    QTreeView* m_tree = nullptr;
    ZEVO::Fenwary::CFDATreeListCtrl* m_control = nullptr;
};

} // namespace

// Expand All on a study whose recordings hold only their headers reads them in the progress
// dialog of opening files, one job a file, while the window goes on handling events and
// repainting; the rows it lists are those of the same recordings read beforehand.
TEST_F(FenwaryExpandAll, ReadsTheRecordingsInTheProgressDialogWhileTheWindowRepaints)
{
    const int count = 6;
    const std::vector<ZEVO::CECGDocument*> documents = OpenCopies(count);
    const ExpandAllWatch watch = Watch([&] { Send("ExpandTree", 999); });

    EXPECT_EQ(watch.title, "Loading Selected Files...please wait!");
    EXPECT_GT(watch.ticks, 0) << "the event loop did not run while the recordings were read";
    EXPECT_GT(watch.treePaints, 0) << "the tree was not repainted while the recordings were read";
    ASSERT_FALSE(watch.progressTexts.empty());
    // One step a file, with the listing of the rows before them and their expansion after.
    for (const std::string& text : watch.progressTexts)
        EXPECT_NE(text.find(" of " + std::to_string(count + 2)), std::string::npos) << text;
    EXPECT_NE(std::find_if(watch.labels.begin(), watch.labels.end(),
                           [](const std::string& label) { return label.find(".xml") != std::string::npos; }),
              watch.labels.end());
    QDir().mkpath(SCREENSHOT_DIR);
    watch.picture.save(SCREENSHOT_DIR "/study_tree_expand_all_progress.png");
    for (const ZEVO::CECGDocument* document : documents)
        EXPECT_EQ(document->size(), document->m_expectedECGs) << document->m_path;
    const std::string outline = ExpandAllOutline(*m_tree, Root());

    // The same recordings read before Expand All: no dialog, and the same rows, expanded alike.
    m_pool->CloseAllDocuments(true);
    for (int i = 0; i < count; ++i)
        std::filesystem::remove(m_folder / ("ecg" + std::to_string(i) + ".xml"));
    for (ZEVO::CECGDocument* document : OpenCopies(count))
        document->LoadECGs();
    // Listing a few read recordings is quick: within the tree's own delay no dialog shows.
    m_control->SetProgressDelay(200);
    const ExpandAllWatch again = Watch([&] { Send("ExpandTree", 999); });
    EXPECT_TRUE(again.title.empty()) << "a dialog for recordings read already";
    EXPECT_EQ(ExpandAllOutline(*m_tree, Root()), outline);
    EXPECT_NE(outline.find("+Annotation Set"), std::string::npos) << outline;
    Save(m_window.get(), "study_tree_expand_all_done");
}

// Cancel in the dialog stops Expand All after the file being read: the recordings read show their
// rows expanded, the others stay closed and unread until opened by hand.
TEST_F(FenwaryExpandAll, CancelStopsAfterTheFileBeingReadAndLeavesTheOthersClosed)
{
    const int count = 8;
    const std::vector<ZEVO::CECGDocument*> documents = OpenCopies(count);
    m_tree->setCurrentIndex(Root());
    const ExpandAllWatch watch = Watch([&] { QTest::keyClick(m_tree, Qt::Key_Asterisk); },
                                       [](QDialog& dialog) {
                                           // Once the files are being read.
                                           auto* line = dialog.findChild<QLabel*>("ctl1018");
                                           auto* cancel = dialog.findChild<QPushButton*>("ctl528");
                                           if (line == nullptr || cancel == nullptr)
                                               return true;
                                           if (!line->text().contains(".xml"))
                                               return false;
                                           QTest::mouseClick(cancel, Qt::LeftButton);
                                           return true;
                                       });
    ASSERT_GT(watch.ticks, 0) << "no progress dialog to cancel";

    int read = 0;
    for (const ZEVO::CECGDocument* document : documents)
        read += document->size() == document->m_expectedECGs ? 1 : 0;
    EXPECT_GE(read, 1);
    EXPECT_LT(read, count) << "Cancel did not stop the reading";
    const std::vector<QModelIndex> recordings = Recordings();
    ASSERT_EQ(static_cast<int>(recordings.size()), count);
    QModelIndex closed;
    for (const QModelIndex& row : recordings) {
        // The copies' rows read alike: every read recording must be open and every unread one
        // closed and not yet filled.
        const bool open = m_tree->isExpanded(row) && m_tree->model()->rowCount(row) > 0;
        if (!open) {
            EXPECT_EQ(m_tree->model()->rowCount(row), 0);
            EXPECT_TRUE(m_tree->model()->hasChildren(row)) << "a closed recording lost its mark of rows";
            closed = row;
        }
        read -= open ? 1 : 0;
    }
    EXPECT_EQ(read, 0) << "recordings read and recordings shown open differ";
    Save(m_window.get(), "study_tree_expand_all_cancelled");

    // Opened by hand, a closed recording is read then.
    ASSERT_TRUE(closed.isValid());
    m_tree->expand(closed);
    EXPECT_GT(m_tree->model()->rowCount(closed), 0);
}

// A recording whose file changed after its header was read fails in the dialog, which names the
// file and the reader's reason; its row stays closed and the others open as usual.
TEST_F(FenwaryExpandAll, ARecordingThatFailsToReadIsNamedInTheDialogAndStaysClosed)
{
    const int count = 4;
    OpenCopies(count);
    // Down to the visit, which lists the recordings without reading them.
    Send("ExpandTree", 4);
    const std::vector<QModelIndex> recordings = Recordings();
    ASSERT_EQ(static_cast<int>(recordings.size()), count);
    // The first recording row is read first: its file loses its end.
    const ZEVO::CECGDocument* broken = m_control->GetItemStruct(recordings[0])->GetDocument();
    std::filesystem::resize_file(broken->m_path, std::filesystem::file_size(broken->m_path) / 2);

    const ExpandAllWatch watch = Watch([&] { Send("ExpandTree", 999); });
    EXPECT_NE(watch.failure.find("Error: " + broken->m_path + ": The file"), std::string::npos) << watch.failure;
    EXPECT_EQ(broken->size(), 0u);
    EXPECT_FALSE(m_tree->isExpanded(recordings[0]));
    EXPECT_EQ(m_tree->model()->rowCount(recordings[0]), 0);
    for (int i = 1; i < count; ++i)
        EXPECT_TRUE(m_tree->isExpanded(recordings[i]) && m_tree->model()->rowCount(recordings[i]) > 0) << i;
}

// Once the work is known to be long (here at once), the dialog is up from the listing of the rows
// above the recordings to the expansion of the last row, and says which of the two runs; the rows
// listed and expanded are those of an expansion that needed no dialog.
TEST_F(FenwaryExpandAll, TheDialogSaysSoWhileItListsAndExpandsTheRows)
{
    const int count = 4;
    OpenCopies(count);
    // What the dialog's line said whenever a recording row was listed and whenever a row expanded.
    std::vector<std::string> whileListing;
    std::vector<std::string> whileExpanding;
    QImage listing;
    const auto dialogLine = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != "ProgressDialog" || !dialog->isVisible())
            return std::string("(no dialog)");
        if (listing.isNull()) {
            listing = m_window->grab().toImage();
            QPainter painter(&listing);
            const QImage box = dialog->grab().toImage();
            painter.drawImage((listing.width() - box.width()) / 2, (listing.height() - box.height()) / 2, box);
        }
        auto* label = dialog->findChild<QLabel*>("ctl1018");
        return label == nullptr ? std::string("(no line)") : label->text().toStdString();
    };
    const QMetaObject::Connection listed = QObject::connect(
        m_tree->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent) {
            if (m_control->GetItemStruct(parent)->GetKind() == ZEVO::Fenwary::Visit)
                whileListing.push_back(dialogLine());
        });
    const QMetaObject::Connection expanded =
        QObject::connect(m_tree, &QTreeView::expanded, [&](const QModelIndex&) { whileExpanding.push_back(dialogLine()); });
    const ExpandAllWatch watch = Watch([&] { Send("ExpandTree", 999); });
    QObject::disconnect(listed);
    QObject::disconnect(expanded);

    ASSERT_FALSE(whileListing.empty());
    for (const std::string& line : whileListing)
        EXPECT_EQ(line, "Listing the rows...");
    ASSERT_FALSE(whileExpanding.empty());
    for (const std::string& line : whileExpanding)
        EXPECT_EQ(line, "Expanding the rows...");
    const std::string outline = ExpandAllOutline(*m_tree, Root());
    QDir().mkpath(SCREENSHOT_DIR);
    listing.save(SCREENSHOT_DIR "/study_tree_expand_all_listing.png");

    // The same recordings, unread, expanded by the tree within its delay: no dialog, same rows.
    m_pool->CloseAllDocuments(true);
    for (int i = 0; i < count; ++i)
        std::filesystem::remove(m_folder / ("ecg" + std::to_string(i) + ".xml"));
    OpenCopies(count);
    m_control->SetProgressDelay(60000);
    const ExpandAllWatch quiet = Watch([&] { Send("ExpandTree", 999); });
    EXPECT_TRUE(quiet.title.empty()) << "a dialog within the delay";
    EXPECT_EQ(ExpandAllOutline(*m_tree, Root()), outline);
}

// The dialog expands the rows in slices, the window handling events between two (here each row is
// a slice of its own), so that a study of thousands of rows does not hold the window for the
// whole expansion; the rows shown and those expanded are the ones of a single pass, which expands
// every row while the view waits and lays them out once.
TEST_F(FenwaryExpandAll, ExpandsTheRowsInSlicesThatShowWhatOnePassShows)
{
    const int count = 5;
    OpenCopies(count);
    m_control->SetExpandSlice(0);
    // The timer's ticks, and the ticks counted when each row expanded.
    int ticks = 0;
    std::vector<int> ticksAtExpansion;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);
    const QMetaObject::Connection expanded = QObject::connect(
        m_tree, &QTreeView::expanded, [&](const QModelIndex&) { ticksAtExpansion.push_back(ticks); });
    const ExpandAllWatch watch = Watch([&] { Send("ExpandTree", 999); });
    QObject::disconnect(expanded);
    timer.stop();

    EXPECT_EQ(watch.title, "Loading Selected Files...please wait!");
    // Every recording's rows (its annotation sets, its median beat and the median's annotation set)
    // were expanded, and the event loop ran between nearly every two of them.
    ASSERT_GE(ticksAtExpansion.size(), static_cast<std::size_t>(3 * count));
    int turns = 0;
    for (std::size_t i = 1; i < ticksAtExpansion.size(); ++i)
        turns += ticksAtExpansion[i] > ticksAtExpansion[i - 1] ? 1 : 0;
    EXPECT_GE(turns, static_cast<int>(ticksAtExpansion.size()) / 2)
        << "the window handled no events while " << ticksAtExpansion.size() << " rows expanded";
    const std::string sliced = ExpandAllOutline(*m_tree, Root());
    const std::string slicedShown = ShownRows(*m_tree);
    Save(m_window.get(), "study_tree_expand_all_in_slices");

    // The same recordings read beforehand, expanded in one pass without a dialog.
    m_pool->CloseAllDocuments(true);
    for (int i = 0; i < count; ++i)
        std::filesystem::remove(m_folder / ("ecg" + std::to_string(i) + ".xml"));
    for (ZEVO::CECGDocument* document : OpenCopies(count))
        document->LoadECGs();
    m_control->SetProgressDelay(60000);
    const ExpandAllWatch onePass = Watch([&] { Send("ExpandTree", 999); });
    EXPECT_TRUE(onePass.title.empty()) << "a dialog within the delay";
    EXPECT_EQ(ExpandAllOutline(*m_tree, Root()), sliced);
    EXPECT_EQ(ShownRows(*m_tree), slicedShown);
    EXPECT_NE(sliced.find("+Annotation Set"), std::string::npos) << sliced;
}
