#include "graphics/dialogs/CTextShowDlg.h"

#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/DialogUnits.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>

#include <iterator>
#include <vector>

namespace ZEVO::Graphics {

namespace {

std::string ReadRemainder(std::istream& input)
{
    const std::istream::pos_type start = input.tellg();
    if (start == std::istream::pos_type(-1))
        return {};
    input.seekg(0, std::ios::end);
    const std::istream::pos_type end = input.tellg();
    input.seekg(start);
    if (end == std::istream::pos_type(-1) || end <= start) {
        input.clear();
        input.seekg(start);
        return {};
    }
    std::string text(static_cast<std::size_t>(end - start), '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    // A short read sets the end-of-file flags; the caller gets its stream back as it was.
    input.clear();
    input.seekg(start);
    return text;
}

QString Decode(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

CTextShowDlg::CTextShowDlg(const std::string& title, std::istream& input, QWidget* parent)
    : QDialog(parent)
    , m_title(title)
    , m_text(Decode(ReadRemainder(input)))
{
    setObjectName(QStringLiteral("TEXTSHOWDLG"));
    setFont(TemplateFont(8));
    const DialogUnits du(font());
    setFixedSize(du.Size(257, 266));

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl272"));
    m_edit->setReadOnly(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The text keeps the lines it was written in: a line wider than the box scrolls sideways rather
    // than being broken again, which would leave its last words alone on lines of their own.
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setGeometry(du.Rect(7, 7, 243, 236));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(99, 248, 59, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(QString::fromStdString(m_title));
    m_edit->setPlainText(m_text);
}

CTextShowDlg::~CTextShowDlg() = default;

int CTextShowDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace ZEVO::Graphics
