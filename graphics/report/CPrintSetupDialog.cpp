/*
 * Builds the dialog from the printer state kept by CReportPrinter and writes that state back only
 * on OK. The constructor fills the printer list and the orientation buttons, then refills the
 * paper list each time the printer text changes. Cancel goes straight to reject, so the stored
 * choice stays as it was.
 */
#include "graphics/report/CPrintSetupDialog.h"

#include "graphics/report/CReportPrinter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ZEVO::Graphics {

CPrintSetupDialog::CPrintSetupDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintSetup"));
    setWindowTitle(QStringLiteral("Print Setup"));
    auto* layout = new QVBoxLayout(this);

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    auto* printerForm = new QFormLayout(printerBox);
    m_printers = new QComboBox(printerBox);
    m_printers->setObjectName(QStringLiteral("printers"));
    m_printers->addItems(CReportPrinter::AvailablePrinters());
    QString current = CReportPrinter::GetPrinterName();
    // With no stored printer the system default is preselected. A name missing from the list gives
    // index -1, and the box then stays on its first entry.
    if (current.isEmpty())
        current = QPrinterInfo::defaultPrinterName();
    if (const int index = m_printers->findText(current); index >= 0)
        m_printers->setCurrentIndex(index);
    printerForm->addRow(QStringLiteral("&Name:"), m_printers);
    layout->addWidget(printerBox);

    auto* paperAndOrientation = new QHBoxLayout;
    auto* paperBox = new QGroupBox(QStringLiteral("Paper"), this);
    auto* paperForm = new QFormLayout(paperBox);
    m_paperSizes = new QComboBox(paperBox);
    m_paperSizes->setObjectName(QStringLiteral("paperSize"));
    paperForm->addRow(QStringLiteral("Si&ze:"), m_paperSizes);
    paperAndOrientation->addWidget(paperBox);

    auto* orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* orientationLayout = new QVBoxLayout(orientationBox);
    // Radio buttons under one parent exclude each other, so checking one is enough. A stored
    // orientation of 1 means portrait, any other value landscape.
    m_portrait = new QRadioButton(QStringLiteral("P&ortrait"), orientationBox);
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape = new QRadioButton(QStringLiteral("L&andscape"), orientationBox);
    m_landscape->setObjectName(QStringLiteral("landscape"));
    (CReportPrinter::GetOrientation() == 1 ? m_portrait : m_landscape)->setChecked(true);
    orientationLayout->addWidget(m_portrait);
    orientationLayout->addWidget(m_landscape);
    paperAndOrientation->addWidget(orientationBox);
    layout->addLayout(paperAndOrientation);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the initial selection, when both lists exist, so the first fill is the
    // explicit call that follows.
    connect(m_printers, &QComboBox::currentTextChanged, this, [this] { FillPaperSizes(); });
    FillPaperSizes();
}

// An empty list marks the first fill, which starts from the stored page size; later fills take the
// current entry, and must read it before clear() drops it.
void CPrintSetupDialog::FillPaperSizes()
{
    // The paper chosen so far stays chosen when the next printer has it too.
    const QPageSize chosen = m_paperSizes->count() > 0 ? m_paperSizes->currentData().value<QPageSize>()
                                                       : CReportPrinter::GetPageSize();
    m_paperSizes->clear();
    for (const QPageSize& size : CReportPrinter::PageSizes(m_printers->currentText())) {
        m_paperSizes->addItem(size.name(), QVariant::fromValue(size));
        // Equivalence compares dimensions and ignores names, so a paper is found again under
        // another driver's name. Without a match the first entry stays current.
        if (size.isEquivalentTo(chosen))
            m_paperSizes->setCurrentIndex(m_paperSizes->count() - 1);
    }
}

void CPrintSetupDialog::accept()
{
    CReportPrinter::SelectPrinter(m_printers->currentText());
    if (m_paperSizes->count() > 0)
        CReportPrinter::SetPageSize(m_paperSizes->currentData().value<QPageSize>());
    CReportPrinter::SetOrientation(m_portrait->isChecked() ? 1 : 2);
    QDialog::accept();
}

} // namespace ZEVO::Graphics
