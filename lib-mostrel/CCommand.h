#pragma once

#include "core/CObject.h"

#include <QImage>

#include <string>

class QAction;

namespace ZEVO::Framework {

// An entry that a module adds to the main window's menu and toolbar. The derived command sets
// the members in its constructor; the main window reads them when it places the command.
class CCommand : public ZEVO::Core::CObject
{
public:
    // Position meaning "at the end" of the menu or the toolbar.
    static constexpr unsigned AtEnd = static_cast<unsigned>(-1);

    // Command name, menu name and menu item text all set to name; both positions at the end;
    // all four separators on; no bitmaps.
    explicit CCommand(const char* name);
    CCommand(const CCommand&) = default;
    CCommand& operator=(const CCommand&) = default;
    ~CCommand() override;

    virtual void Execute() = 0;
    // Sets the enabled and checked state of the action behind the command's menu item and
    // toolbar button.
    virtual void UpdateUI(QAction* ui) = 0;

    const char* Name() const { return m_name.c_str(); }
    const char* GetMenuName() const { return m_menuName.c_str(); }
    const char* GetMenuItemName() const { return m_menuItemName.c_str(); }
    unsigned GetMenuItemPosition() const { return m_menuItemPosition; }
    bool GetMenuSperatorBefore() const { return m_bMenuSeparatorBefore; }
    bool GetMenuSperatorAfter() const { return m_bMenuSeparatorAfter; }
    // Null images when the command has no button (disabled: fall back to the button image).
    QImage* GetToolbarButtonBitmap() { return &m_toolbarButtonBitmap; }
    QImage* GetToolbarButtonDisabledBitmap() { return &m_toolbarButtonDisabledBitmap; }
    unsigned GetToolbarButtonPosition() const { return m_toolbarButtonPosition; }
    bool GetToolbarButtonSperatorBefore() const { return m_bToolbarSeparatorBefore; }
    bool GetToolbarButtonSperatorAfter() const { return m_bToolbarSeparatorAfter; }

protected:
    std::string m_menuName;
    std::string m_menuItemName;
    unsigned m_menuItemPosition = AtEnd;
    bool m_bMenuSeparatorBefore = true;
    bool m_bMenuSeparatorAfter = true;
    QImage m_toolbarButtonBitmap;
    QImage m_toolbarButtonDisabledBitmap;
    unsigned m_toolbarButtonPosition = AtEnd;
    bool m_bToolbarSeparatorBefore = true;
    bool m_bToolbarSeparatorAfter = true;
    std::string m_name;
};

} // namespace ZEVO::Framework
