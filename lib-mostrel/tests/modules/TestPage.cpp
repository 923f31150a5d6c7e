// A page module library; PAGE_CLASS, PAGE_NAME and PAGE_CAPTION come from the build. The page
// tells the bus whether its widgets existed when it was registered, and when it leaves.
#include "core/CExportedClass.h"
#include "lib-mostrel/tests/modules/SilentHandlers.h"
#include "lib-mostrel/CGraphicModule.h"

#include <QHeaderView>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

namespace {

class PAGE_CLASS : public ZEVO::Framework::Testing::Silent<ZEVO::Framework::CGraphicModule>
{
public:
    // Only the name is set here. The widgets wait for OnInitDialog, which is what lets OnRegister
    // report whether that has run.
    PAGE_CLASS() : Silent(PAGE_NAME) {}

    bool OnInitDialog() override
    {
        setWindowTitle(PAGE_CAPTION);
        // The layout is installed on the page, and addWidget makes the tree or text a child of the
        // page. That is why both are created without a parent.
        auto* layout = new QVBoxLayout(this);
        // Wrapping the literal in std::string compares the text, not two addresses.
        if (std::string(PAGE_NAME) == "StudyPage") {
            auto* tree = new QTreeWidget;
            tree->setHeaderLabels({"Study", "ECGs"});
            auto* trial = new QTreeWidgetItem(tree, {"Trial CARDIO-7", "12"});
            // The counts agree with the trial's: 8 + 4 = 12.
            new QTreeWidgetItem(trial, {"Site 001", "8"});
            new QTreeWidgetItem(trial, {"Site 002", "4"});
            tree->expandAll();
            tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
            layout->addWidget(tree);
        } else {
            auto* text = new QTextBrowser;
            text->setHtml("<h3>Trial CARDIO-7</h3><p>12 ECGs from 2 sites.</p>");
            layout->addWidget(text);
        }
        return true;
    }

    void OnRegister() override
    {
        // Adjacent literals are joined at compile time, so PAGE_NAME must be a string literal:
        // "StudyPage" gives "StudyPage registered after init".
        SendNullData(IsInitialized() ? PAGE_NAME " registered after init"
                                     : PAGE_NAME " registered before init");
    }

    void OnUnRegister() override { SendNullData(PAGE_NAME " unregistered"); }
};

} // namespace

ZEVO_EXPORT_CLASS(PAGE_CLASS)
