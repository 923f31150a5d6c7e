/*
 * Asks for a colour through the hook when one is set, else through Qt's dialog, whose invalid
 * colour on cancel becomes nullopt.
 */
#include "graphics/dialogs/CPropertyPage.h"

#include "graphics/drawing/PaintHelpers.h"

#include <QColorDialog>

namespace ZEVO::Graphics {

std::optional<std::uint32_t> CPropertyPage::ChooseColour(std::uint32_t initial)
{
    if (ColourHook)
        return ColourHook(initial);
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), this);
    if (!chosen.isValid())
        return std::nullopt;
    return FromQColor(chosen);
}

} // namespace ZEVO::Graphics
