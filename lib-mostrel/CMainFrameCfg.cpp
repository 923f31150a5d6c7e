/*
 * Collects the description of a main window in plain members, which the window reads from its own
 * copy. InitToolbarImages has to come before AddToolbarButton, since it drops the buttons and
 * tooltips recorded so far. The copy constructor goes through operator=, so a new member has to be
 * added there to be copied.
 */
#include "lib-mostrel/CMainFrameCfg.h"

#include "graphics/drawing/BitmapFunctions.h"

namespace ZEVO::Framework {

CMainFrameCfg::CMainFrameCfg() = default;

CMainFrameCfg::CMainFrameCfg(const CMainFrameCfg& other)
{
    *this = other;
}

CMainFrameCfg::~CMainFrameCfg() = default;

CMainFrameCfg& CMainFrameCfg::operator=(const CMainFrameCfg& other)
{
    // CopyBitmap would otherwise get the same image as source and destination.
    if (this == &other)
        return *this;
    m_icon = other.m_icon;
    m_menu = other.m_menu;
    m_bImagesSet = other.m_bImagesSet;
    m_bButtonsAdded = other.m_bButtonsAdded;
    ZEVO::Graphics::CopyBitmap(&other.m_toolbarBitmap, &m_toolbarBitmap);
    ZEVO::Graphics::CopyBitmap(&other.m_disabledToolbarBitmap, &m_disabledToolbarBitmap);
    m_maskColor = other.m_maskColor;
    m_buttonWidth = other.m_buttonWidth;
    m_buttonHeight = other.m_buttonHeight;
    m_buttons = other.m_buttons;
    m_tooltips = other.m_tooltips;
    m_leftModules = other.m_leftModules;
    m_rightModules = other.m_rightModules;
    m_commandModules = other.m_commandModules;
    m_multiCommandModules = other.m_multiCommandModules;
    return *this;
}

void CMainFrameCfg::SetIcon(const QIcon& icon)
{
    m_icon = icon;
}

void CMainFrameCfg::SetMenu(std::vector<CMenuCfg> menus)
{
    // A new vector replaces the shared one, so a copy made earlier keeps the menu it had.
    m_menu = std::make_shared<const std::vector<CMenuCfg>>(std::move(menus));
}

void CMainFrameCfg::InitToolbarImages(const QImage& bitmap, const QImage& disabledBitmap,
                                      QSize buttonSize, ZEVO::Controls::ColorRef maskColor)
{
    m_buttonWidth = buttonSize.width();
    m_buttonHeight = buttonSize.height();
    m_maskColor = maskColor;
    ZEVO::Graphics::CopyBitmap(&bitmap, &m_toolbarBitmap);
    ZEVO::Graphics::CopyBitmap(&disabledBitmap, &m_disabledToolbarBitmap);
    m_bImagesSet = true;
    m_buttons.clear();
    m_tooltips.clear();
    // IsToolbarInitialized stays false until a button of the new description is added; images
    // alone are not enough.
    m_bButtonsAdded = false;
}

void CMainFrameCfg::AddToolbarButton(unsigned id, const char* tooltip)
{
    // A separator enters this list but gets no tooltip, so the number of tooltips gives the number
    // of images: ids 5, 0, 7 make three entries and two images. A null tooltip is stored as an
    // empty text for the same count.
    m_buttons.push_back(id);
    if (id != 0)
        m_tooltips.emplace(id, tooltip != nullptr ? tooltip : "");
    m_bButtonsAdded = true;
}

void CMainFrameCfg::AddLeftModule(const char* library)
{
    m_leftModules.emplace_back(library != nullptr ? library : "");
}

void CMainFrameCfg::AddRightModule(const char* library)
{
    m_rightModules.emplace_back(library != nullptr ? library : "");
}

void CMainFrameCfg::AddCommandModule(const char* library)
{
    m_commandModules.emplace_back(library != nullptr ? library : "");
}

void CMainFrameCfg::AddMultiCommandsModule(const char* library)
{
    m_multiCommandModules.emplace_back(library != nullptr ? library : "");
}

void CMainFrameCfg::ClearLeftModule()
{
    m_leftModules.clear();
}

void CMainFrameCfg::ClearRightModule()
{
    m_rightModules.clear();
}

} // namespace ZEVO::Framework
