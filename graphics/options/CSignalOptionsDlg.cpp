/*
 * Shows trace options in widgets and writes them back on request. The constructor builds the
 * widgets and calls OnInitDialog to fill them; OnApply copies them back into the caller's object.
 * Until then edits live only in the widgets, so a page left without applying changes nothing. The
 * options are held by reference and must outlive the page.
 */
#include "graphics/options/CSignalOptionsDlg.h"

#include "controls/CColorEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ZEVO::Graphics {

CSignalOptionsDlg::CSignalOptionsDlg(CSignalOptions& signal, bool, QWidget* parent)
    : CPropertyPage(QStringLiteral("Signal options"), parent)
    , m_signal(signal)
{
    setObjectName(QStringLiteral("SIGNALOPTIONSDIALOG"));
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    outer->addLayout(row);
    auto* colourBox = new QGroupBox(QStringLiteral("Signal Color"), this);
    auto* colourLayout = new QVBoxLayout(colourBox);
    m_colour = new CColorEdit(colourBox);
    m_colour->setObjectName(QStringLiteral("210"));
    m_colourButton = new QPushButton(QStringLiteral("Change Signal Color"), colourBox);
    m_colourButton->setObjectName(QStringLiteral("211"));
    colourLayout->addWidget(m_colour, 0, Qt::AlignHCenter);
    colourLayout->addWidget(m_colourButton);
    row->addWidget(colourBox);

    auto* display = new QGroupBox(QStringLiteral("Signal Display"), this);
    auto* form = new QFormLayout(display);
    m_style = new QComboBox(display);
    m_style->setObjectName(QStringLiteral("213"));
    m_style->addItems({QStringLiteral("Continuous"), QStringLiteral("Samples")});
    form->addRow(QStringLiteral("Display Style"), m_style);
    m_width = new QSpinBox(display);
    m_width->setObjectName(QStringLiteral("212"));
    m_width->setRange(1, 16);
    form->addRow(QStringLiteral("Display Width"), m_width);
    m_samples = new QSpinBox(display);
    m_samples->setObjectName(QStringLiteral("214"));
    m_samples->setRange(0, 1000);
    m_samples->setSingleStep(10);
    form->addRow(QStringLiteral("Display Samples position"), m_samples);
    row->addWidget(display);
    outer->addStretch();

    // When no colour comes back the shown one stays. A chosen colour changes only the edit field
    // and reaches the options through OnApply.
    connect(m_colourButton, &QPushButton::clicked, this, [this]() {
        if (const auto chosen = ChooseColour(m_colour->GetColor()))
            m_colour->SetSingleColor(*chosen);
    });
    // Has to follow the setRange calls: before them a stored interval of 500 would be cut to a
    // spin box's default maximum of 99.
    OnInitDialog();
}

void CSignalOptionsDlg::OnInitDialog()
{
    // setValue clamps to the range, so a stored width of 0 shows as 1, and applying stores 1.
    m_width->setValue(m_signal.PenWidth);
    m_samples->setValue(m_signal.WriteNumAfterNSample);
    m_colour->SetSingleColor(m_signal.rgbColor);
    // A style other than 1 shows as "Continuous", so applying turns a stored 2 into 0.
    m_style->setCurrentIndex(m_signal.SignalStyle == 1 ? 1 : 0);
}

bool CSignalOptionsDlg::OnApply()
{
    // The spin boxes keep their values within the up-down ranges, so nothing out of range is stored.
    m_signal.PenWidth = m_width->value();
    m_signal.WriteNumAfterNSample = m_samples->value();
    m_signal.rgbColor = m_colour->GetColor();
    m_signal.SignalStyle = m_style->currentIndex();
    return true;
}

} // namespace ZEVO::Graphics
