/*
 * Builds one tab per protocol above an OK and Cancel row. Each page keeps a reference to its
 * element of the caller's vector, so that vector must not reallocate while the sheet lives. OK
 * closes the sheet only when ApplyAll answers true.
 */
#include "graphics/dialogs/CProtocolDialog.h"

#include "graphics/dialogs/CProtocolPage.h"
#include "graphics/dialogs/DialogResult.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ZEVO::Graphics {

CProtocolDialog::CProtocolDialog(std::vector<std::pair<std::string, ZEVO::CProtocol>>& protocols, QWidget* parent)
    : QDialog(parent)
    , m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("Protocol Setup"));
    setWindowTitle(QStringLiteral("Protocol Setup"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (auto& [name, protocol] : protocols) {
        auto* page = new CProtocolPage(protocol, QString::fromStdString(name), m_tabs);
        m_pages.push_back(page);
        m_tabs->addTab(page, page->windowTitle());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
        if (ApplyAll())
            accept();
    });
}

CProtocolDialog::~CProtocolDialog() = default;

int CProtocolDialog::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CProtocolDialog::ApplyAll()
{
    // With three pages and the second refusing, the third is not applied. The next OK starts again
    // at the first page, which rebuilds its entries from its rows.
    for (CProtocolPage* page : m_pages)
        if (!page->OnApply()) {
            m_tabs->setCurrentWidget(page);
            return false;
        }
    return true;
}

} // namespace ZEVO::Graphics
