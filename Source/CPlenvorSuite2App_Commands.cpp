// The application's menus, toolbar buttons and keys, and the handler of each command. Every
// command the application handles has a menu item, so each can be reached from the window.
#include "Source/CPlenvorSuite2App.h"

#include "Source/CMainFrame.h"
#include "Source/SuiteImages.h"
#include "lib-mostrel/CMainFrameCfg.h"

#include <QAction>
#include <QKeySequence>

// Static, because it only fills the configuration and needs no application object. The identifiers
// are what ties the parts together: ConnectCommands finds each item again by the same identifier,
// so an item added here stays without effect until a handler is set there.
void CPlenvorSuite2App::ConfigureCommands(ZEVO::Framework::CMainFrameCfg& configuration)
{
    // An entry with identifier 0 and no text is no command: it divides the groups of a menu, and
    // ConnectCommands sets no handler for it. The toolbar calls below use the same convention.
    configuration.SetMenu({{"&File",
                            {{OpenEcgId, "Open ECG"},
                             {OpenStudyId, "Open Study..."},
                             {OpenUrlId, "Open URL..."},
                             {OpenAndExecuteId, "Open and Execute..."},
                             {0, ""},
                             {SaveStateFileId, "Save State File..."},
                             {LoadStateFileId, "Load State File..."},
                             {0, ""},
                             {PrintSetupId, "Print Setup..."},
                             {0, ""},
                             {ExitId, "Exit"}}},
                           {"&Data", {{FilterDataId, "Filter Data..."}}},
                           {"&Help",
                            {{CodeSystemsId, "Supported Codes and Codesystems"},
                             {VocabulariesId, "HL7 Vocabularies"},
                             {0, ""},
                             {AboutId, "About..."}}}});
    // The strip holds the images of these buttons in this order.
    configuration.InitToolbarImages(Suite::ToolbarStrip(false), Suite::ToolbarStrip(true),
                                    Suite::ToolbarButtonSize, Suite::ToolbarMaskColor);
    // A button added, removed or moved here needs the same change in both image strips, the one
    // for false and the one for true, or the buttons after it show the wrong pictures.
    configuration.AddToolbarButton(OpenEcgId, "Open ECG");
    configuration.AddToolbarButton(OpenStudyId, "Open Study");
    configuration.AddToolbarButton(OpenUrlId, "Open URL");
    configuration.AddToolbarButton(0, "");
    configuration.AddToolbarButton(FilterDataId, "Filter Data");
    configuration.AddToolbarButton(0, "");
    configuration.AddToolbarButton(AboutId, "About...");
}

// Needs m_mainFrame to exist, as it is dereferenced unchecked, and the menus of ConfigureCommands
// to be in place, as the keys are set on their actions. The handlers capture this and so must not
// be called once the application object is gone.
void CPlenvorSuite2App::ConnectCommands()
{
    CMainFrame& frame = *m_mainFrame;
    frame.SetCommandHandler(OpenEcgId, [this] { OnOpenEcg(); });
    frame.SetCommandHandler(OpenStudyId, [this] { OnOpenStudy(); });
    frame.SetCommandHandler(OpenUrlId, [this] { OnOpenUrl(); });
    frame.SetCommandHandler(OpenAndExecuteId, [this] { OnOpenAndExecute(); });
    frame.SetCommandHandler(SaveStateFileId, [this] { OnSaveStateFile(); });
    frame.SetCommandHandler(LoadStateFileId, [this] { OnLoadStateFile(); });
    frame.SetCommandHandler(PrintSetupId, [this] { OnFilePrintSetup(); });
    // Exit closes the window instead of ending the event loop directly, so it takes the same way
    // out as a user who closes the window.
    frame.SetCommandHandler(ExitId, [this] { m_mainFrame->close(); });
    frame.SetCommandHandler(FilterDataId, [this] { OnFilterData(); });
    frame.SetCommandHandler(CodeSystemsId, [this] { OnSupportedCodes(); });
    frame.SetCommandHandler(VocabulariesId, [this] { OnHl7Vocabularies(); });
    frame.SetCommandHandler(AboutId, [this] { OnAppAbout(); });

    // The menus show the keys beside their items.
    if (QAction* open = frame.GetCommandAction(OpenEcgId))
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Without an action for the command the key is simply not set; the command's handler is
    // unaffected.
    if (QAction* study = frame.GetCommandAction(OpenStudyId))
        study->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
}
