#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPlainTextEdit;

namespace ZEVO::Graphics {

// A notice with a "Do not show this message again" check box.
class CDemoDlg : public QDialog
{
    Q_OBJECT

public:
    // showCheckBox 0 hides the check box.
    CDemoDlg(const QString& text, int showCheckBox, QWidget* parent = nullptr);
    // The two texts are kept; the notice's text stays empty.
    CDemoDlg(const QString& first, const QString& second, int showCheckBox, QWidget* parent);
    ~CDemoDlg() override;

    int DoModal();
    // False once the user confirmed with the box ticked.
    bool ShowNextTime() const { return m_showNextTime; }

protected:
    void OnOK();

private:
    void BuildControls();

    int m_showCheckBox;
    bool m_showNextTime = true;
    QString m_first;
    QString m_second;
    QString m_text;
    QPlainTextEdit* m_edit = nullptr;
    QCheckBox* m_checkBox = nullptr;
};

} // namespace ZEVO::Graphics
