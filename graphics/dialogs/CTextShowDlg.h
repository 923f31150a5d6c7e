#pragma once

#include <QDialog>

#include <istream>
#include <string>

class QPlainTextEdit;

namespace ZEVO::Graphics {

// Shows the rest of a stream, from its read position to its end, read-only under a title, in the
// lines the text was written in (a line wider than the box scrolls sideways).
class CTextShowDlg : public QDialog
{
    Q_OBJECT

public:
    // Reads the text at once; afterwards the stream is where it was. Text that is not UTF-8 is
    // taken as Latin-1.
    CTextShowDlg(const std::string& title, std::istream& input, QWidget* parent = nullptr);
    ~CTextShowDlg() override;

    int DoModal();

    const QString& GetText() const { return m_text; }

private:
    std::string m_title;
    QString m_text;
    QPlainTextEdit* m_edit = nullptr;
};

} // namespace ZEVO::Graphics
