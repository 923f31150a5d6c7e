/*
 * Builds a modal box with a program's name, version, picture and contact links, and three buttons
 * that call back into the caller. The constructor lays out the controls with placeholder texts and
 * gives those filled later an object name, "ctl" plus a number. OnInitDialog finds them by these
 * names at the first show and puts in the real contents, so a caller can still change the public
 * members before DoModal. A number changed in one place must be changed in the other.
 */
#include "graphics/dialogs/ZevoAbout.h"

#include "core/CKeyReader.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/DialogUnits.h"
#include "graphics/dialogs/SuitePicture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace ZEVO::Graphics {

namespace {

// The maker's contact addresses as the build sets them; the settings take precedence.
constexpr const char* DefaultWebsite = "www.zevo-cardio.example";
constexpr const char* DefaultInformationMail = "info@zevo-cardio.example";
constexpr const char* DefaultSupportMail = "support@zevo-cardio.example";

// Reads one string value of the current user's registry key. A value of another type, an empty one
// or a std::exception from the reader leads to the fallback.
QString Setting(const char* name, const char* fallback)
{
    try {
        ZEVO::Core::CKeyReader reader(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Zevo\\About");
        unsigned long type = 0;
        const std::string value = reader.QueryValue(name, type);
        if (type == ZEVO::Core::REG_SZ && !value.empty())
            return QString::fromStdString(value);
    } catch (const std::exception&) {
        // No such setting: the build's default.
    }
    return QString::fromUtf8(fallback);
}

QLabel* AddLabel(QWidget* parent, const DialogUnits& du, const QString& text, int id, QRect units,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = new QLabel(text, parent);
    // Id 0 marks a fixed caption: it gets no object name, as nothing looks it up later.
    if (id)
        label->setObjectName(QStringLiteral("ctl%1").arg(id));
    label->setAlignment(alignment);
    label->setGeometry(du.Rect(units.x(), units.y(), units.width(), units.height()));
    return label;
}

} // namespace

// Captions and data are kept as bare pointers: the captions must stay valid until the first show,
// the data as long as a button can be clicked. Name and version are copied into QStrings, and null
// becomes an empty text.
ZevoAbout::ZevoAbout(const char* softwareName, const char* softwareVersion, int iconId, const char* caption1,
                     Callback callback1, void* data1, const char* caption2, Callback callback2, void* data2,
                     const char* caption3, Callback callback3, void* data3, QWidget* parent)
    : QDialog(parent)
    , m_website(Setting("Website", DefaultWebsite))
    , m_informationMail(Setting("InformationMail", DefaultInformationMail))
    , m_supportMail(Setting("SupportMail", DefaultSupportMail))
    , m_picture(SuitePicture())
    , m_softwareName(QString::fromUtf8(softwareName ? softwareName : ""))
    , m_softwareVersion(QString::fromUtf8(softwareVersion ? softwareVersion : ""))
    , m_iconId(iconId)
    , m_captions{caption1, caption2, caption3}
    , m_callbacks{callback1, callback2, callback3}
    , m_data{data1, data2, data3}
{
    setObjectName(QStringLiteral("ZEVOABOUT"));
    setWindowTitle(QStringLiteral("About"));
    setFont(TemplateFont(8));
    // The units are built from the dialog's font, so the font must be set before this line.
    const DialogUnits du(font());
    setFixedSize(du.Size(300, 196));

    AddLabel(this, du, QString(), 276, QRect(7, 7, 20, 20));
    AddLabel(this, du, QString(), 277, QRect(133, 18, 21, 20));
    auto* nameGroup = new QGroupBox(this);
    nameGroup->setGeometry(du.Rect(125, 7, 168, 45));
    AddLabel(this, du, QStringLiteral("Software name"), 281, QRect(163, 18, 127, 18), Qt::AlignHCenter | Qt::AlignTop);
    AddLabel(this, du, QStringLiteral("Software Version"), 282, QRect(165, 34, 125, 15),
             Qt::AlignHCenter | Qt::AlignTop);
    auto* contactGroup = new QGroupBox(this);
    contactGroup->setGeometry(du.Rect(125, 60, 168, 84));
    AddLabel(this, du, QStringLiteral("Contact Information"), 0, QRect(133, 68, 72, 11));
    AddLabel(this, du, QStringLiteral("For Product Information:"), 0, QRect(135, 80, 84, 10));
    AddLabel(this, du, QStringLiteral("info mail"), 283, QRect(135, 89, 150, 12), Qt::AlignHCenter | Qt::AlignTop);
    AddLabel(this, du, QStringLiteral("For Product Support:"), 0, QRect(135, 100, 88, 9));
    AddLabel(this, du, QStringLiteral("support mail"), 284, QRect(135, 108, 154, 10), Qt::AlignHCenter | Qt::AlignTop);
    AddLabel(this, du, QStringLiteral("For Company Information:"), 0, QRect(136, 119, 86, 9));
    AddLabel(this, du, QStringLiteral("website"), 285, QRect(135, 127, 153, 10), Qt::AlignHCenter | Qt::AlignTop);

    const int buttonX[3] = {19, 112, 203};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button%1").arg(i + 1), this);
        button->setObjectName(QStringLiteral("ctl%1").arg(278 + i));
        // Otherwise a focused button would become the default one and take the Enter key from OK.
        button->setAutoDefault(false);
        button->setGeometry(du.Rect(buttonX[i], 155, 76, 16));
        // Each handler holds its own copy of i. With a null callback a click does nothing, and no
        // click here closes the box by itself.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (m_callbacks[i])
                m_callbacks[i](m_data[i]);
        });
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ctl500"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(212, 177, 67, 15));
    // OK closes the box as cancelled, as the suite's callers expect.
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
}

ZevoAbout::~ZevoAbout() = default;

int ZevoAbout::DoModal()
{
    // The OK button rejects the dialog, so it gives IDCANCEL just as Escape does; IDOK needs a
    // call of accept().
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void ZevoAbout::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once; the flag keeps later shows from filling the controls
    // again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void ZevoAbout::OnInitDialog()
{
    QFont nameFont(QStringLiteral("Liberation Sans"));
    nameFont.setStyleHint(QFont::SansSerif);
    nameFont.setPixelSize(12);
    nameFont.setWeight(QFont::Normal);

    if (auto* icon = findChild<QLabel*>(QStringLiteral("ctl277"))) {
        const QIcon appIcon = QApplication::windowIcon();
        if (!appIcon.isNull())
            icon->setPixmap(appIcon.pixmap(icon->size()));
    }
    // Buttons 278 to 280 belong to captions 0 to 2. A hidden button leaves a gap, as the others
    // keep their fixed positions.
    for (int i = 0; i < 3; ++i) {
        auto* button = findChild<QPushButton*>(QStringLiteral("ctl%1").arg(278 + i));
        if (m_captions[i])
            button->setText(QString::fromUtf8(m_captions[i]));
        else
            button->hide();
    }
    auto* name = findChild<QLabel*>(QStringLiteral("ctl281"));
    name->setFont(nameFont);
    name->setText(m_softwareName);
    findChild<QLabel*>(QStringLiteral("ctl282"))->setText(m_softwareVersion);

    findChild<QLabel*>(QStringLiteral("ctl285"))->setText(m_website);
    SetUrl(m_websiteLink, m_website, 285);
    findChild<QLabel*>(QStringLiteral("ctl283"))->setText(m_informationMail);
    SetUrl(m_informationLink, m_informationMail, 283);
    findChild<QLabel*>(QStringLiteral("ctl284"))->setText(m_supportMail);
    SetUrl(m_supportLink, m_supportMail, 284);

    if (auto* picture = findChild<QLabel*>(QStringLiteral("ctl276"))) {
        picture->setPixmap(m_picture);
        // The placeholder was sized in dialog units; the label now takes the picture's own size in
        // pixels, so it does not crop the picture.
        picture->resize(m_picture.size());
    }
}

void ZevoAbout::SetUrl(CHyperLink& link, const QString& text, unsigned int controlId)
{
    // The caller has put the bare text in the label; only the link gets the prefixed target. The
    // string behind c_str() lives just until this call returns.
    link.ConvertStaticToHyperlink(this, controlId, LinkTarget(text.toStdString()).c_str());
}

std::string ZevoAbout::LinkTarget(const std::string& text)
{
    std::string target = text;
    if (target.find("www") != std::string::npos && target.find("http") == std::string::npos)
        target = "http://" + target;
    if (target.find('@') != std::string::npos && target.find("mailto") == std::string::npos)
        target = "mailto:" + target;
    return target;
}

} // namespace ZEVO::Graphics
