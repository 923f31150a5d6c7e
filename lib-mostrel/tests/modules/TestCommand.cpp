// A command module library; its name, menu placing and button colour come from the build.
// Execute tells the bus and flips the command's checked state.
#include "core/CExportedClass.h"
#include "lib-mostrel/tests/modules/SilentHandlers.h"
#include "lib-mostrel/CCommandModule.h"

#include <QAction>

namespace {

class COMMAND_CLASS : public ZEVO::Framework::Testing::Silent<ZEVO::Framework::CCommandModule>
{
public:
    COMMAND_CLASS() : Silent(COMMAND_NAME)
    {
        m_menuName = MENU_NAME;
        m_menuItemName = MENU_ITEM;
        m_menuItemPosition = MENU_POSITION;
        m_bMenuSeparatorBefore = MENU_SEPARATOR_BEFORE;
        m_bMenuSeparatorAfter = MENU_SEPARATOR_AFTER;
        m_toolbarButtonPosition = TOOLBAR_POSITION;
        m_bToolbarSeparatorBefore = TOOLBAR_SEPARATOR_BEFORE;
        m_bToolbarSeparatorAfter = TOOLBAR_SEPARATOR_AFTER;
        if (BUTTON_COLOR != 0) {
            m_toolbarButtonBitmap = QImage(24, 24, QImage::Format_RGB32);
            m_toolbarButtonBitmap.fill(QColor::fromRgb(BUTTON_COLOR));
        }
    }

    void Execute() override
    {
        m_bOn = !m_bOn;
        SendNullData("Executed " COMMAND_NAME);
    }
    void UpdateUI(QAction* ui) override
    {
        ui->setCheckable(true);
        ui->setChecked(m_bOn);
    }

private:
    bool m_bOn = false;
};

} // namespace

ZEVO_EXPORT_CLASS(COMMAND_CLASS)
