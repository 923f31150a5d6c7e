// The code-system and vocabulary pages, on the stores of the build and on small stores of the
// test's own.
#include "Source/tests/ShellTest.h"

#include "Source/CDlgCodeSystem.h"
#include "Source/CDlgVocabulary.h"
#include "Source/CDlgVocabularyInfo.h"
#include "core/TempFiles.h"
#include "core/tests/TestEnvironment.h"
#include "graphics/tests/DialogTestSupport.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CValueSetCollection.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using ZEVO::VocabularyManagement::CCodeSystem;
using ZEVO::VocabularyManagement::CCodeSystemCollection;
using ZEVO::VocabularyManagement::CValueSet;
using ZEVO::VocabularyManagement::CValueSetCollection;

// Looks for a one-line field of that name first, then for a text box, so callers need not know
// which kind the page uses. The name must belong to one of the two, as the second result is used
// without a null check.
QString Field(const QWidget* page, const char* name)
{
    if (const auto* line = page->findChild<QLineEdit*>(name))
        return line->text();
    return page->findChild<QPlainTextEdit*>(name)->toPlainText();
}

// Chooses the list entry of that name.
void Choose(QWidget* page, const QString& name)
{
    // A failed ASSERT below returns from this helper only; the calling test goes on with the entry
    // that was chosen before.
    auto* list = page->findChild<QListWidget*>("ctl1034");
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << name.toStdString();
    // The tests read the page's fields right after this call, so the page has to fill them while
    // the current item changes, not later.
    list->setCurrentItem(found.front());
}

// A row past the end gives an empty list, which fails a comparison with the expected texts. A
// caller that takes front() of the result needs the row to exist.
QStringList CodeRow(const QWidget* page, int row)
{
    const QTreeWidgetItem* item = page->findChild<QTreeWidget*>("ctl1023")->topLevelItem(row);
    return item != nullptr ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList();
}

// Runs the command; its sheet is looked at by check, then closed.
void WithSheet(const char* caption, void (CPlenvorSuite2App::*command)(),
               const std::function<void(QTabWidget*, QWidget*)>& check)
{
    // The check is set up before the command runs, because a modal sheet keeps the command from
    // returning until it is closed. The flag shows that the sheet did open; without it, a command
    // that opened nothing would pass with none of its checks made.
    bool shown = false;
    WhenModal(caption, [&](QWidget* sheet) {
        shown = true;
        // An ASSERT that fails inside check returns from check alone, so reject still closes the
        // sheet and the command can return.
        check(sheet->findChild<QTabWidget*>(), sheet);
        static_cast<QDialog*>(sheet)->reject();
    });
    (TestApp().*command)();
    EXPECT_TRUE(shown) << caption;
}

} // namespace

TEST(TerminologyCommands, SupportedCodesListsTheCodeSystemsOfTheBuiltStores)
{
    WithSheet("Supported CodeSystems", &CPlenvorSuite2App::OnSupportedCodes, [](QTabWidget* tabs, QWidget* sheet) {
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), "Terminology");
        EXPECT_EQ(tabs->tabText(1), "Public CodeSystems");
        EXPECT_EQ(tabs->tabText(2), "Private CodeSystems");
        EXPECT_EQ(tabs->tabText(3), "Customer-Specific CodeSystems");
        EXPECT_TRUE(Field(tabs->widget(0), "ctl1036").startsWith("A CODE is a mnemonic"));
        SaveScreenshot(sheet, "supported_codesystems_terminology");

        QWidget* publicPage = tabs->widget(1);
        tabs->setCurrentIndex(1);
        EXPECT_GT(publicPage->findChild<QListWidget*>("ctl1034")->count(), 0);
        Choose(publicPage, "MDC");
        EXPECT_EQ(Field(publicPage, "ctl1022"), "MDC");
        EXPECT_EQ(Field(publicPage, "ctl1024"), "2.16.840.1.113883.6.24");
        // The row holds the code, its display name and its description. The check depends on the
        // order in the built store: this code has to stay the first of MDC.
        EXPECT_EQ(CodeRow(publicPage, 0), (QStringList{"MDC_ECG_LEAD_I", "I", "ECG lead"}));
        SaveScreenshot(sheet, "supported_codesystems_public");

        tabs->setCurrentIndex(2);
        EXPECT_GT(tabs->widget(2)->findChild<QListWidget*>("ctl1034")->count(), 0);
        tabs->setCurrentIndex(3);
        // A page whose store fails to load begins this text with "Unable". The customer's list is
        // not required to have entries, so this text is what tells a loaded store from a failed
        // one.
        EXPECT_FALSE(Field(tabs->widget(3), "ctl1035").startsWith("Unable")) << Field(tabs->widget(3), "ctl1035").toStdString();
        SaveScreenshot(sheet, "supported_codesystems_customer");
    });
}

TEST(TerminologyCommands, HL7VocabulariesListsTheValueSetsOfTheBuiltStore)
{
    WithSheet("HL7 Vocabularies", &CPlenvorSuite2App::OnHl7Vocabularies, [](QTabWidget* tabs, QWidget* sheet) {
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Terminology");
        EXPECT_EQ(tabs->tabText(1), "HL7 Vocabularies");
        EXPECT_TRUE(Field(tabs->widget(0), "ctl1036").startsWith("In the HL7 terminology a VOCABULARY"));
        SaveScreenshot(sheet, "hl7_vocabularies_terminology");

        QWidget* page = tabs->widget(1);
        tabs->setCurrentIndex(1);
        Choose(page, "AdministrativeGender");
        EXPECT_EQ(Field(page, "ctl1022"), "AdministrativeGender");
        EXPECT_EQ(Field(page, "ctl1025"), "AdministrativeGender");
        EXPECT_EQ(Field(page, "ctl1024"), "2.16.840.1.113883.5.1");
        EXPECT_EQ(Field(page, "ctl1026"), "Yes");
        EXPECT_EQ(Field(page, "ctl1035"), "Gender of a person");
        // Rows 0 and 2 are compared by code only, so the store must keep F first and UN third.
        EXPECT_EQ(CodeRow(page, 0).front(), "F");
        EXPECT_EQ(CodeRow(page, 2).front(), "UN");
        SaveScreenshot(sheet, "hl7_vocabularies");
    });
}

TEST(TerminologyPages, VocabularyShowsWhatItIncludesAndWhetherItIsComplete)
{
    ZEVO::Core::CTempFolder folder("shell-voc");
    CValueSetCollection store;
    // The last argument says whether the vocabulary is complete: false here shows as "No" on the
    // page, and true for "Empty" shows as "Yes".
    CValueSet draft("Draft", "Codes still being agreed", "1.0", false);
    draft.partialCodeSystem = CCodeSystem("1.2.3", "DraftCodes", "", "1", true);
    draft.partialCodeSystem.Codes.push_back({"D1", "First", "the first code"});
    // Included vocabularies add only their names to the page's text. Their order here is the order
    // expected there.
    draft.include.push_back(CValueSet("Alpha", "", "1", true));
    draft.include.push_back(CValueSet("Beta", "", "1", true));
    store.ValueSets.push_back(draft);
    store.ValueSets.push_back(CValueSet("Empty", "", "1", true));
    const std::string path = folder.File("values.voc");
    // The page takes a path and reads the store itself, so the file has to be written before the
    // page is made.
    store.Save(path.c_str());

    CDlgVocabulary page(path.c_str());
    Choose(&page, "Draft");
    EXPECT_EQ(Field(&page, "ctl1026"), "No");
    // Each included name is followed by a blank, the last one too, which explains the blank before
    // the line breaks. The vocabulary's own description comes after an empty line.
    EXPECT_EQ(Field(&page, "ctl1035"),
              "This vocabulary includes also the following vocabularies: Alpha Beta \n\nCodes still being agreed");
    EXPECT_EQ(CodeRow(&page, 0), (QStringList{"D1", "First", "the first code"}));
    // A vocabulary without codes empties the list.
    Choose(&page, "Empty");
    // "Draft" left one row in the list, so a count of 0 shows that choosing "Empty" removed it.
    EXPECT_EQ(page.findChild<QTreeWidget*>("ctl1023")->topLevelItemCount(), 0);
    EXPECT_EQ(Field(&page, "ctl1026"), "Yes");
}

TEST(TerminologyPages, StoreThatCannotBeReadLeavesItsReasonAndNoColumns)
{
    const std::string missing = "/no/such/folder/customerCodeSystems.xml";
    // The constructor itself tries to load the store. A failure does not leave it as an exception
    // but ends up as text on the page, so the page can still be used afterwards.
    CDlgCodeSystem customer(missing.c_str(), CDlgCodeSystem::CustomerXml);
    // The reason is taken from loading the same path directly, so the test holds no wording of the
    // loader's and still requires the page to pass it on unchanged.
    const std::string reason = ErrorOf([&] { CCodeSystemCollection().LoadXML(missing.c_str()); });
    EXPECT_EQ(Field(&customer, "ctl1035").toStdString(), "Unable to load codeSystems file. Possible reason: " + reason);
    EXPECT_EQ(customer.findChild<QListWidget*>("ctl1034")->count(), 0);
    EXPECT_TRUE(customer.findChild<QTreeWidget*>("ctl1023")->isHeaderHidden());

    // The same missing path read as the other kind of store must give the same opening words; the
    // reason after them is not compared here.
    CDlgCodeSystem binary(missing.c_str(), CDlgCodeSystem::BinaryStore);
    EXPECT_TRUE(Field(&binary, "ctl1035").startsWith("Unable to load codeSystems file. Possible reason: "));

    CDlgVocabulary vocabulary(missing.c_str());
    const std::string valueSetReason = ErrorOf([&] { CValueSetCollection().Load(missing.c_str()); });
    EXPECT_EQ(Field(&vocabulary, "ctl1035").toStdString(),
              "Unable to load value Set file. Possible reason: " + valueSetReason);
    // The checks above work on a page that was never shown; it is shown now only for the picture.
    customer.show();
    SaveScreenshot(&customer, "codesystem_page_missing_store");
}
