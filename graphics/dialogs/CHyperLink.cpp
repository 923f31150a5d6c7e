/*
 * Makes a QLabel act as a link by watching its events from outside: ConvertStaticToHyperlink
 * stores the target, installs the link as the label's event filter and colours it. After that
 * eventFilter drives everything: entering and leaving go to SetOver, focus changes to the OnSelect
 * and OnDeselect hooks, and a left click or the space key to Navigate. Navigate checks the target
 * again through IsOpenableTarget before handing it to the desktop. CDemoLink fills the two hooks
 * with status bar messages.
 */
#include "graphics/dialogs/CHyperLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QUrl>

namespace ZEVO::Graphics {

// Windows colour values (0x00BBGGRR).
const unsigned int CHyperLink::g_crLinkColor = 0xFF0000;
const unsigned int CHyperLink::g_crVisitedColor = 0x800080;

namespace {

QColor FromColorRef(unsigned int colour)
{
    // The lowest byte is red and the third is blue, so 0xFF0000 gives red 0, green 0, blue 255.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

CHyperLink::CHyperLink() = default;

// The QObject base starts fresh and m_label stays null, so a copy watches no label until it is
// converted itself.
CHyperLink::CHyperLink(const CHyperLink& other)
    : QObject()
    , m_url(other.m_url)
    , m_over(other.m_over)
    , m_visited(other.m_visited)
{
}

CHyperLink::~CHyperLink()
{
    if (m_label)
        m_label->removeEventFilter(this);
}

bool CHyperLink::ConvertStaticToHyperlink(QWidget* dialog, unsigned int controlId, const char* url)
{
    if (!dialog)
        return false;
    return ConvertStaticToHyperlink(dialog->findChild<QLabel*>(QStringLiteral("ctl%1").arg(controlId)), url);
}

bool CHyperLink::ConvertStaticToHyperlink(QLabel* label, const char* url)
{
    // A null label stops here before setURL runs, leaving the old target in place; a null url
    // clears it.
    if (!label || !setURL(url))
        return false;
    if (m_label && m_label != label)
        m_label->removeEventFilter(this);
    m_label = label;
    QObject::connect(label, &QObject::destroyed, this, [this] { m_label = nullptr; });
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);
    // A QLabel takes no focus by default; without this neither the focus events nor the space key
    // would reach eventFilter.
    label->setFocusPolicy(Qt::TabFocus);
    label->setToolTip(m_url);
    ApplyColour();
    return true;
}

bool CHyperLink::setURL(const char* url)
{
    if (!url) {
        m_url.clear();
        return false;
    }
    m_url = QString::fromUtf8(url);
    return true;
}

bool CHyperLink::IsOpenableTarget(const QString& url)
{
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid())
        return false;
    const QString scheme = target.scheme().toLower();
    // A mailto address has no host, its recipient is the path; web targets need a host, so "http:"
    // alone is refused.
    if (scheme == QLatin1String("mailto"))
        return !target.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !target.host().isEmpty();
}

void CHyperLink::Navigate()
{
    if (!IsOpenableTarget(m_url))
        return;
    QDesktopServices::openUrl(QUrl(m_url, QUrl::StrictMode));
    m_visited = true;
    ApplyColour();
}

void CHyperLink::ApplyColour()
{
    if (!m_label)
        return;
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, FromColorRef(m_visited ? g_crVisitedColor : g_crLinkColor));
    m_label->setPalette(palette);
}

void CHyperLink::SetOver(bool over)
{
    // Repeated enter events stop here, so the hooks run once for each change.
    if (m_over == over || !m_label)
        return;
    m_over = over;
    QFont font = m_label->font();
    font.setUnderline(over);
    m_label->setFont(font);
    if (over)
        OnSelect();
    else
        OnDeselect();
}

bool CHyperLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_label)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        SetOver(true);
        break;
    case QEvent::Leave:
        SetOver(false);
        break;
    case QEvent::FocusIn:
        OnSelect();
        break;
    case QEvent::FocusOut:
        OnDeselect();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Navigate();
            // Returning true ends the event here; the label itself does not see it.
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            Navigate();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

CDemoLink::~CDemoLink() = default;

namespace {

// Takes the first main window among the top-level widgets, or null when there is none, in which
// case the callers show nothing. QMainWindow::statusBar creates a bar if the window has none yet.
QStatusBar* MainStatusBar()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<QMainWindow*>(widget))
            return frame->statusBar();
    return nullptr;
}

} // namespace

void CDemoLink::OnSelect()
{
    if (QStatusBar* bar = MainStatusBar())
        bar->showMessage(getURL());
}

void CDemoLink::OnDeselect()
{
    if (QStatusBar* bar = MainStatusBar())
        bar->showMessage(QStringLiteral("Ready"));
}

} // namespace ZEVO::Graphics
