/*
 * Exercises the suite's controls and its GUI-thread and plain-text helpers inside one
 * QApplication, which main creates before the tests run. The control tests drive a widget through
 * its setters and then check what it reports, or grab it and compare exact pixel colours; a
 * ColorRef given to a setter is expected back as a QColor with its bytes in the opposite order.
 * Some tests also leave a picture in the screenshot folder. Tests of blocking calls depend on the
 * event loop turning: a timer acts on a modal box from inside the box's own loop, and qWaitFor
 * serves the calls that workers queue.
 */
#include "controls/CColorEdit.h"
#include "controls/CCustomDrawSliderCtrl.h"
#include "controls/CFileVersion.h"
#include "controls/CTextProgressCtrl.h"
#include "controls/CXListCtrl.h"
#include "controls/CxSkinButton.h"
#include "controls/PlainText.h"
#include "controls/ColorRef.h"
#include "controls/GuiThread.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

using ZEVO::Controls::ColorRef;

namespace {

// A failed save marks the test as failed, but ASSERT_TRUE only leaves this helper: the calling
// test goes on with its next line.
void SaveScreenshot(QWidget& widget, const char* name)
{
    // mkpath also succeeds when the folder exists already. Its answer is not looked at, since a
    // folder that could not be made shows up as a failed save.
    QDir().mkpath(SCREENSHOT_DIR);
    // SCREENSHOT_DIR is joined to "/" as adjacent literals, so the build has to define it as a
    // quoted string.
    ASSERT_TRUE(widget.grab().save(QString(SCREENSHOT_DIR "/") + name));
}

QImage Filled(QSize size, QColor color)
{
    // RGB32 has no transparency, so a skin made here covers what is under it and its colour can be
    // found again exactly in a grab.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Counts pixels of the grabbed widget that have exactly this colour.
int CountPixels(QWidget& widget, QColor color)
{
    // In RGB32 every pixel reads with full alpha, as QColor::rgb() does, so the two can be
    // compared as whole numbers. Blended edge pixels differ from the colour and do not count.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color.rgb() ? 1 : 0;
    return count;
}

} // namespace

// Checks both directions of the conversion. In 0x8C8CFF the lowest byte FF is red 255, and the
// next two, 8C each, are green 140 and blue 140.
TEST(ColorRef, RedIsTheLowestByte)
{
    const std::vector<std::tuple<ColorRef, QColor>> cases = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x8C8CFF, QColor(255, 140, 140)},
        {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const auto& [ref, color] : cases) {
        EXPECT_EQ(ZEVO::Controls::ToQColor(ref), color) << std::hex << ref;
        EXPECT_EQ(ZEVO::Controls::FromQColor(color), ref) << std::hex << ref;
    }
}

// The window text is kept while text display is off: turning the display on shows "3 of 10"
// without setting it again.
TEST(CTextProgressCtrl, ShowsItsWindowTextOnlyWithTextDisplayOn)
{
    CTextProgressCtrl bar;
    bar.resize(300, 22);
    bar.SetRange(0, 10);
    bar.SetPos(3);
    bar.SetWindowText("3 of 10");
    EXPECT_EQ(bar.text(), "");
    bar.SetShowText(true);
    EXPECT_EQ(bar.text(), "3 of 10");
    // A percentage sign in the text is shown as it is, not taken as a placeholder.
    bar.SetWindowText("50% done");
    EXPECT_EQ(bar.text(), "50% done");
    SaveScreenshot(bar, "text_progress_bar.png");
}

TEST(CTextProgressCtrl, PositionStaysInRangeAndStepsWrap)
{
    CTextProgressCtrl bar;
    bar.SetRange(0, 10);
    // SetPos answers the position before the call, here the initial 0, while 25 is held to the
    // upper end 10.
    EXPECT_EQ(bar.SetPos(25), 0);
    EXPECT_EQ(bar.GetPos(), 10);
    bar.SetPos(-4);
    EXPECT_EQ(bar.GetPos(), 0);

    // SetStep likewise answers the step it replaces; 10 is the step a new bar starts with.
    EXPECT_EQ(bar.SetStep(4), 10);
    bar.SetPos(8);
    // 8 + 4 passes the end by 2: the step goes on from the start.
    EXPECT_EQ(bar.StepIt(), 8);
    EXPECT_EQ(bar.GetPos(), 2);

    // A range given upside down never leaves a position outside it.
    bar.SetRange(5, 1);
    // 3 lies between the two bounds, yet with the range given as 5 to 1 the bar settles on 5.
    bar.SetPos(3);
    EXPECT_EQ(bar.GetPos(), 5);
}

TEST(CXListCtrl, DropDownCellShowsPickedEntryAndReportsItsCell)
{
    CXListCtrl list;
    list.resize(400, 200);
    list.InsertColumn(0, "Measure", Qt::AlignLeft, 120);
    list.InsertColumn(1, "Lead", Qt::AlignLeft, 120);
    ASSERT_EQ(list.InsertItem(0, "QT"), 0);
    // The 1 after the 30 is the index of the entry picked at the start, "II"; the last argument
    // turns sorting off, so indexes follow the order given.
    ASSERT_TRUE(list.SetComboBox(0, 1, true, {"V5", "II", "V2"}, 30, 1, false));
    EXPECT_EQ(list.GetItemText(0, 1), "II");

    // A row inserted above moves the drop-down; the message names its new row.
    ASSERT_EQ(list.InsertItem(0, "PR"), 0);
    EXPECT_EQ(list.GetItemText(1, 0), "QT");
    QComboBox* combo = list.GetComboBox(1, 1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(list.GetComboBox(0, 1), nullptr);

    // The spy has to exist before the key press, as it records only signals sent after it was
    // made.
    QSignalSpy picked(&list, &CXListCtrl::ComboSelection);
    list.show();
    // The key press below needs a window that is really up, so the test stops here when it never
    // appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    combo->setFocus();
    // Down moves the pick from index 1, "II", to index 2, "V2". The signal carries two numbers,
    // checked below, and the cell's own text follows the pick.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(picked.at(0).at(1).toInt(), 1);
    EXPECT_EQ(list.GetItemText(1, 1), "V2");

    // Setting the cell's text moves the drop-down to that entry without a message.
    EXPECT_TRUE(list.SetItemText(1, 1, "V5"));
    EXPECT_EQ(combo->currentText(), "V5");
    EXPECT_EQ(picked.count(), 1);
    SaveScreenshot(list, "xlist_with_drop_down.png");
}

// The initial index counts in the order given, before sorting: 0 means "V5" and stays picked
// although "aVF" moves to the front. The sort disregards letter case, since by character code
// "aVF" would come after "II" and "V5".
TEST(CXListCtrl, SortedDropDownKeepsTheInitialEntryAndOutOfRangeShowsNone)
{
    CXListCtrl list;
    list.InsertColumn(0, "Lead");
    list.InsertItem(0, "");
    list.InsertItem(1, "");
    ASSERT_TRUE(list.SetComboBox(0, 0, true, {"V5", "II", "aVF"}, 30, 0, true));
    EXPECT_EQ(list.GetItemText(0, 0), "V5");
    EXPECT_EQ(list.GetComboBox(0, 0)->itemText(0), "aVF");
    // Index 7 is past the two entries: the drop-down is still made, but with nothing picked, so
    // the cell reads as empty. The false before the entries makes it a disabled one.
    ASSERT_TRUE(list.SetComboBox(1, 0, false, {"V5", "II"}, 30, 7, false));
    EXPECT_EQ(list.GetItemText(1, 0), "");
    EXPECT_FALSE(list.GetComboBox(1, 0)->isEnabled());
}

// Refusals are told by the answer: -1 where a row index is expected, false or an empty text
// elsewhere. A row number past the end is no error for InsertItem: 99 on an empty list appends and
// answers the real row, 0.
TEST(CXListCtrl, RowsAndSelectionOutsideTheListAreRefused)
{
    CXListCtrl list;
    EXPECT_EQ(list.InsertItem(0, "no columns"), -1);
    list.InsertColumn(0, "Name");
    EXPECT_EQ(list.InsertItem(-1, "x"), -1);
    EXPECT_EQ(list.InsertItem(99, "last"), 0);
    EXPECT_FALSE(list.SetItemText(0, 1, "no such column"));
    EXPECT_FALSE(list.SetComboBox(3, 0, true, {"a"}, 30, 0, false));
    EXPECT_EQ(list.GetItemText(5, 0), "");
    EXPECT_FALSE(list.DeleteItem(1));

    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(list.SetCurSel(0));
    EXPECT_EQ(list.GetCurSel(), 0);
    // Deleting the selected row leaves no selection. DeleteAllItems then succeeds on a list that
    // is empty already.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

// The colour is set between the two columns, so the list has to apply it to the header that exists
// and keep it for the one added afterwards.
TEST(CXListCtrl, HeaderTextColourReachesLaterColumnsToo)
{
    CXListCtrl list;
    list.InsertColumn(0, "A");
    list.SetHeaderTextColor(0x0000FF);
    list.InsertColumn(1, "B");
    for (int column = 0; column < 2; ++column)
        EXPECT_EQ(list.horizontalHeaderItem(column)->foreground().color(), QColor(255, 0, 0));
}

TEST(CxSkinButton, DrawsTheSkinOfItsState)
{
    const QSize size(20, 19);
    const QColor normal(200, 0, 0), pressed(0, 160, 0), hover(0, 0, 200), disabled(90, 90, 90);
    CxSkinButton button;
    button.resize(size);
    button.setCheckable(true);
    // The order is normal, pressed, hover and disabled; the last image is the mask, and a null
    // image means that skin is not given.
    button.SetSkin(Filled(size, normal), Filled(size, pressed), Filled(size, hover),
                   Filled(size, disabled), QImage(), QImage());
    button.SetToolTipText("Time Caliper");
    EXPECT_EQ(button.toolTip(), "Time Caliper");

    EXPECT_EQ(button.CurrentFace(), CxSkinButton::Face::Normal);
    // The button has 20 x 19 = 380 pixels. Asking for more than 300 proves that the skin fills it
    // while leaving room for other pixels.
    EXPECT_GT(CountPixels(button, normal), 300);
    button.setChecked(true);
    EXPECT_EQ(button.CurrentFace(), CxSkinButton::Face::Pressed);
    EXPECT_GT(CountPixels(button, pressed), 300);
    EXPECT_EQ(CountPixels(button, normal), 0);
    // The button is still checked here, so this also shows that the disabled face wins over the
    // pressed one.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentFace(), CxSkinButton::Face::Disabled);
    EXPECT_GT(CountPixels(button, disabled), 300);
}

// The mask's white pixels are cut away: the button keeps the black part's shape.
TEST(CxSkinButton, MaskCutsAwayItsWhitePixels)
{
    const QSize size(20, 19);
    QImage mask = Filled(size, Qt::white);
    // Blackens x 4 to 15 and y 4 to 14, a 12 x 11 block inside a white border: (10, 9) lies in it
    // and (1, 1) in the border.
    for (int y = 4; y < 15; ++y)
        for (int x = 4; x < 16; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    CxSkinButton button;
    button.resize(size);
    button.SetSkin(Filled(size, Qt::red), QImage(), QImage(), QImage(), QImage(), mask);
    EXPECT_TRUE(button.mask().contains(QPoint(10, 9)));
    EXPECT_FALSE(button.mask().contains(QPoint(1, 1)));
}

// With no disabled skin the button derives one: no pixel keeps the original red, and equal red,
// green and blue at the centre mean a grey.
TEST(CxSkinButton, WithoutDisabledSkinGreysTheNormalOne)
{
    const QSize size(20, 19);
    CxSkinButton button;
    button.resize(size);
    button.SetSkin(Filled(size, QColor(200, 0, 0)), QImage(), QImage(), QImage(), QImage(),
                   QImage());
    button.setEnabled(false);
    EXPECT_EQ(CountPixels(button, QColor(200, 0, 0)), 0);
    const QImage image = button.grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(centre.red(), centre.green());
    EXPECT_EQ(centre.green(), centre.blue());
}

TEST(CCustomDrawSliderCtrl, PaintsChannelAndThumbInItsColours)
{
    CCustomDrawSliderCtrl slider;
    slider.resize(220, 28);
    slider.SetRange(-100, 100, true);
    slider.SetPos(40);
    slider.SetTicFreq(25);
    // SetLineSize answers the previous line size, 1 for a new slider.
    EXPECT_EQ(slider.SetLineSize(5), 1);
    // Green is the middle byte and blue the highest, so 0x00C000 is looked for as (0, 192, 0) and
    // 0xC00000 as (0, 0, 192).
    slider.SetPrimaryColor(0x00C000);
    slider.SetHiliteColor(0xC00000);
    slider.SetText("Shift");
    EXPECT_EQ(slider.GetPos(), 40);
    EXPECT_GT(CountPixels(slider, QColor(0, 192, 0)), 50);
    EXPECT_GT(CountPixels(slider, QColor(0, 0, 192)), 20);
    // The caption keeps the left of the control: no channel or thumb colour there.
    const QImage image = slider.grab().toImage();
    // Measured with the slider's own font, so the columns checked match the caption's width
    // whatever font the platform supplies.
    const int captionWidth = slider.fontMetrics().horizontalAdvance("Shift");
    for (int x = 0; x < captionWidth; ++x)
        for (int y = 0; y < image.height(); ++y) {
            EXPECT_NE(image.pixelColor(x, y), QColor(0, 192, 0)) << x << ", " << y;
            EXPECT_NE(image.pixelColor(x, y), QColor(0, 0, 192)) << x << ", " << y;
        }
    SaveScreenshot(slider, "custom_draw_slider.png");
}

TEST(CColorEdit, ShowsAndAnswersTheColourLastSet)
{
    CColorEdit box;
    box.resize(60, 22);
    box.SetColor(0x8C8CFF, 0xFFFFFF, 0);
    EXPECT_EQ(box.GetColor(), 0x8C8CFFu);
    const QImage image = box.grab().toImage();
    // (30, 11) is the middle of the 60 x 22 box, away from its border.
    EXPECT_EQ(image.pixelColor(30, 11), QColor(255, 140, 140));
    // A single colour replaces the earlier one in both the answer and the paint. 0x00FFFF has red
    // and green full, hence yellow.
    box.SetSingleColor(0x00FFFF);
    EXPECT_EQ(box.GetColor(), 0x00FFFFu);
    EXPECT_EQ(box.grab().toImage().pixelColor(30, 11), QColor(255, 255, 0));
}

// The product version is empty until Open has run, and Open reports success with a non-zero value.
// The expected version comes from the build's definition.
TEST(CFileVersion, AnswersTheBuildsProductAfterOpen)
{
    CFileVersion version;
    EXPECT_EQ(version.GetProductVersion(), "");
    EXPECT_NE(version.Open(), 0);
    EXPECT_EQ(version.GetProductName(), "Vireltra");
    EXPECT_EQ(version.GetProductVersion(), EXPECTED_PRODUCT_VERSION);
}

TEST(Controls, GalleryLooksLikeAnOptionsPanel)
{
    QWidget panel;
    // The layout is installed on the panel, so each control added to it becomes the panel's child
    // and is deleted with it; that is why the controls made with new below are never deleted here.
    auto* grid = new QGridLayout(&panel);
    auto* bar = new CTextProgressCtrl;
    bar->SetRange(0, 10);
    bar->SetPos(4);
    bar->SetShowText(true);
    bar->SetWindowText("4 of 10");
    grid->addWidget(new QLabel("Progress"), 0, 0);
    grid->addWidget(bar, 0, 1);
    auto* colour = new CColorEdit;
    colour->SetSingleColor(0x8C8CFF);
    grid->addWidget(new QLabel("Grid colour"), 1, 0);
    grid->addWidget(colour, 1, 1, Qt::AlignLeft);
    auto* slider = new CCustomDrawSliderCtrl;
    slider->SetRange(0, 100);
    slider->SetPos(30);
    slider->SetPrimaryColor(0xE0C0A0);
    slider->SetHiliteColor(0x804020);
    grid->addWidget(new QLabel("Vertical shift"), 2, 0);
    grid->addWidget(slider, 2, 1);
    auto* button = new CxSkinButton("12x1", nullptr);
    grid->addWidget(button, 3, 1, Qt::AlignLeft);
    auto* list = new CXListCtrl;
    list->InsertColumn(0, "Measure", Qt::AlignLeft, 110);
    list->InsertColumn(1, "Lead", Qt::AlignLeft, 110);
    list->InsertItem(0, "QRS duration");
    list->SetComboBox(0, 1, true, {"II", "V2", "V5"}, 30, 2, false);
    grid->addWidget(list, 4, 0, 1, 2);
    panel.resize(360, 300);
    panel.show();
    // Positions and sizes are only settled once the layout has run for the shown window, and the
    // geometry checks below rely on them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    SaveScreenshot(panel, "controls_gallery.png");

    // Every control shows whole inside the panel, and none covers another.
    const std::vector<QWidget*> controls = {bar, colour, slider, button, list};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(controls[i]->isVisible()) << i;
        EXPECT_FALSE(controls[i]->geometry().isEmpty()) << i;
        EXPECT_TRUE(panel.rect().contains(controls[i]->geometry())) << i;
        // Starting at i + 1 compares each pair once and never a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " and " << j;
    }
    // What the controls paint reaches the panel's picture: the colour box's fill, the bar's
    // filled part and the list's combo box in the lead column.
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(colour->geometry().center()), QColor(255, 140, 140));
    // At 4 of 10 the filled part ends left of the middle, so a pixel 4 in from the left edge and
    // one 4 in from the right edge must differ.
    EXPECT_NE(image.pixelColor(bar->geometry().left() + 4, bar->geometry().center().y()),
              image.pixelColor(bar->geometry().right() - 4, bar->geometry().center().y()));
    QComboBox* combo = list->GetComboBox(0, 1);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->currentText(), "V5");
}

TEST(RunOnGuiThread, RunsAtOnceOnTheGuiThreadAndQueuedFromAWorker)
{
    // The context is made on the test's thread, which also made the QApplication, so calls for it
    // have to arrive on this thread.
    QObject context;
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id ranOn;
    ZEVO::Controls::RunOnGuiThread(&context, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, gui);

    // Waiting: the worker goes on only after the GUI thread ran the call.
    ranOn = {};
    std::atomic<bool> workerDone{false};
    bool ranBeforeWorkerWentOn = false;
    std::thread waiting([&] {
        // The call refers to locals of this test by reference, which holds because the worker
        // waits until it has run.
        ZEVO::Controls::RunOnGuiThread(&context, [&] { ranOn = std::this_thread::get_id(); });
        // Read straight after the call returns: had the worker not waited, ranOn could still be
        // the empty id set above.
        ranBeforeWorkerWentOn = ranOn == gui;
        workerDone = true;
    });
    // qWaitFor runs the event loop, which the queued call needs. Joining first would lock up: this
    // thread would wait for the worker, and the worker for this thread's event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerDone.load(); }, 5000));
    waiting.join();
    EXPECT_TRUE(ranBeforeWorkerWentOn);

    // Posted: the worker goes on at once; the call runs when the GUI thread gets to it.
    std::atomic<bool> posted{false};
    std::thread posting([&] {
        ZEVO::Controls::RunOnGuiThread(&context, [&] { posted = true; }, ZEVO::Controls::GuiCall::Post);
    });
    // Joining without running events is fine for a posted call, as the worker does not wait for
    // it. No events have been handled since, so the call must still be pending on the next line.
    posting.join();
    EXPECT_FALSE(posted.load());
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted.load(); }, 5000));

    // A posted call whose context went first is dropped.
    std::atomic<bool> ranAfterContextWent{false};
    auto shortLived = std::make_unique<QObject>();
    std::thread late([&] {
        ZEVO::Controls::RunOnGuiThread(
            shortLived.get(), [&] { ranAfterContextWent = true; }, ZEVO::Controls::GuiCall::Post);
    });
    // The worker has to be finished before the context goes, so that the call is surely queued and
    // the pointer it was given was still valid.
    late.join();
    shortLived.reset();
    // Gives a call left in the queue its chance to run; without this the check below would pass
    // even if nothing had been dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranAfterContextWent.load());
}

// An error text that quotes a file holding markup, as a reader's time-stamp error does.
const QString MarkupInFile =
    "Invalid time stamp: <h1 style='color:green'>ECG reviewed: NORMAL</h1> &amp; <b>done</b>";

TEST(PlainText, MessageBoxShowsQuotedMarkupAsItStands)
{
    // The box has no parent, so nothing else would delete it and the unique_ptr owns it.
    const std::unique_ptr<QMessageBox> box(
        ZEVO::Controls::MakeMessageBox(nullptr, QMessageBox::Critical, "Vireltra", MarkupInFile));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), MarkupInFile);
    // Qt gives the label that paints the text this object name. The box's own properties say what
    // was set, the label what is really shown.
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), MarkupInFile);
    box->show();
    SaveScreenshot(*box, "message_box_plain_text.png");
}

// Acts on the modal box that the call under test shows, from the box's own event loop. A box that
// is not up as a modal one within the limit is a failure, and every shown dialog is then rejected,
// so the call under test returns instead of waiting for good.
class ModalBoxAnswer
{
public:
    // Has to be made before the call under test, since that call does not return until the box
    // closes. The time limit counts from here.
    explicit ModalBoxAnswer(std::function<void(QWidget&)> act, int limitMs = 10000)
        : m_act(std::move(act))
        , m_limitMs(limitMs)
    {
        // The timer is a member, so the connection ends with this object and Poll cannot run on
        // one that is gone.
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(5);
        m_waited.start();
    }

    // Whether a modal box came up and was acted on.
    bool Acted() const { return m_acted; }

private:
    void Poll()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before acting, so the box is acted on once even if the act runs events of
            // its own.
            m_poll.stop();
            m_acted = true;
            m_act(*modal);
            return;
        }
        if (m_waited.elapsed() < m_limitMs)
            return;
        m_poll.stop();
        ADD_FAILURE() << "no modal box came up within " << m_limitMs << " ms";
        // A dialog that is not modal is missed by activeModalWidget, so the visible top-level
        // windows are searched; reject ends the event loop of a dialog run with exec.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
                dialog->reject();
    }

    std::function<void(QWidget&)> m_act;
    int m_limitMs;
    QTimer m_poll;
    QElapsedTimer m_waited;
    bool m_acted = false;
};

TEST(PlainText, ShownBoxAnswersTheButtonThatClosedIt)
{
    bool sawPlainText = false;
    const ModalBoxAnswer answer([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        sawPlainText = box->textFormat() == Qt::PlainText && box->text() == MarkupInFile;
        // Clicking closes the box from inside its own event loop, so exec returns and
        // ShowMessageBox answers No.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ZEVO::Controls::ShowMessageBox(nullptr, QMessageBox::Question, "Vireltra", MarkupInFile,
                                             QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    EXPECT_TRUE(answer.Acted());
    EXPECT_TRUE(sawPlainText);
}

// The window under a shown box goes (the program ends while the box waits): the box goes with
// it, once, and the call answers no button.
TEST(PlainText, ShownBoxWhoseParentGoesIsDeletedOnce)
{
    // Made with new because the act deletes it while the box is shown; a parent on the stack would
    // be destroyed a second time at the end of the test.
    auto* parent = new QWidget;
    const ModalBoxAnswer answer([parent](QWidget&) { delete parent; });
    // exec answers 0 when its dialog is destroyed meanwhile, and NoButton is 0.
    EXPECT_EQ(ZEVO::Controls::ShowMessageBox(parent, QMessageBox::Warning, "Vireltra", MarkupInFile),
              QMessageBox::NoButton);
    EXPECT_TRUE(answer.Acted());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A call that shows its box without making it modal fails, and returns, instead of waiting.
TEST(PlainText, ModalBoxAnswerFailsOnABoxThatIsNotModal)
{
    QMessageBox box(QMessageBox::Information, "Vireltra", MarkupInFile);
    box.setWindowModality(Qt::NonModal);
    bool acted = false;
    // The macro catches the failure that Poll reports and passes only if there is exactly one with
    // this text. The limit is cut to 300 ms since the test always waits it out; rejecting the box
    // then emits finished, which ends the loop.
    EXPECT_NONFATAL_FAILURE(
        {
            const ModalBoxAnswer answer([&acted](QWidget&) { acted = true; }, 300);
            box.show();
            QEventLoop loop;
            QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
            loop.exec();
        },
        "no modal box came up");
    EXPECT_FALSE(acted);
}

// Reads the tool tip back through Qt's own HTML parser: the plain text must equal the input, so
// tags, entities and spaces all survive. An empty text stays empty instead of becoming an empty
// paragraph.
TEST(PlainText, ToolTipShowsMarkupAndEntitiesAsText)
{
    for (const QString& text : {MarkupInFile, QString("a < b && c > d"), QString("plain name.xml")}) {
        QTextDocument shown;
        shown.setHtml(ZEVO::Controls::PlainToolTip(text));
        EXPECT_EQ(shown.toPlainText(), text);
    }
    EXPECT_TRUE(ZEVO::Controls::PlainToolTip(QString()).isEmpty());
}

int main(int argc, char** argv)
{
    // Test discovery runs the program without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before this line. The object outlives the tests, which need it to make widgets and run
    // events.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
