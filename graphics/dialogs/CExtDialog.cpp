/*
 * Creates a dialog without controls and uses the template id or name only as its object name: id
 * 12 gives "ctl12", while 0 or null sets none.
 */
#include "graphics/dialogs/CExtDialog.h"

namespace ZEVO::Graphics {

CExtDialog::CExtDialog()
    : CExtDialog(0u, nullptr)
{
}

CExtDialog::CExtDialog(unsigned int templateId, QWidget* parent)
    : QDialog(parent)
{
    if (templateId)
        setObjectName(QStringLiteral("ctl%1").arg(templateId));
}

CExtDialog::CExtDialog(const char* templateName, QWidget* parent)
    : QDialog(parent)
{
    if (templateName)
        setObjectName(QString::fromUtf8(templateName));
}

CExtDialog::~CExtDialog() = default;

} // namespace ZEVO::Graphics
