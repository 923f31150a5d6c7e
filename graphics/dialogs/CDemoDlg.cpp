/*
 * Builds a notice dialog in code, with a read-only text, a picture and an optional check box, and
 * reports how it was closed. Both constructors store their arguments before they call
 * BuildControls, which reads the text and the check box setting. ShowNextTime has the user's
 * answer once DoModal has returned.
 */
#include "graphics/dialogs/CDemoDlg.h"

#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/DialogUnits.h"
#include "graphics/dialogs/SuitePicture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ZEVO::Graphics {

CDemoDlg::CDemoDlg(const QString& text, int showCheckBox, QWidget* parent)
    : QDialog(parent)
    , m_showCheckBox(showCheckBox)
    , m_text(text)
{
    BuildControls();
}

CDemoDlg::CDemoDlg(const QString& first, const QString& second, int showCheckBox, QWidget* parent)
    : QDialog(parent)
    , m_showCheckBox(showCheckBox)
    , m_first(first)
    , m_second(second)
{
    BuildControls();
}

CDemoDlg::~CDemoDlg() = default;

void CDemoDlg::BuildControls()
{
    setObjectName(QStringLiteral("DEMODIALOG"));
    setWindowTitle(QStringLiteral("Notice"));
    // Set before DialogUnits is made, since that is built from the dialog's font.
    setFont(TemplateFont(10));
    const DialogUnits du(font());
    setFixedSize(du.Size(287, 139));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(230, 120, 50, 14));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });

    m_edit = new QPlainTextEdit(m_text, this);
    m_edit->setObjectName(QStringLiteral("ctl275"));
    m_edit->setReadOnly(true);
    m_edit->setGeometry(du.Rect(119, 36, 149, 56));

    auto* picture = new QLabel(this);
    picture->setGeometry(du.Rect(6, 2, 96, 113));
    picture->setPixmap(SuitePicture().scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_checkBox = new QCheckBox(QStringLiteral("Do not show this message again"), this);
    m_checkBox->setObjectName(QStringLiteral("ctl507"));
    m_checkBox->setGeometry(du.Rect(6, 122, 129, 10));
    m_checkBox->setVisible(m_showCheckBox != 0);
}

int CDemoDlg::DoModal()
{
    // Closing without OK bypasses OnOK, so ShowNextTime keeps its earlier answer.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDemoDlg::OnOK()
{
    // Set before accept, so that the answer is ready when DoModal returns; a hidden box counts as
    // not ticked.
    m_showNextTime = !(m_showCheckBox != 0 && m_checkBox->isChecked());
    accept();
}

} // namespace ZEVO::Graphics
