#pragma once

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace ZEVO::Graphics {

// The application's printer set-up: the printer (the system's printers and the built-in PDF
// printers under their drivers' names), its paper and the orientation. OK makes the choice the
// application's printer, on which reports and the ECG view print from then on.
class CPrintSetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPrintSetupDialog(QWidget* parent = nullptr);

    void accept() override;

private:
    void FillPaperSizes();

    QComboBox* m_printers;
    QComboBox* m_paperSizes;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
};

} // namespace ZEVO::Graphics
