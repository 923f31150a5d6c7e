#pragma once

#include "controls/ColorRef.h"

#include <QIcon>
#include <QImage>
#include <QSize>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZEVO::Framework {

// One entry of a menu of the menu bar; identifier 0 stands for a separator.
struct CMenuItemCfg
{
    unsigned m_id = 0;
    std::string m_text;
};

// One top-level menu of the menu bar: its caption ("&" marks the mnemonic) and its entries.
struct CMenuCfg
{
    std::string m_caption;
    std::vector<CMenuItemCfg> m_items;
};

// How the host describes its main window: icon, menu bar, toolbar (image strips, button size,
// buttons with their tooltips) and the module libraries that fill the two panes and contribute
// commands. The main window takes a copy when it is constructed.
class CMainFrameCfg
{
    friend class CMainFrameWnd;

public:
    CMainFrameCfg();
    // Copies every member; the image strips are copied pixel by pixel, the icon and the menu
    // description are shared with the original.
    CMainFrameCfg(const CMainFrameCfg& other);
    virtual ~CMainFrameCfg();

    void SetIcon(const QIcon& icon);
    // Replaces the menu bar described before.
    void SetMenu(std::vector<CMenuCfg> menus);
    // Starts the toolbar description afresh: the strip holds one image of buttonSize per
    // toolbar button, left to right. Pixels of maskColor are transparent in both strips.
    void InitToolbarImages(const QImage& bitmap, const QImage& disabledBitmap, QSize buttonSize,
                           ZEVO::Controls::ColorRef maskColor);
    // id 0 is a separator; an id added before keeps its first tooltip.
    void AddToolbarButton(unsigned id, const char* tooltip);
    void AddLeftModule(const char* library);
    void AddRightModule(const char* library);
    void AddCommandModule(const char* library);
    void AddMultiCommandsModule(const char* library);
    void ClearLeftModule();
    void ClearRightModule();

    const QIcon& GetIcon() const { return m_icon; }
    bool HasMenu() const { return m_menu != nullptr; }
    const std::vector<unsigned>& GetToolbarButtons() const { return m_buttons; }
    const std::map<unsigned, std::string>& GetToolbarTooltips() const { return m_tooltips; }
    const std::vector<std::string>& GetLeftModules() const { return m_leftModules; }
    const std::vector<std::string>& GetRightModules() const { return m_rightModules; }
    const std::vector<std::string>& GetCommandModules() const { return m_commandModules; }
    const std::vector<std::string>& GetMultiCommandModules() const { return m_multiCommandModules; }

private:
    CMainFrameCfg& operator=(const CMainFrameCfg& other);

    // Number of images the strip must hold: one per recorded tooltip.
    std::size_t GetToolbarButtonsNumber() const { return m_tooltips.size(); }
    bool IsToolbarInitialized() const { return m_bImagesSet && m_bButtonsAdded; }

    QIcon m_icon;
    std::shared_ptr<const std::vector<CMenuCfg>> m_menu;
    bool m_bImagesSet = false;
    bool m_bButtonsAdded = false;
    QImage m_toolbarBitmap;
    QImage m_disabledToolbarBitmap;
    ZEVO::Controls::ColorRef m_maskColor = 0;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    std::vector<unsigned> m_buttons;
    std::map<unsigned, std::string> m_tooltips;
    std::vector<std::string> m_leftModules;
    std::vector<std::string> m_rightModules;
    std::vector<std::string> m_commandModules;
    std::vector<std::string> m_multiCommandModules;
};

} // namespace ZEVO::Framework
