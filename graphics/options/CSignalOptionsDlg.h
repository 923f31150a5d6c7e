#pragma once

#include "graphics/dialogs/CPropertyPage.h"
#include "graphics/options/CSignalOptions.h"

class CColorEdit;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace ZEVO::Graphics {

// The "Signal options" page: trace colour, style, width and the sample numbering.
class CSignalOptionsDlg : public CPropertyPage
{
public:
    // The flag has no effect on the page.
    explicit CSignalOptionsDlg(CSignalOptions& signal, bool flag = false, QWidget* parent = nullptr);

    void OnInitDialog();
    bool OnApply() override;

private:
    CSignalOptions& m_signal;
    CColorEdit* m_colour;
    QPushButton* m_colourButton;
    QComboBox* m_style;
    QSpinBox* m_width;   // the number edit 212 with its up-down 218
    QSpinBox* m_samples; // the number edit 214 with its up-down 215
};

} // namespace ZEVO::Graphics
