/*
 * Checks the editing of measurement protocols, first on a single page and then on the tabbed sheet
 * that holds one page per protocol. A page turns the protocol's entries into table rows, the
 * buttons and combo boxes change only those rows, and OnApply writes them back or refuses when a
 * measure occurs twice on one lead. The tests start from the same small protocol, operate the real
 * widgets and compare the rows as text or the protocol itself. The sheet works on the caller's
 * list of protocols, so that list has to outlive it.
 */
#include "graphics/dialogs/CProtocolDialog.h"
#include "graphics/dialogs/CProtocolPage.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/tests/GuiTestSupport.h"
#include "controls/CXListCtrl.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;
using ZEVO::CAnnotationID;
using ZEVO::CLeadID;
namespace LS = ZEVO::LeadSpecification;

namespace {

const CAnnotationID QT(ZEVO::AnnotationType::QT);
const CAnnotationID PR(ZEVO::AnnotationType::PR);
const CLeadID LeadI(LS::I, "");
const CLeadID LeadII(LS::II, "");
const CLeadID LeadV5(LS::V5, "");

// PR may be measured on II only; QT on I, II and V5. Expected: PR 3 on II, QT 2 on I and 1 on II.
ZEVO::CProtocol Protocol(int maxNumber = 5)
{
    ZEVO::CProtocol protocol;
    protocol.Available[PR] = {{LeadII, 0}};
    protocol.Available[QT] = {{LeadI, 0}, {LeadII, 0}, {LeadV5, 0}};
    protocol.MaxNumber = maxNumber;
    protocol.Entries[PR] = {{LeadII, 3}};
    protocol.Entries[QT] = {{LeadI, 2}, {LeadII, 1}};
    // Starts as true so that the tests can see OnApply clear it and Cancel leave it alone.
    protocol.GlobalFlag = true;
    return protocol;
}

// The table as text, one "measure/number/lead" per row.
std::vector<std::string> ProtocolRows(const CProtocolPage& page)
{
    std::vector<std::string> rows;
    const CXListCtrl* list = page.List();
    for (int row = 0; row < list->GetItemCount(); ++row)
        rows.push_back((list->GetItemText(row, 0) + "/" + list->GetItemText(row, 1) + "/" + list->GetItemText(row, 2))
                           .toStdString());
    return rows;
}

// The buttons are found by object names made of digits: 514 adds a row, 515 removes the selected
// one and 516 spreads it over all allowed leads.
void Click(CProtocolPage& page, const char* id)
{
    QTest::mouseClick(page.findChild<QPushButton*>(QString::fromLatin1(id)), Qt::LeftButton);
}

void Pick(CXListCtrl* list, int row, int column, const QString& text)
{
    // A cell with nothing to choose from has no combo box and gives null. The ASSERT below then
    // leaves only this helper, not the test that called it.
    QComboBox* combo = list->GetComboBox(row, column);
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText(text));
    // Qt emits activated only when a user picks an item, not on setCurrentIndex, so the signal is
    // sent by hand to make the page react.
    emit combo->activated(combo->currentIndex());
}

} // namespace

TEST(ProtocolPage, ShowsOneRowPerExpectedMeasurement)
{
    App();
    ZEVO::CProtocol protocol = Protocol();
    CProtocolPage page(protocol, QStringLiteral("Resting"));
    EXPECT_EQ(ProtocolRows(page), (std::vector<std::string>{"PR/3/II", "QT/2/I", "QT/1/II"}));
    CXListCtrl* list = page.List();
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Expected Lead");
    EXPECT_NE(list->GetComboBox(1, 2), nullptr); // QT: three leads to choose from
    EXPECT_EQ(list->GetComboBox(0, 2), nullptr); // PR: its only lead as text
    // MaxNumber is 5, so the number column offers five choices.
    EXPECT_EQ(list->GetComboBox(0, 1)->count(), 5);
    page.resize(440, 360);
    SaveImage(page.grab().toImage(), "protocol_page.png");

    // With a maximum of 1 there is no number to choose, so the column becomes plain text like a
    // lead column with a single lead.
    ZEVO::CProtocol single = Protocol(1);
    CProtocolPage plain(single, QStringLiteral("Single"));
    EXPECT_EQ(plain.List()->GetComboBox(0, 1), nullptr);
    EXPECT_EQ(plain.List()->GetItemText(2, 1), "1");
}

// Add, remove, all leads and a new measure, each from the rows above; the protocol is untouched
// until applied.
TEST(ProtocolPage, RowOperations)
{
    App();
    // One operation and the complete rows expected after it. Each case gets a new protocol and
    // page, so the order of the cases does not matter.
    struct Case {
        const char* what;
        std::function<void(CProtocolPage&)> act;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"+ adds the first measure once on its first lead",
         [](CProtocolPage& page) { Click(page, "514"); },
         {"PR/3/II", "QT/2/I", "QT/1/II", "PR/1/II"}},
        {"- without a selection does nothing", [](CProtocolPage& page) { Click(page, "515"); },
         {"PR/3/II", "QT/2/I", "QT/1/II"}},
        {"- removes the selected row",
         [](CProtocolPage& page) {
             page.List()->SetCurSel(1);
             Click(page, "515");
         },
         {"PR/3/II", "QT/1/II"}},
        {"A puts the row once on every allowed lead, at the end",
         [](CProtocolPage& page) {
             // Row 1 is QT/2/I. It is taken out and comes back as three rows at the end, each with
             // its number 2. The existing QT/1/II stays, so QT is on II twice, which the table
             // allows until it is applied.
             page.List()->SetCurSel(1);
             Click(page, "516");
         },
         {"PR/3/II", "QT/1/II", "QT/2/I", "QT/2/II", "QT/2/V5"}},
        {"A without a selection does nothing", [](CProtocolPage& page) { Click(page, "516"); },
         {"PR/3/II", "QT/2/I", "QT/1/II"}},
        {"another measure resets the lead to its first one",
         [](CProtocolPage& page) { Pick(page.List(), 2, 0, QStringLiteral("PR")); },
         {"PR/3/II", "QT/2/I", "PR/1/II"}},
        {"a number picked stays",
         [](CProtocolPage& page) { Pick(page.List(), 0, 1, QStringLiteral("4")); },
         {"PR/4/II", "QT/2/I", "QT/1/II"}},
    };
    for (const Case& c : cases) {
        ZEVO::CProtocol protocol = Protocol();
        CProtocolPage page(protocol, QStringLiteral("Resting"));
        c.act(page);
        EXPECT_EQ(ProtocolRows(page), c.rows) << c.what;
        // The stored entry still has its old number, even after operations that removed or changed
        // rows.
        EXPECT_EQ(protocol.Entries.at(QT).at(LeadI), 2) << c.what;
    }
}

TEST(ProtocolPage, ApplyingRebuildsTheProtocol)
{
    App();
    ZEVO::CProtocol protocol = Protocol();
    CProtocolPage page(protocol, QStringLiteral("Resting"));
    Pick(page.List(), 1, 2, QStringLiteral("V5")); // QT 2 now on V5
    Click(page, "514");                             // PR 1 on II: a second PR on II
    QString message;
    page.MessageHook = [&message](const QString& text) { message = text; };
    // The rows are now PR/3/II, QT/2/V5, QT/1/II and PR/1/II. The last repeats PR on II, so
    // applying stops there and returns false.
    EXPECT_FALSE(page.OnApply());
    EXPECT_EQ(message, "Resting protocol is invalid\r\nThere is more than one entry for PR on lead II\r\nPlease modify it.");
    // The flag is cleared even though the apply was refused.
    EXPECT_FALSE(protocol.GlobalFlag);
    EXPECT_EQ(protocol.Entries.at(QT).at(LeadV5), 2); // the rows before the failing one are in
    EXPECT_EQ(protocol.Entries.at(QT).count(LeadI), 0u);

    // Row 3 is the PR row added above. Without it the table has no duplicate left and the same
    // page can be applied again.
    page.List()->SetCurSel(3);
    Click(page, "515");
    message.clear();
    ASSERT_TRUE(page.OnApply());
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(protocol.Entries.at(PR).at(LeadII), 3);
    // QT now has V5 and II. The second apply does not trip over what the refused one had already
    // written.
    EXPECT_EQ(protocol.Entries.at(QT).size(), 2u);
    EXPECT_EQ(protocol.Entries.at(QT).at(LeadII), 1);
}

// OK applies every page and closes; a refusing page keeps the sheet open on it; Cancel changes nothing.
TEST(ProtocolDialog, OkAppliesEveryPageCancelNone)
{
    App();
    std::vector<std::pair<std::string, ZEVO::CProtocol>> protocols = {{"Resting", Protocol()}, {"Holter", Protocol()}};
    {
        CProtocolDialog sheet(protocols);
        protocols[1].first = "renamed"; // the tab keeps the name it was given
        auto* tabs = sheet.findChild<QTabWidget*>();
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(1), "Holter");
        EXPECT_EQ(sheet.Pages()[1]->windowTitle(), "Holter");
        // Registered before DoModal, which does not return until the callback has closed the
        // sheet.
        WhenModal(QStringLiteral("Protocol Setup"), [](QWidget* modal) {
            auto* dialog = static_cast<CProtocolDialog*>(modal);
            CProtocolPage* holter = dialog->Pages()[1];
            holter->List()->SetCurSel(0);
            QTest::mouseClick(holter->findChild<QPushButton*>("515"), Qt::LeftButton);
            SaveImage(modal->grab().toImage(), "protocol_setup_dialog.png");
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        // The PR row was removed on the page, but Cancel never applied it, so the protocol still
        // has its entry and its flag.
        EXPECT_EQ(protocols[1].second.Entries.count(PR), 1u);
        EXPECT_TRUE(protocols[1].second.GlobalFlag);
    }
    CProtocolDialog sheet(protocols);
    int refusals = 0;
    // The hook receives the refusal text, and counting the calls shows that OK was turned down
    // exactly once.
    sheet.Pages()[1]->MessageHook = [&refusals](const QString&) { ++refusals; };
    WhenModal(QStringLiteral("Protocol Setup"), [&refusals](QWidget* modal) {
        auto* dialog = static_cast<CProtocolDialog*>(modal);
        CProtocolPage* holter = dialog->Pages()[1];
        QTest::mouseClick(holter->findChild<QPushButton*>("514"), Qt::LeftButton); // a second PR on II
        auto* ok = modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();
        EXPECT_EQ(refusals, 1);
        EXPECT_TRUE(modal->isVisible());
        // The first page applies without trouble and the second refuses, so the sheet brings the
        // second tab to the front.
        EXPECT_EQ(modal->findChild<QTabWidget*>()->currentIndex(), 1);
        // Row 0 is the original PR/3/II. Removing it resolves the duplicate and leaves the added
        // PR/1/II as the one that is stored.
        holter->List()->SetCurSel(0);
        QTest::mouseClick(holter->findChild<QPushButton*>("515"), Qt::LeftButton);
        ok->click();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    for (const auto& [name, protocol] : protocols) {
        EXPECT_FALSE(protocol.GlobalFlag) << name;
        // "Resting" keeps its 3. The other protocol, renamed in the first part, ends with 1 from
        // the added row.
        EXPECT_EQ(protocol.Entries.at(PR).at(LeadII), name == "Resting" ? 3 : 1) << name;
    }
}
