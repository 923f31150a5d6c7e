/*
 * Builds the main window from its copy of the configuration and runs the commands placed in it.
 * The constructor loads the options, then OnCreate makes menu bar, toolbar and panes, loads the
 * pages and finally the command modules, whose items go into the bars made before. Menu entries
 * and buttons with the same identifier share one QAction in m_actions, and its trigger goes
 * through OnAction to a module command or a host handler. A timer and the opening of a menu
 * refresh the commands' states. The left pane's width is applied on showing, recorded on closing
 * and written by the destructor.
 */
#include "lib-mostrel/CMainFrameWnd.h"

#include "core/CDeserializer.h"
#include "core/CSerializer.h"
#include "core/UnsavedSettings.h"
#include "core/ExternalObject.h"
#include "lib-mostrel/CCommand.h"
#include "lib-mostrel/CCommandModule.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CMultiCommandModule.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/EntryGuard.h"
#include "lib-mostrel/MainFrameLog_p.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace ZEVO::Framework {

namespace {

// Tooltips are cut to what the toolbar's tooltip request could hold.
constexpr int MaxTooltipLength = 80;
// In pixels; this minimum wins when the available width cannot hold both panes' minimums.
constexpr int MinLeftPaneWidth = 50;
// The right pane keeps at least this much of the window.
constexpr int MinRightPaneWidth = 100;
// How often the toolbar's buttons ask their commands whether they are enabled.
constexpr int CommandUpdateIntervalMs = 300;

QString Tooltip(const std::string& text)
{
    // The cut is made after the conversion, so it counts UTF-16 units and not UTF-8 bytes.
    return QString::fromUtf8(text.c_str()).left(MaxTooltipLength);
}

int ScreenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The available geometry leaves out what the desktop reserves, such as a task bar.
    return screen != nullptr ? screen->availableGeometry().width() : 1024;
}

} // namespace

CMainFrameWnd::CMainFrameWnd(std::string title, std::string configurationFolder,
                             CCommunicationManager& bus, CMainFrameCfg& configuration)
    : m_configuration(configuration)
    , m_title(std::move(title))
    , m_bus(bus)
{
    // Without a folder the path stays empty, the default width applies and SaveOptions writes
    // nothing.
    if (!configurationFolder.empty()) {
        m_optionsFilePath =
            (std::filesystem::path(configurationFolder) / "MainFrame.txt").string();
        LoadOptions();
    }
    setWindowTitle(QString::fromUtf8(m_title.c_str()));
    if (!m_configuration.GetIcon().isNull())
        setWindowIcon(m_configuration.GetIcon());
    const int screenWidth = ScreenWidth();
    resize(std::min(1024, screenWidth), 720);
    OnCreate();
}

CMainFrameWnd::~CMainFrameWnd()
{
    // Writes the width last recorded by DestroyWindow or closeEvent; the panes are not measured
    // here.
    SaveOptions();
}

void CMainFrameWnd::LoadOptions()
{
    std::error_code missing;
    // This overload reports errors through its argument instead of throwing, and an error counts
    // as a missing file.
    if (!std::filesystem::exists(m_optionsFilePath, missing))
        return; // first run: the default width
    try {
        // Read into a local object first, so a file that fails halfway leaves m_options untouched.
        CMainFrameOptions loaded;
        ZEVO::Core::CDeserializer<ZEVO::Core::TEXT_ARCHIVE> deserializer(m_optionsFilePath);
        deserializer.Deserialize("options", loaded);
        m_options = loaded;
    } catch (const std::exception& error) {
        LogFrameWarning(m_bus, __FILE__, __LINE__,
                        "Cannot load configuration file " + m_optionsFilePath + ": " + error.what());
    }
}

void CMainFrameWnd::SaveOptions()
{
    if (m_optionsFilePath.empty())
        return;
    try {
        ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(m_optionsFilePath);
        serializer.Serialize("options", m_options);
        // Closed inside the try block, so that an exception from closing is reported like one from
        // writing.
        serializer.Close();
    } catch (const std::exception& error) {
        LogFrameWarning(m_bus, __FILE__, __LINE__,
                        "Cannot save configuration file " + m_optionsFilePath + ": " + error.what());
        ZEVO::Core::SayUnsavedSettings(m_optionsFilePath, error.what());
    }
}

// Keeps the width between 50 and the available width less 100. With 1024 pixels available the
// range is 50 to 924. With 120 the upper bound would be 20 and is raised to 50, because std::clamp
// needs bounds in ascending order.
int CMainFrameWnd::ClampLeftPaneWidth(int width, int availableWidth)
{
    const int widest = std::max(MinLeftPaneWidth, availableWidth - MinRightPaneWidth);
    return std::clamp(width, MinLeftPaneWidth, widest);
}

// Shrinks a stored width to the room there is, but not below the default of 200, nor below the
// stored width itself if that is smaller. On a 1920 pixel screen a stored 600 becomes 400 with
// room for 400, and 200 with room for 100; a stored 120 stays 120 even with room for 80.
int CMainFrameWnd::RestoredLeftPaneWidth(int stored, int screenWidth, int room)
{
    const int width = ClampLeftPaneWidth(stored, screenWidth);
    return std::min(width, std::max(room, std::min(width, CMainFrameOptions().iLeftPaneSize)));
}

void CMainFrameWnd::OnCreate()
{
    if (m_configuration.HasMenu())
        CreateMenuBar();
    CreateToolBar();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName("AFX_IDW_PANE_FIRST");
    m_splitter->setChildrenCollapsible(false);
    m_leftPane = new CPaneView;
    m_rightPane = new CPaneView;
    m_splitter->addWidget(m_leftPane);
    m_splitter->addWidget(m_rightPane);
    // The left pane keeps its width when the window is resized.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Provisional sizes based on the screen; showEvent sets them again from the splitter's own
    // width.
    m_splitter->setSizes({ClampLeftPaneWidth(m_options.iLeftPaneSize, ScreenWidth()),
                          MinRightPaneWidth});
    setCentralWidget(m_splitter);

    m_leftPane->LoadPages(m_bus, m_configuration.GetLeftModules());
    m_rightPane->LoadPages(m_bus, m_configuration.GetRightModules());
    // Comes after the bars are made, because RegisterCommand inserts into them.
    LoadCommandModules();

    // The window is the timer's parent, so the updates end with the window.
    auto* updater = new QTimer(this);
    connect(updater, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
    updater->start(CommandUpdateIntervalMs);
}

// Returns the action of an identifier and makes it on first use. The text of a later call is
// ignored: an identifier found in both menu and toolbar keeps the menu's text, since the menu bar
// is made first.
QAction* CMainFrameWnd::ActionFor(unsigned id, const QString& text)
{
    const auto found = m_actions.find(id);
    if (found != m_actions.end())
        return found->second;
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(id));
    // OnUpdateModuleCommand and PlaceInToolBar read the identifier back from the data.
    action->setData(id);
    // Like a menu item without a handler, an action does nothing until the host attaches one.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { OnAction(id); });
    m_actions.emplace(id, action);
    return action;
}

// Needs a menu description; OnCreate checks HasMenu before the call.
void CMainFrameWnd::CreateMenuBar()
{
    m_bHasMenu = true;
    for (const CMenuCfg& menuCfg : *m_configuration.m_menu) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(menuCfg.m_caption.c_str()));
        // Refreshes the commands as the menu opens, so its entries do not wait for the next timer
        // tick.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        for (const CMenuItemCfg& item : menuCfg.m_items) {
            if (item.m_id == 0)
                menu->addSeparator();
            else
                menu->addAction(ActionFor(item.m_id, QString::fromUtf8(item.m_text.c_str())));
        }
    }
}

// Makes pixels of the mask colour fully transparent and leaves the others as they are. Only the
// colour bits are compared: with mask 0xC0C0C0 the pixel 0xFFC0C0C0 becomes 0, while 0xFFC0C0C1
// stays. A null image comes back as null.
QImage CMainFrameWnd::Masked(const QImage& image) const
{
    if (image.isNull())
        return image;
    // This format stores each pixel as one QRgb with alpha, which the cast of the scan line relies
    // on.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = ZEVO::Controls::ToQColor(m_configuration.m_maskColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == mask)
                line[x] = 0;
        }
    }
    return masked;
}

// One index selects both the normal and the disabled image. An index out of range gives an empty
// icon; without a disabled image Qt derives the greyed look from the normal one.
QIcon CMainFrameWnd::ButtonIcon(int image) const
{
    QIcon icon;
    if (image < 0 || image >= static_cast<int>(m_images.size()))
        return icon;
    icon.addPixmap(QPixmap::fromImage(m_images[image]), QIcon::Normal);
    if (image < static_cast<int>(m_disabledImages.size()) && !m_disabledImages[image].isNull())
        icon.addPixmap(QPixmap::fromImage(m_disabledImages[image]), QIcon::Disabled);
    return icon;
}

void CMainFrameWnd::CreateToolBar()
{
    m_toolBar = new QToolBar("Standard", this);
    m_toolBar->setObjectName("AFX_IDW_TOOLBAR");
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // Without images and buttons the bar stays empty, and RegisterCommand then puts no module
    // command on it either.
    if (!m_configuration.IsToolbarInitialized())
        return;

    const int width = m_configuration.m_buttonWidth;
    const int height = m_configuration.m_buttonHeight;
    m_toolBar->setIconSize(QSize(width, height));
    const QImage strip = Masked(m_configuration.m_toolbarBitmap);
    const QImage disabledStrip = Masked(m_configuration.m_disabledToolbarBitmap);
    // Separators take up no place in the strip. With buttons 16 pixels wide, image 2 is cut from x
    // = 32.
    const auto count = static_cast<int>(m_configuration.GetToolbarButtonsNumber());
    for (int i = 0; i < count; ++i) {
        m_images.push_back(strip.copy(i * width, 0, width, height));
        m_disabledImages.push_back(disabledStrip.isNull()
                                       ? QImage()
                                       : disabledStrip.copy(i * width, 0, width, height));
    }

    // Advances only for real buttons, which pairs them with the strip from left to right: for ids
    // 5, 0, 7 button 5 gets image 0 and button 7 gets image 1.
    int image = 0;
    for (unsigned id : m_configuration.GetToolbarButtons()) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        const auto tooltip = m_configuration.GetToolbarTooltips().find(id);
        const QString text = tooltip != m_configuration.GetToolbarTooltips().end()
            ? Tooltip(tooltip->second)
            : QString();
        QAction* action = ActionFor(id, text);
        if (!text.isEmpty())
            action->setToolTip(text);
        // The action may stand in a menu as well, and then its entry carries the icon too.
        action->setIcon(ButtonIcon(image));
        m_buttonImages[id] = image;
        m_toolBar->addAction(action);
        ++image;
    }
}

// Loads the single commands first, then the libraries that hold several. Each library has its own
// try block, so a failed one is logged and the next is still loaded.
void CMainFrameWnd::LoadCommandModules()
{
    for (const std::string& library : m_configuration.GetCommandModules()) {
        // Owns the object until the bus knows its module, so a library of the wrong kind has its
        // object deleted when the exception leaves the block.
        std::unique_ptr<ZEVO::Core::CObject> object;
        try {
            object.reset(ZEVO::Core::LoadExternalObject(library.c_str()));
            if (!object)
                throw std::runtime_error("Unable to find " + library);
            auto* module = dynamic_cast<CCommandModule*>(object.get());
            if (module == nullptr)
                throw std::runtime_error(library + " holds no command module");
            m_bus.RegisterModule(module);
            // The command's module lives as long as the process, placed or not.
            object.release();
            RegisterCommand(module);
        } catch (const std::exception& error) {
            LogFrameWarning(m_bus, __FILE__, __LINE__,
                            "Cannot load command module " + library + ": " + error.what());
        }
    }

    for (const std::string& library : m_configuration.GetMultiCommandModules()) {
        try {
            std::unique_ptr<ZEVO::Core::CObject> object(
                ZEVO::Core::LoadExternalObject(library.c_str()));
            if (!object)
                throw std::runtime_error("Unable to find " + library);
            auto* modules = dynamic_cast<CMultiCommandModule*>(object.get());
            if (modules == nullptr)
                throw std::runtime_error(library + " holds no command modules");
            // Released before the first registration: a later failure must not delete the object
            // while the bus holds module pointers obtained from it.
            object.release();
            for (std::size_t i = 0; i < modules->GetSize(); ++i) {
                CCommandModule* module = modules->GetAt(i);
                if (module == nullptr)
                    continue;
                // An exception from here on ends the loop for this library: modules placed earlier
                // stay, and the following ones are not registered.
                m_bus.RegisterModule(module);
                RegisterCommand(module);
            }
        } catch (const std::exception& error) {
            LogFrameWarning(m_bus, __FILE__, __LINE__,
                            "Cannot load command modules " + library + ": " + error.what());
        }
    }
}

// Gives the command the next free identifier, an enabled action and its places in menu and
// toolbar. A false result means that the command was null or the identifiers have run out; a
// module registered on the bus before stays registered.
bool CMainFrameWnd::RegisterCommand(CCommand* command)
{
    if (command == nullptr)
        return false;
    // The map is ordered, so its last key is the highest identifier given out so far, and the next
    // command gets one more.
    const unsigned id = m_commands.empty() ? FirstCommandId : m_commands.rbegin()->first + 1;
    if (id > LastCommandId) {
        // Past the last identifier the command could never run: it is not placed at all.
        LogFrameWarning(m_bus, __FILE__, __LINE__,
                        std::string("Cannot place command ") + command->Name()
                            + ": every command identifier is taken");
        return false;
    }
    m_commands.emplace(id, command);
    const QString itemText = QString::fromUtf8(command->GetMenuItemName());
    QAction* action = ActionFor(id, itemText);
    // ActionFor makes actions disabled; a module command can run without a host handler.
    action->setEnabled(true);
    if (!itemText.isEmpty())
        action->setToolTip(itemText.left(MaxTooltipLength));

    // GetMenuName must return a string, empty for a command that wants no menu entry, because its
    // first character is read here.
    if (m_bHasMenu && *command->GetMenuName() != '\0' && !itemText.isEmpty())
        PlaceInMenu(command, action);
    if (m_configuration.IsToolbarInitialized())
        PlaceInToolBar(command, action);
    return true;
}

// Puts the action into the top-level menu with the command's caption, and adds that menu at the
// end of the bar if there is none. Captions must match exactly, mnemonic included: "File" does not
// find "&File".
void CMainFrameWnd::PlaceInMenu(CCommand* command, QAction* action)
{
    const QString menuName = QString::fromUtf8(command->GetMenuName());
    QMenu* menu = nullptr;
    for (QAction* top : menuBar()->actions()) {
        if (top->menu() != nullptr && top->text() == menuName) {
            menu = top->menu();
            break;
        }
    }
    if (menu == nullptr) {
        menu = menuBar()->addMenu(menuName);
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        m_addedMenus.push_back(menu);
    }

    const QList<QAction*> items = menu->actions();
    // Separators and commands placed earlier count as entries. In a menu of four entries, position
    // 2 inserts before the third, and 4 or more appends.
    const unsigned position = command->GetMenuItemPosition();
    if (position >= static_cast<unsigned>(items.size()))
        menu->addAction(action);
    else
        menu->insertAction(items[static_cast<int>(position)], action);

    // Separators are placed around the first item with the command's caption, as the item was
    // found by its caption.
    const auto findItem = [&]() -> int {
        const QList<QAction*> now = menu->actions();
        for (int i = 0; i < now.size(); ++i) {
            if (!now[i]->isSeparator() && now[i]->text() == action->text())
                return i;
        }
        return -1;
    };
    // The entries are read again here, because the action has just been added and the list taken
    // above lacks it.
    if (command->GetMenuSperatorAfter()) {
        const int index = findItem();
        const QList<QAction*> now = menu->actions();
        if (index >= 0 && index + 1 < now.size())
            menu->insertSeparator(now[index + 1]);
        else if (index >= 0)
            menu->addSeparator();
    }
    // The index is looked up anew rather than carried over from the step above.
    if (command->GetMenuSperatorBefore()) {
        const int index = findItem();
        if (index >= 0)
            menu->insertSeparator(menu->actions()[index]);
    }
}

// Gives the command a button only if it supplies a bitmap. The image is used whole, at an index
// following the images already stored, and not cut from a strip.
void CMainFrameWnd::PlaceInToolBar(CCommand* command, QAction* action)
{
    const QImage* bitmap = command->GetToolbarButtonBitmap();
    if (bitmap == nullptr || bitmap->isNull())
        return;
    const QImage* disabled = command->GetToolbarButtonDisabledBitmap();
    const int image = static_cast<int>(m_images.size());
    m_images.push_back(Masked(*bitmap));
    // The normal bitmap fills in for a missing disabled one, which keeps both lists equally long
    // under shared indexes.
    m_disabledImages.push_back(
        Masked(disabled != nullptr && !disabled->isNull() ? *disabled : *bitmap));
    action->setIcon(ButtonIcon(image));
    m_buttonImages[action->data().toUInt()] = image;

    const QList<QAction*> buttons = m_toolBar->actions();
    // Counts separators too, as in the menu; a position at or past the end appends.
    const unsigned position = command->GetToolbarButtonPosition();
    if (position >= static_cast<unsigned>(buttons.size()))
        m_toolBar->addAction(action);
    else
        m_toolBar->insertAction(buttons[static_cast<int>(position)], action);

    if (command->GetToolbarButtonSperatorAfter()) {
        const QList<QAction*> now = m_toolBar->actions();
        const int index = static_cast<int>(now.indexOf(action));
        // A separator can only be inserted before an action, so the one after this button goes
        // before its neighbour, or to the end if there is none.
        if (index + 1 < now.size())
            m_toolBar->insertSeparator(now[index + 1]);
        else
            m_toolBar->addSeparator();
    }
    if (command->GetToolbarButtonSperatorBefore())
        m_toolBar->insertSeparator(action);
}

void CMainFrameWnd::OnAction(unsigned id)
{
    // A module command takes precedence over a host handler set for the same identifier.
    if (m_commands.count(id) != 0) {
        OnModuleCommand(id);
        return;
    }
    const auto handler = m_handlers.find(id);
    if (handler == m_handlers.end() || !handler->second)
        return;
    // A copy: the handler may replace itself.
    const std::function<void()> call = handler->second;
    RunGuarded(call, "Command " + std::to_string(id) + " failed", m_bus.GetLogger(), this,
               QString::fromUtf8(m_title.c_str()));
}

// Runs the command through RunGuarded with WARNING as the level; an identifier that belongs to no
// module command does nothing.
void CMainFrameWnd::OnModuleCommand(unsigned id)
{
    const auto found = m_commands.find(id);
    if (found == m_commands.end())
        return;
    CCommand* command = found->second;
    RunGuarded([command] { command->Execute(); }, std::string("Command ") + command->Name() + " failed",
               m_bus.GetLogger(), this, QString::fromUtf8(m_title.c_str()), ZEVO::Logging::WARNING);
}

void CMainFrameWnd::OnUpdateModuleCommand(QAction* ui)
{
    if (ui == nullptr)
        return;
    // An action whose identifier belongs to no module command is left as it is.
    const auto found = m_commands.find(ui->data().toUInt());
    if (found == m_commands.end())
        return;
    const unsigned id = found->first;
    // A command that cannot tell its state keeps the state it had; its failure is logged once,
    // not at every update.
    std::string error;
    try {
        found->second->UpdateUI(ui);
        // Forgetting the earlier failure lets a new one be logged again.
        m_failingUpdates.erase(id);
        return;
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "Unknown error";
    }
    // The insertion succeeds only if the identifier was not in the set, so the run fail, fail,
    // succeed, fail logs two warnings.
    if (m_failingUpdates.insert(id).second)
        LogFrameWarning(m_bus, __FILE__, __LINE__,
                        std::string("Command ") + found->second->Name()
                            + " cannot tell its state, its button keeps the state it had: " + error);
}

void CMainFrameWnd::UpdateCommandUI()
{
    for (const auto& [id, command] : m_commands)
        OnUpdateModuleCommand(m_actions.at(id));
}

// Keeps the title given at construction in front: title "Viewer" with text "Rest" shows "Viewer -
// Rest". A null text counts as empty.
void CMainFrameWnd::SetWindowTextA(const char* text)
{
    setWindowTitle(QString::fromUtf8((m_title + " - " + (text != nullptr ? text : "")).c_str()));
}

// Replaces the host's handler for the identifier. An empty function disables the action, unless a
// module command has that identifier and can still run.
void CMainFrameWnd::SetCommandHandler(unsigned id, std::function<void()> handler)
{
    // Tested before the move, after which the content of handler is unspecified.
    const bool enabled = static_cast<bool>(handler);
    m_handlers[id] = std::move(handler);
    if (QAction* action = GetCommandAction(id))
        action->setEnabled(enabled || m_commands.count(id) != 0);
}

QAction* CMainFrameWnd::GetCommandAction(unsigned id) const
{
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : nullptr;
}

// Answers the index last assigned to the identifier, or -1 if it has no button image.
int CMainFrameWnd::GetButtonImage(unsigned id) const
{
    const auto found = m_buttonImages.find(id);
    return found != m_buttonImages.end() ? found->second : -1;
}

// An unknown identifier or an index outside the stored images changes neither the icon nor the
// recorded index.
void CMainFrameWnd::SetButtonImage(unsigned id, int image)
{
    QAction* action = GetCommandAction(id);
    if (action == nullptr || image < 0 || image >= static_cast<int>(m_images.size()))
        return;
    action->setIcon(ButtonIcon(image));
    m_buttonImages[id] = image;
}

// Stores a further image pair and returns its index for SetButtonImage. A null disabled image
// still takes a slot, so the two lists stay in step; ButtonIcon then leaves it out.
int CMainFrameWnd::AddButtonImage(const QImage& image, const QImage& disabledImage)
{
    m_images.push_back(Masked(image));
    m_disabledImages.push_back(Masked(disabledImage));
    return static_cast<int>(m_images.size()) - 1;
}

// Takes the width only after showEvent has applied one. Before that the panes have provisional
// sizes, which would overwrite the stored width.
void CMainFrameWnd::RecordLeftPaneWidth()
{
    if (m_leftPane != nullptr && m_rightPane != nullptr && m_bPaneWidthApplied)
        m_options.iLeftPaneSize = m_leftPane->width();
}

bool CMainFrameWnd::DestroyWindow()
{
    RecordLeftPaneWidth();
    // close() leads to closeEvent, which would record again; with the flag cleared, the width
    // measured above stands. A later show applies it afresh.
    m_bPaneWidthApplied = false;
    return close();
}

void CMainFrameWnd::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Applied once, so that hiding and showing the window again keeps a width the user has
    // dragged.
    if (m_bPaneWidthApplied || m_splitter == nullptr)
        return;
    // A width saved on a larger screen leaves the right pane's pages (the views' toolbars) whole.
    const int rightPane = std::max(MinRightPaneWidth, m_rightPane != nullptr ? m_rightPane->WholePagesWidth() : 0);
    // With a splitter of 1024 pixels, a handle of 5 and pages needing 300, the room is 719: a
    // stored 800 on a 1920 pixel screen is then restored as 719.
    const int room = m_splitter->width() - m_splitter->handleWidth() - rightPane;
    const int left = RestoredLeftPaneWidth(m_options.iLeftPaneSize, ScreenWidth(), room);
    m_splitter->setSizes({left, std::max(m_splitter->width() - left, MinRightPaneWidth)});
    m_bPaneWidthApplied = true;
}

void CMainFrameWnd::closeEvent(QCloseEvent* event)
{
    // Covers a window closed by the user without DestroyWindow; the destructor later writes the
    // width recorded here.
    RecordLeftPaneWidth();
    QMainWindow::closeEvent(event);
}

} // namespace ZEVO::Framework
