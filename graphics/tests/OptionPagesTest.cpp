/*
 * Tests the grid, signal, display and annotation option pages against the records they edit. A
 * page is built on references to its records, controls are changed as a user would, and the
 * records must stay as they were until OnApply returns true; a refused OnApply reports through the
 * page's MessageHook and changes nothing. Controls are found by their number as object name.
 * Colour choices are answered by a hook instead of a dialog, so no test has to run a modal loop.
 * Several tests also save a picture of the page.
 */
#include "controls/CColorEdit.h"
#include "graphics/options/CAnnOptionsDlg.h"
#include "graphics/options/CDisplayOptionsDlg.h"
#include "graphics/options/CGridOptionsDlg.h"
#include "graphics/options/CSignalOptionsDlg.h"
#include "graphics/tests/GuiTestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

namespace {

// The type must fit the control as well as the number; otherwise the result is null, and callers
// use it unchecked.
template <class T>
T* Control(QWidget* page, const char* id)
{
    return page->findChild<T*>(QString::fromLatin1(id));
}

// Catches the page's messages; returns the last one.
QString* ExpectMessage(CPropertyPage& page)
{
    // Static, so that the hook can write to it without a capture and the returned pointer stays
    // valid. All calls share this one string, so a new call also empties what an earlier pointer
    // shows.
    static QString text;
    text.clear();
    page.MessageHook = [](const QString& message) { text = message; };
    return &text;
}

// Changing the index from code does not emit activated, which Qt keeps for choices by the user, so
// it is emitted by hand. A text missing from the list gives index -1 and clears the selection.
void Choose(QComboBox* box, const char* text)
{
    box->setCurrentIndex(box->findText(QString::fromLatin1(text)));
    emit box->activated(box->currentIndex());
}

} // namespace

TEST(GridOptionsPage, ShowsTheDefaultsAsCustom)
{
    App();
    CGridOptions grid;
    CViewOptions view;
    CGridOptionsDlg page(grid, view);
    EXPECT_EQ(page.windowTitle(), "Grid Options");
    // The default distances equal those of preset 506, yet custom is selected, so the stored mode
    // decides and not the numbers alone.
    EXPECT_TRUE(Control<QRadioButton>(&page, "509")->isChecked());
    EXPECT_EQ(Control<QComboBox>(&page, "211")->currentText(), "200");
    EXPECT_EQ(Control<QComboBox>(&page, "212")->currentText(), "40");
    EXPECT_EQ(Control<QComboBox>(&page, "209")->currentText(), "500");
    EXPECT_EQ(Control<QComboBox>(&page, "210")->currentText(), "100");
    // The lists can be changed only in custom mode.
    EXPECT_TRUE(Control<QComboBox>(&page, "211")->isEnabled());
    page.resize(520, 380);
    SaveImage(page.grab().toImage(), "grid_options_page.png");
}

// Each preset stores its distances and caption; custom keeps the lists and no caption.
TEST(GridOptionsPage, PresetsStoreTheirDistancesAndCaption)
{
    App();
    // The three presets all store mode 1, so a page opened later has to tell them apart by the
    // other stored values. Custom stores mode 0.
    struct Case {
        const char* radio;
        int xThick, xThin, yThick, yThin, mode;
        std::string label;
    };
    const Case cases[] = {
        {"506", 200, 40, 500, 100, 1, "25 mm/s 10 mm/mV"},
        {"507", 100, 20, 250, 50, 1, "50 mm/s 20 mm/mV"},
        {"508", 100, 20, 500, 100, 1, "50 mm/s 10 mm/mV"},
        {"509", 200, 40, 500, 100, 0, ""},
    };
    for (const Case& c : cases) {
        CGridOptions grid;
        // Shows two things: the caption stays untouched before applying, and custom then replaces
        // it with an empty one.
        grid.ResolutionLabel = "stale";
        CViewOptions view;
        CGridOptionsDlg page(grid, view);
        QTest::mouseClick(Control<QRadioButton>(&page, c.radio), Qt::LeftButton);
        EXPECT_EQ(Control<QComboBox>(&page, "211")->isEnabled(), c.mode == 0) << c.radio;
        EXPECT_EQ(grid.ResolutionLabel, "stale"); // nothing changes before applying
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(grid.GridXThick, c.xThick) << c.radio;
        EXPECT_EQ(grid.GridXThin, c.xThin) << c.radio;
        EXPECT_EQ(grid.GridYThick, c.yThick) << c.radio;
        EXPECT_EQ(grid.GridYThin, c.yThin) << c.radio;
        EXPECT_EQ(grid.ResolutionMode, c.mode) << c.radio;
        EXPECT_EQ(grid.ResolutionLabel, c.label) << c.radio;
        CGridOptionsDlg again(grid, view); // the stored preset shows selected
        EXPECT_TRUE(Control<QRadioButton>(&again, c.radio)->isChecked()) << c.radio;
    }
}

// A thick distance that is no multiple of the thin one: the other list moves and the message shows.
TEST(GridOptionsPage, ThickMustBeAMultipleOfThin)
{
    App();
    struct Case {
        const char* list;
        const char* choice;
        const char* other;
        const char* expected;
    };
    const Case cases[] = {
        {"211", "250", "212", "50"},  // thick 250 with thin 40: thin jumps to 50
        {"212", "200", "211", "200"}, // thin 200 with thick 250 (set first): thick jumps to 200
    };
    // Both rows work on one page, since the second needs the thick 250 left by the first. 250 over
    // 40 leaves 10, so thin moves to 50; then 250 over 200 leaves 50, so thick moves to 200.
    CGridOptions grid;
    CViewOptions view;
    CGridOptionsDlg page(grid, view);
    for (const Case& c : cases) {
        QString* message = ExpectMessage(page);
        Choose(Control<QComboBox>(&page, c.list), c.choice);
        EXPECT_EQ(*message, CGridOptionsDlg::MultipleMessage) << c.list;
        EXPECT_EQ(Control<QComboBox>(&page, c.other)->currentText(), c.expected) << c.list;
    }
    // Hooking again empties the text left by the last row. The vertical distances are a pair of
    // their own, still at 500 and 100.
    QString* message = ExpectMessage(page);
    Choose(Control<QComboBox>(&page, "210"), "50"); // 500 / 50: fine, no message
    EXPECT_TRUE(message->isEmpty());
}

// A stored distance the lists do not offer leaves a list empty: applying refuses and keeps the record.
TEST(GridOptionsPage, RefusesAnEmptyDistance)
{
    App();
    CGridOptions grid;
    // 200 is no multiple of 33 either, but the reason for refusing is that list 212 has no entry
    // to select.
    grid.GridXThin = 33;
    CViewOptions view;
    CGridOptionsDlg page(grid, view);
    QString* message = ExpectMessage(page);
    EXPECT_FALSE(page.OnApply());
    // The empty list is reported with the same message as a wrong multiple.
    EXPECT_EQ(*message, CGridOptionsDlg::MultipleMessage);
    EXPECT_EQ(grid.GridXThin, 33);
    EXPECT_EQ(grid.GridXThick, 200);
}

TEST(SignalOptionsPage, StoresWithinTheUpDownRanges)
{
    App();
    struct Case {
        int width, samples, style;
        int storedWidth, storedSamples;
    };
    // The spin boxes limit values as they are set, so applying never sees one out of range: width
    // 40 becomes 16 and 0 becomes 1, samples 5000 become 1000 and -10 becomes 0.
    const Case cases[] = {{16, 1000, 1, 16, 1000}, {40, 5000, 0, 16, 1000}, {0, -10, 1, 1, 0}, {3, 30, 0, 3, 30}};
    for (const Case& c : cases) {
        CSignalOptions signal;
        // Set to a value of its own to show that applying writes only the fields the page offers
        // and does not replace the whole record.
        signal.CircleRadius = 7;
        CSignalOptionsDlg page(signal);
        Control<QSpinBox>(&page, "212")->setValue(c.width);
        Control<QSpinBox>(&page, "214")->setValue(c.samples);
        Control<QComboBox>(&page, "213")->setCurrentIndex(c.style);
        EXPECT_EQ(signal.PenWidth, 1); // untouched until applied
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(signal.PenWidth, c.storedWidth);
        EXPECT_EQ(signal.WriteNumAfterNSample, c.storedSamples);
        EXPECT_EQ(signal.SignalStyle, c.style);
        EXPECT_EQ(signal.CircleRadius, 7); // not on the page: kept
    }
    // A fresh record, so the picture and the "Continuous" style show the defaults.
    CSignalOptions signal;
    CSignalOptionsDlg page(signal);
    EXPECT_EQ(page.windowTitle(), "Signal options");
    EXPECT_EQ(Control<QComboBox>(&page, "213")->currentText(), "Continuous");
    page.resize(520, 300);
    SaveImage(page.grab().toImage(), "signal_options_page.png");
}

// Typed values: stored when valid, refused with their message otherwise (the numbers stay as they were).
TEST(DisplayOptionsPage, ValidatesTheTypedValues)
{
    App();
    struct Case {
        const char* leads;
        const char* seconds;
        const char* millivolts;
        int columns;
        const char* message; // empty: accepted
    };
    // The limits themselves are accepted, as 3600 seconds shows, and the whole text must be a
    // number, so "1a" and "1.2.3" are refused. 12 leads in 4 columns divide evenly, while 5 in 2
    // leave one over.
    const Case cases[] = {
        {"12", "10.00", "2.00", 4, ""},
        {"5", "10", "2", 2, "The selected # of leads must be a multiple of the # of columns!"},
        {"0", "10", "2", 1, "The selected # of leads is invalid (must be 1 to 12)!"},
        {"13", "10", "2", 1, "The selected # of leads is invalid (must be 1 to 12)!"},
        {"1a", "10", "2", 1, "The selected # of leads is invalid (must be 1 to 12)!"},
        {"", "10", "2", 1, "The selected # of leads is invalid (must be 1 to 12)!"},
        {"6", "0.001", "2", 1, "The selected # of seconds is invalid (must be 0.01 to 3600)!"},
        {"6", "3600", "2", 1, ""},
        {"6", "3600.5", "2", 1, "The selected # of seconds is invalid (must be 0.01 to 3600)!"},
        {"6", "1.2.3", "2", 1, "The selected # of seconds is invalid (must be 0.01 to 3600)!"},
        {"6", "5", "30.01", 1, "The selected # of millivolts is invalid (must be 0.01 to 30)!"},
        {"6", "5", "-1", 1, "The selected # of millivolts is invalid (must be 0.01 to 30)!"},
    };
    for (const Case& c : cases) {
        // A new record for each row, so a refused row can be compared with the defaults of 12
        // leads and 10 seconds.
        CViewOptions view;
        CDisplayOptionsDlg page(view);
        Control<QLineEdit>(&page, "258")->setText(c.leads);
        Control<QLineEdit>(&page, "259")->setText(c.seconds);
        Control<QLineEdit>(&page, "260")->setText(c.millivolts);
        // The list starts at one column, so the index is one less than the count.
        Control<QComboBox>(&page, "268")->setCurrentIndex(c.columns - 1);
        QString* message = ExpectMessage(page);
        const bool accepted = page.OnApply();
        EXPECT_EQ(accepted, std::string(c.message).empty()) << c.leads << " " << c.seconds << " " << c.millivolts;
        // Accepted rows expect an empty message, so an unwanted one fails here as well.
        EXPECT_EQ(message->toStdString(), c.message);
        if (accepted) {
            EXPECT_EQ(view.LeadPerColumn, QString(c.leads).toInt());
            EXPECT_FLOAT_EQ(view.SecondsPerLead, QString(c.seconds).toFloat());
            EXPECT_EQ(view.Columns, c.columns);
        } else {
            EXPECT_EQ(view.LeadPerColumn, 12);
            EXPECT_FLOAT_EQ(view.SecondsPerLead, 10.0f);
        }
    }
}

TEST(DisplayOptionsPage, SwitchesAndTimeline)
{
    App();
    CViewOptions view;
    CDisplayOptionsDlg page(view);
    // The stored number is shown with two decimals.
    EXPECT_EQ(Control<QLineEdit>(&page, "259")->text(), "10.00");
    Control<QRadioButton>(&page, "254")->setChecked(true);
    Control<QCheckBox>(&page, "255")->setChecked(true);
    Control<QRadioButton>(&page, "527")->setChecked(true);
    Control<QCheckBox>(&page, "261")->setChecked(false);
    // Switching off 261 disables this choice at once, before anything is applied.
    EXPECT_FALSE(Control<QRadioButton>(&page, "526")->isEnabled());
    ASSERT_TRUE(page.OnApply());
    // Compares the whole value, 0x132, so a bit too many fails just like a missing one.
    EXPECT_EQ(view.Settings, 0x2 | 0x10 | 0x20 | 0x100); // no time line bit at all
    page.resize(620, 460);
    SaveImage(page.grab().toImage(), "display_options_page.png");
}

// The lead order: three columns of four, and the up-down control moves the highlighted lead.
TEST(DisplayOptionsPage, LeadOrderCanBeEdited)
{
    App();
    CViewOptions view;
    CDisplayOptionsDlg page(view);
    // Index 2 means three columns. The 12 leads then fill them with four each, so the second list
    // starts at position 4 of the order.
    Control<QComboBox>(&page, "268")->setCurrentIndex(2);
    auto* second = Control<QListWidget>(&page, "265");
    ASSERT_EQ(second->count(), 4);
    EXPECT_EQ(second->item(0)->text(), "aVL");
    // The page has not been shown yet, so isVisible would be false for all its controls;
    // isVisibleTo tells whether the list would appear along with the page.
    EXPECT_FALSE(Control<QListWidget>(&page, "267")->isVisibleTo(&page));
    // Highlight V2 (last row of column 2) and move it later: it swaps with V3 into column 3.
    emit second->itemPressed(second->item(3));
    auto* upDown = Control<QSpinBox>(&page, "264");
    upDown->stepDown();
    // The last row of column 2 is position 4 + 3 = 7. Stepping down moves the lead one place
    // later, to 8, which is row 0 of the third column, and the highlight follows it there.
    EXPECT_EQ(page.WorkingOrder()[7].m_label, "V3");
    EXPECT_EQ(page.WorkingOrder()[8].m_label, "V2");
    EXPECT_EQ(Control<QListWidget>(&page, "266")->currentRow(), 0);
    upDown->stepUp(); // and back
    EXPECT_EQ(page.WorkingOrder()[7].m_label, "V2");
    // Moved once more, so that the working order differs from the record in the next check and
    // when applying.
    upDown->stepDown();
    EXPECT_EQ(view.LeadOrder[7].m_label, "V2"); // the record changes only when applied

    // A click below the rows marks the whole list and leaves nothing to move.
    auto* third = Control<QListWidget>(&page, "266");
    // The click depends on real positions, so the page gets its size and is shown first. The point
    // lies 3 pixels above the lower edge of the list, below its four rows.
    page.resize(620, 460);
    page.show();
    QTest::mouseClick(third->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, third->viewport()->height() - 3));
    EXPECT_EQ(third->selectedItems().size(), 4);
    // A copy, so the step that follows cannot change what it is compared with.
    const std::vector<ZEVO::CLeadID> before = page.WorkingOrder();
    upDown->stepDown();
    // Checked first because std::equal, given only the start of the second range, assumes it is as
    // long as the first.
    EXPECT_EQ(page.WorkingOrder().size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), page.WorkingOrder().begin(),
                           [](const ZEVO::CLeadID& a, const ZEVO::CLeadID& b) { return a.m_label == b.m_label; }));
    ASSERT_TRUE(page.OnApply());
    // The move made before the click is what gets stored, together with the column count.
    EXPECT_EQ(view.LeadOrder[8].m_label, "V2");
    EXPECT_EQ(view.Columns, 3);
}

TEST(AnnotationOptionsPage, ListsTheKindsAndHidesRegionsOfKindsWithout)
{
    App();
    CAnnModeOptions kinds = DefaultAnnModeOptions();
    CAnnOptions selected;
    CAnnOptionsDlg page(kinds, selected);
    page.resize(560, 400);
    page.show();
    EXPECT_EQ(page.windowTitle(), "Annotation Options");
    auto* kind = Control<QComboBox>(&page, "241");
    ASSERT_EQ(kind->count(), 9);
    EXPECT_EQ(kind->currentText(), "Wave annotation");
    // The entry's data carries the number of the kind: the last of nine rows holds 8.
    EXPECT_EQ(kind->itemData(8).toInt(), 8);
    SaveImage(page.grab().toImage(), "annotation_options_page.png");
    struct Case {
        const char* kind;
        bool region;
        bool caliper;
    };
    // Kinds without a region come first and kinds with one last, so the controls have to disappear
    // and then come back. The caliper switch stays on for all five.
    const Case cases[] = {{"Tangent annotation", false, true}, {"Markers", false, true}, {"Level", false, true},
                          {"Noise annotation", true, true}, {"Wave annotation", true, true}};
    for (const Case& c : cases) {
        kind->setCurrentIndex(kind->findText(c.kind));
        // These controls differ in type, so they are looked up as plain widgets. isVisible works
        // here because the page was shown above.
        for (const char* id : {"245", "246", "504", "248"})
            EXPECT_EQ(Control<QWidget>(&page, id)->isVisible(), c.region) << c.kind << " " << id;
        EXPECT_EQ(Control<QCheckBox>(&page, "247")->isChecked(), c.caliper) << c.kind;
        EXPECT_EQ(Control<QCheckBox>(&page, "248")->isChecked(), c.region) << c.kind;
    }
    kind->setCurrentIndex(kind->findText("Level"));
    SaveImage(page.grab().toImage(), "annotation_options_page_level.png");
}

// Colours and switches live in the page's copy while the kind changes; the view's records take
// them only when the page is applied.
TEST(AnnotationOptionsPage, EditsACopyUntilApplied)
{
    App();
    CAnnModeOptions kinds = DefaultAnnModeOptions();
    // A second copy, taken before the page exists, to prove later that the edited record has not
    // moved.
    const CAnnModeOptions original = kinds;
    CAnnOptions selected;
    CAnnOptionsDlg page(kinds, selected);
    auto* kind = Control<QComboBox>(&page, "241");
    std::optional<std::uint32_t> answer = 0x123456;
    // Captures the answer by reference, so assigning to it later changes what the next colour
    // button receives. An empty optional stands for Cancel.
    page.ColourHook = [&answer](std::uint32_t) { return answer; };

    // Edits one kind, moves to another and comes back, because the controls are refilled on each
    // change and the edits must survive in the page's copy.
    kind->setCurrentIndex(kind->findText("Beat annotation"));
    QTest::mouseClick(Control<QPushButton>(&page, "244"), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(&page, "249"), Qt::LeftButton);
    kind->setCurrentIndex(kind->findText("Wave annotation"));
    answer = std::nullopt; // Cancel: the region keeps its colour
    QTest::mouseClick(Control<QPushButton>(&page, "246"), Qt::LeftButton);
    kind->setCurrentIndex(kind->findText("Beat annotation"));
    EXPECT_EQ(Control<CColorEdit>(&page, "243")->GetColor(), 0x123456u);
    EXPECT_TRUE(Control<QCheckBox>(&page, "249")->isChecked());
    // The cancelled choice belonged to the wave kind, whose region still has its old colour.
    EXPECT_EQ(page.WorkingKinds().at(ZEVO::AnnotationMode::WAVE).RegionColor, 0xA0A0A0u);

    // The selected-annotation colour: Cancel keeps box and record, OK changes both.
    QTest::mouseClick(Control<QPushButton>(&page, "250"), Qt::LeftButton);
    // The answer is still empty here, so this press is cancelled too.
    EXPECT_EQ(Control<CColorEdit>(&page, "253")->GetColor(), 0xFFu);
    EXPECT_EQ(page.WorkingSelected().RegionColor, 0xFFu);
    answer = 0x00AA00;
    QTest::mouseClick(Control<QPushButton>(&page, "250"), Qt::LeftButton);
    EXPECT_EQ(Control<CColorEdit>(&page, "253")->GetColor(), 0x00AA00u);

    // Everything so far touched the page's copies alone; the caller's records change with OnApply
    // below.
    EXPECT_EQ(kinds.at(ZEVO::AnnotationMode::BEAT).CaliperColor, original.at(ZEVO::AnnotationMode::BEAT).CaliperColor);
    EXPECT_FALSE(kinds.at(ZEVO::AnnotationMode::BEAT).DisplayLabel);
    EXPECT_EQ(selected.RegionColor, 0xFFu);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(kinds.at(ZEVO::AnnotationMode::BEAT).CaliperColor, 0x123456u);
    EXPECT_TRUE(kinds.at(ZEVO::AnnotationMode::BEAT).DisplayLabel);
    // Applying replaces values but neither adds nor drops a kind.
    EXPECT_EQ(kinds.size(), 9u);
    EXPECT_EQ(selected.RegionColor, 0x00AA00u);
}
