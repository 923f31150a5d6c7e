// The Help menu's terminology commands of the application: property sheets over the vocabulary
// stores in the program's plugin folder.
#include "Source/CPlenvorSuite2App.h"

#include "Source/CDlgCodeSystem.h"
#include "Source/CDlgVocabulary.h"
#include "Source/CDlgVocabularyInfo.h"
#include "core/Folders.h"
#include "graphics/dialogs/CResizablePropertySheet.h"
#include "hl7model/VocabularyFileNames.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The folder of the vocabulary stores; empty when the program's folder is unknown.
std::string StoreFolder()
{
    // A failure to find the program's folder is turned into an empty string, which both commands
    // test before they open a sheet. The path is returned without a check that the folder exists.
    std::string folder;
    try {
        ZEVO::Core::GetModuleDir(nullptr, folder);
    } catch (const std::exception&) {
        return std::string();
    }
    return (std::filesystem::path(folder) / "Plugins").string();
}

std::string StoreFile(const std::string& folder, const char* name)
{
    return (std::filesystem::path(folder) / name).string();
}

// Runs a sheet of the pages (each with its title) under the caption.
void RunSheet(const char* caption, std::vector<std::pair<ZEVO::Graphics::CPropertyPage*, const char*>> pages)
{
    // The dialog lives on the stack and is the parent of the layout, the tabs and the buttons, so
    // those are deleted with it when the function returns.
    QDialog sheet;
    sheet.setObjectName(caption);
    sheet.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new ZEVO::Graphics::CResizablePropertySheet(caption, &sheet);
    for (auto& [page, title] : pages) {
        // The title is set before the page is added, so the page already carries it when the sheet
        // takes it in.
        page->setWindowTitle(title);
        tabs->AddPage(page);
    }
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    // Both buttons only close the window: the result of exec is not read, so nothing is stored
    // here on OK.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet.exec();
}

} // namespace

void CPlenvorSuite2App::OnHl7Vocabularies()
{
    const std::string folder = StoreFolder();
    // Without a folder the command ends silently, before a page is created.
    if (folder.empty())
        return;
    // The page gets a pointer into this string. RunSheet returns only after the sheet is closed,
    // so the string outlives the window.
    const std::string store = StoreFile(folder, ZEVO::VocabularyManagement::GetVocabularyDomainFileName());
    RunSheet("HL7 Vocabularies", {{new CDlgVocabularyInfo(CDlgVocabularyInfo::Vocabularies), "Terminology"},
                                  {new CDlgVocabulary(store.c_str()), "HL7 Vocabularies"}});
}

void CPlenvorSuite2App::OnSupportedCodes()
{
    const std::string folder = StoreFolder();
    if (folder.empty())
        return;
    // The three paths are kept in named strings for the same reason: the pages receive their
    // c_str() pointers. The public and private stores are opened as binary stores, the customer's
    // as XML, so each file name must stay paired with its format.
    const std::string publicStore = StoreFile(folder, ZEVO::VocabularyManagement::GetPublicVocabularyFileName());
    const std::string privateStore = StoreFile(folder, ZEVO::VocabularyManagement::GetPrivateVocabularyFileName());
    const std::string customerStore =
        StoreFile(folder, ZEVO::VocabularyManagement::GetCustomerVocabularyFileName());
    RunSheet("Supported CodeSystems",
             {{new CDlgVocabularyInfo(CDlgVocabularyInfo::CodeSystems), "Terminology"},
              {new CDlgCodeSystem(publicStore.c_str(), CDlgCodeSystem::BinaryStore), "Public CodeSystems"},
              {new CDlgCodeSystem(privateStore.c_str(), CDlgCodeSystem::BinaryStore), "Private CodeSystems"},
              {new CDlgCodeSystem(customerStore.c_str(), CDlgCodeSystem::CustomerXml),
               "Customer-Specific CodeSystems"}});
}
