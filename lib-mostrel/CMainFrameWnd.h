#pragma once

#include "lib-mostrel/CMainFrameCfg.h"
#include "lib-mostrel/CMainFrameOptions.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QToolBar;

namespace ZEVO::Framework {

class CCommand;
class CCommunicationManager;
class CPaneView;

// The host application's main window, built from a CMainFrameCfg: menu bar, toolbar, and a
// client area split into a left and a right pane, each a tab sheet of page modules. Command
// modules become menu items and toolbar buttons with the identifiers FirstCommandId to
// LastCommandId. The left pane's width is kept in "MainFrame.txt" in the configuration folder.
//
// Every menu item and toolbar button is an action identified by its command id; the host
// attaches what its own ids do with SetCommandHandler (an id without a handler is disabled).
class CMainFrameWnd : public QMainWindow
{
public:
    static constexpr unsigned FirstCommandId = 1025;
    static constexpr unsigned LastCommandId = 1074;

    // Loads "MainFrame.txt" from the folder when the folder is not empty (a missing file keeps
    // 200; a broken one keeps 200 and logs "Cannot load configuration file %s: %s" at
    // WARNING), then builds the window's contents. The bus is not owned.
    CMainFrameWnd(std::string title, std::string configurationFolder, CCommunicationManager& bus,
                  CMainFrameCfg& configuration);
    // Saves "MainFrame.txt" when the window has a configuration folder; a file that cannot be
    // saved is logged at WARNING and said on standard error. Modules and their commands are not
    // deleted.
    ~CMainFrameWnd() override;

    // Gives the command the next identifier and places it in the menu and the toolbar.
    // Refused, with a warning, when every identifier up to LastCommandId is taken.
    bool RegisterCommand(CCommand* command);
    // Execute of the command with that identifier; an exception is logged and shown. So is an
    // exception of a handler attached with SetCommandHandler.
    void OnModuleCommand(unsigned id);
    // UpdateUI of the command with the action's identifier.
    void OnUpdateModuleCommand(QAction* ui);
    // UpdateUI of every module command (runs before a menu opens and while the window idles).
    void UpdateCommandUI();

    // The caption becomes title + " - " + text.
    void SetWindowTextA(const char* text);
    const std::string& GetTitle() const { return m_title; }

    // Records the left pane's width and closes the window.
    bool DestroyWindow();

    void SetCommandHandler(unsigned id, std::function<void()> handler);
    // The action of a menu item or toolbar button; null for an id that is used nowhere.
    QAction* GetCommandAction(unsigned id) const;
    const std::map<unsigned, CCommand*>& GetCommands() const { return m_commands; }

    QToolBar* GetToolBar() const { return m_toolBar; }
    // Index of the button's image in the toolbar's image list; -1 for an unknown button.
    int GetButtonImage(unsigned id) const;
    // Shows image number image of the toolbar's image list on the button.
    void SetButtonImage(unsigned id, int image);
    // Appends an image that no button shows yet (a button's other state) to the toolbar's image
    // list, masked like the strip; answers its number.
    int AddButtonImage(const QImage& image, const QImage& disabledImage);

    CPaneView* GetLeftPane() const { return m_leftPane; }
    CPaneView* GetRightPane() const { return m_rightPane; }
    QSplitter* GetSplitter() const { return m_splitter; }
    const CMainFrameOptions& GetOptions() const { return m_options; }
    const std::string& GetOptionsFilePath() const { return m_optionsFilePath; }

    // Widths of the left pane that a stored value is clamped to, so that both panes stay
    // visible whatever the file holds.
    static int ClampLeftPaneWidth(int width, int availableWidth);
    // The left pane's width when the window opens: the stored one, clamped to the screen, and no
    // wider than room, the width that leaves the right pane's pages whole, unless that is
    // narrower than the first start's width: where the screen has no room for both, the left
    // pane opens as on the first start.
    static int RestoredLeftPaneWidth(int stored, int screenWidth, int room);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadOptions();
    void SaveOptions();
    void OnCreate();
    void CreateMenuBar();
    void CreateToolBar();
    void LoadCommandModules();
    void RecordLeftPaneWidth();
    QAction* ActionFor(unsigned id, const QString& text);
    void OnAction(unsigned id);
    QIcon ButtonIcon(int image) const;
    QImage Masked(const QImage& image) const;
    void PlaceInMenu(CCommand* command, QAction* action);
    void PlaceInToolBar(CCommand* command, QAction* action);

    CMainFrameOptions m_options;
    CMainFrameCfg m_configuration;
    QSplitter* m_splitter = nullptr;
    CPaneView* m_leftPane = nullptr;
    CPaneView* m_rightPane = nullptr;
    bool m_bHasMenu = false;
    std::vector<QMenu*> m_addedMenus;
    QToolBar* m_toolBar = nullptr;
    // The toolbar's images and their disabled forms, by image number.
    std::vector<QImage> m_images;
    std::vector<QImage> m_disabledImages;
    std::map<unsigned, int> m_buttonImages;
    std::string m_title;
    std::string m_optionsFilePath;
    CCommunicationManager& m_bus;
    std::map<unsigned, CCommand*> m_commands;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, std::function<void()>> m_handlers;
    bool m_bPaneWidthApplied = false;
    // Commands whose last UpdateUI failed (their failure is logged once).
    std::set<unsigned> m_failingUpdates;
};

} // namespace ZEVO::Framework
