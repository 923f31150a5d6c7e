// Load State over a study the reviewer works on in the program's window: what each of its progress
// dialogs says it does, and what a Cancel in each of them leaves of the window.
#include "Source/tests/ShellTest.h"

#include "Source/CMainFrame.h"
#include "Source/tests/ProgressSteps.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/CTab.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/view/CExternalView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using ZEVO::Graphics::CExternalView;

// What the window shows of a study: the tree's opened rows and selected row, each as the texts
// from the root down, the caption, the recording the View page shows and the Summary page's text.
struct WindowView
{
    std::set<std::string> opened;
    std::string selected;
    std::string caption;
    const void* shownECG = nullptr;
    std::string summary;

    bool operator==(const WindowView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowView& view)
{
    out << "opened:";
    for (const std::string& row : view.opened)
        out << " [" << row << "]";
    return out << "\nselected: [" << view.selected << "]\ncaption: " << view.caption
               << "\nshown ECG: " << view.shownECG << "\nsummary: " << view.summary.substr(0, 200);
}

class StateLoadView : public ShellTest
{
protected:
    ~StateLoadView() override { TestApp().m_realJobs = false; }

    static CMainFrame& Window() { return *TestApp().GetMainFrame(); }
    static QTreeView* Tree() { return Window().findChild<QTreeView*>("TREECTRL"); }

    static QWidget* Page(const char* module) { return Window().findChild<QWidget*>(module); }

    static std::string PathText(const QModelIndex& row)
    {
        std::string text;
        for (QModelIndex up = row; up.isValid(); up = up.parent())
            text = up.data().toString().toStdString() + (text.empty() ? "" : " / " + text);
        return text;
    }

    // Opens every row down to the annotations, and closes again an annotation with annotations
    // below it and the subject of the study's second file, so that the study shows rows opened
    // and rows closed.
    static void OpenTheRows()
    {
        QTreeView* tree = Tree();
        const QAbstractItemModel* model = tree->model();
        std::vector<std::pair<QModelIndex, int>> pending{{model->index(0, 0), 0}};
        QModelIndex annotation;
        while (!pending.empty()) {
            const auto [row, depth] = pending.back();
            pending.pop_back();
            tree->expand(row);
            QApplication::processEvents();
            // Root, trial, site, subject, visit, recording, set: an annotation from there on.
            if (depth >= 7 && !annotation.isValid() && model->rowCount(row) > 0
                && !row.data().toString().startsWith("Annotation Set"))
                annotation = row;
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.emplace_back(model->index(i, 0, row), depth + 1);
        }
        ASSERT_TRUE(annotation.isValid());
        tree->collapse(annotation);
        QModelIndex closed;
        Find([&closed](const QModelIndex& row) {
            if (row.data().toString().startsWith("Subject: "))
                closed = row;
            return false;
        });
        ASSERT_TRUE(closed.isValid());
        tree->collapse(closed);
    }

    // The first row, depth first, that is.
    static QModelIndex Find(const std::function<bool(const QModelIndex&)>& is)
    {
        const QAbstractItemModel* model = Tree()->model();
        std::vector<QModelIndex> pending{model->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            if (is(row))
                return row;
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.push_back(model->index(i, 0, row));
        }
        return QModelIndex();
    }

    static WindowView Seen()
    {
        QApplication::processEvents();
        WindowView view;
        QTreeView* tree = Tree();
        std::vector<QModelIndex> pending{tree->model()->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            if (!tree->isExpanded(row))
                continue;
            view.opened.insert(PathText(row));
            for (int i = 0; i < tree->model()->rowCount(row); ++i)
                pending.push_back(tree->model()->index(i, 0, row));
        }
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        view.selected = selected.isEmpty() ? "(none)" : PathText(selected.front());
        view.caption = Window().windowTitle().toStdString();
        for (const CExternalView* shown : ViewsIn(Page("Caldris")))
            view.shownECG = shown->ECG;
        if (auto* summary = Page("Lintaro")->findChild<QTextBrowser*>("DetailView"))
            view.summary = summary->toPlainText().toStdString();
        return view;
    }

    // The study opened, its rows opened and one of its recordings selected, then saved as a state
    // file; answers the state file.
    std::string OpenAndSave()
    {
        MakeStudy(m_folder.Path());
        EXPECT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
        OpenTheRows();
        const QModelIndex recording =
            Find([](const QModelIndex& row) { return row.parent().data().toString().startsWith("Visit: "); });
        EXPECT_TRUE(recording.isValid());
        Tree()->setCurrentIndex(recording);
        QApplication::processEvents();
        const std::string state = m_states.Path() + "/study.ssf";
        EXPECT_TRUE(TestApp().SaveStateToFile(state.c_str(), m_folder.Path()));
        TestApp().m_messages.clear();
        return state;
    }

    CTempFolder m_folder;
    CTempFolder m_states;
};

} // namespace

// Load State runs three progress dialogs under one title: the state file read and checked, the
// recordings' summaries made again from it, and the pages filled with them. Each says which of the
// three it is, so that the second and third, which go through the same files, do not read as the
// same load run twice.
TEST_F(StateLoadView, EachDialogOfLoadStateSaysItsStep)
{
    const std::string state = OpenAndSave();
    TestApp().m_realJobs = true;
    std::vector<std::string> shown;
    {
        CProgressSteps steps(0, "state_load_step");
        EXPECT_TRUE(TestApp().LoadStateFromFile(state.c_str()));
        shown = steps.m_shown;
    }
    const std::string title = "Loading Files Info...please wait! | ";
    const std::string steps[] = {"Reading the state file " + state, "Rebuilding the summary of " + m_folder.Path(),
                                 "Filling the pages with " + m_folder.Path()};
    ASSERT_EQ(shown.size(), std::size(steps));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].rfind(title + steps[i], 0), 0u) << shown[i];
}

// A Cancel in any of Load State's three dialogs leaves the window as it was: the rows opened and
// closed, the row selected, the caption and the pages showing that recording. In the third the
// pages have begun to take the new study, and take the old one back.
TEST_F(StateLoadView, CancelInAnyDialogLeavesTheWindowAsItWas)
{
    const std::string state = OpenAndSave();
    const WindowView before = Seen();
    ASSERT_NE(before.shownECG, nullptr);
    ASSERT_NE(before.selected.find("Visit: "), std::string::npos);
    ASSERT_GT(before.opened.size(), 5u);
    SaveScreenshot(&Window(), "state_load_before_cancel");
    for (const int cancelIn : {1, 2, 3}) {
        SCOPED_TRACE("Cancel in dialog " + std::to_string(cancelIn));
        TestApp().m_realJobs = true;
        {
            CProgressSteps steps(cancelIn, "state_load_cancelled_in_" + std::to_string(cancelIn));
            EXPECT_FALSE(TestApp().LoadStateFromFile(state.c_str()));
            EXPECT_EQ(static_cast<int>(steps.m_shown.size()), cancelIn);
        }
        TestApp().m_realJobs = false;
        EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
        TestApp().m_messages.clear();
        EXPECT_EQ(Seen(), before);
        SaveScreenshot(&Window(), "state_load_after_cancel_in_" + std::to_string(cancelIn));
    }
}

// Cancel in any of Load State's dialogs while the Summary page shows a subject and the study tree
// has the keyboard focus: once the load has ended, with the message that says so shown and closed
// or not, the focus is back on the tree, whose current row shows its focus frame again.
TEST_F(StateLoadView, CancelInAnyDialogGivesTheKeyboardFocusBackToTheTree)
{
    const std::string state = OpenAndSave();
    const QModelIndex subject =
        Find([](const QModelIndex& row) { return row.data().toString().startsWith("Subject: "); });
    ASSERT_TRUE(subject.isValid());
    Tree()->setCurrentIndex(subject);
    Window().GetRightPane()->GetTab()->setCurrentWidget(Page("Lintaro"));
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    Tree()->setFocus(Qt::OtherFocusReason);
    const auto focused = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus == nullptr ? std::string("(none)")
                                : std::string(focus->metaObject()->className()) + " " + focus->objectName().toStdString();
    };
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == Tree(); }, 10000)) << focused();
    const std::string current = PathText(Tree()->currentIndex());
    ASSERT_NE(current.find("Subject: "), std::string::npos) << current;
    // The message box the program shows after the Cancel, closed with its button as it comes up.
    std::vector<std::string> boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&boxes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        boxes.push_back(box->text().toStdString());
        SaveScreenshot(box, "state_load_focus_cancelled_message");
        box->button(QMessageBox::Ok)->click();
    });
    closer.start(5);
    for (const bool shown : {false, true}) {
        TestApp().m_realBoxes = shown;
        for (const int cancelIn : {1, 2, 3}) {
            const std::string name = std::to_string(cancelIn) + (shown ? "_message_shown" : "");
            SCOPED_TRACE("Cancel in dialog " + name);
            TestApp().m_realJobs = true;
            {
                CProgressSteps steps(cancelIn, "state_load_focus_cancelled_in_" + name);
                EXPECT_FALSE(TestApp().LoadStateFromFile(state.c_str()));
            }
            TestApp().m_realJobs = false;
            EXPECT_EQ(shown ? boxes : TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
            TestApp().m_messages.clear();
            boxes.clear();
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == Tree(); }, 10000)) << focused();
            EXPECT_EQ(PathText(Tree()->currentIndex()), current);
            SaveScreenshot(&Window(), "state_load_focus_after_cancel_in_" + name);
        }
    }
    TestApp().m_realBoxes = false;
}
