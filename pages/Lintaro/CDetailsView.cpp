/*
 * Displays HTML or plain text in a Qt text browser and swallows key presses, right clicks and
 * context menu requests. The start page takes the same way through Show as a summary does. Steps
 * are logged as long as a logger is set.
 */
#include "pages/Lintaro/CDetailsView.h"

#include "core/CLogger.h"
#include "core/LogLevel.h"
#include "pages/Lintaro/HtmlSummary.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

namespace ZEVO::Lintaro {

CDetailsView::CDetailsView(ZEVO::Logging::CLogger* logger, QWidget* parent)
    : QTextBrowser(parent)
    , m_logger(logger)
{
    setObjectName("DetailView");
    // Summaries link nowhere: a click on a link stays in the view and opens nothing outside.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void CDetailsView::Log(int line, const std::string& message)
{
    // Null from the start or after ForgetLogger, in which case the message is dropped.
    if (m_logger != nullptr)
        m_logger->Log(ZEVO::Logging::INFO, "DetailView", line, message);
}

void CDetailsView::Show(const std::string& html)
{
    Log(81, "CDetailsView::Show() begin");
    setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    Log(120, "CDetailsView::Show() end");
}

void CDetailsView::ShowText(const std::string& text)
{
    setPlainText(QString::fromStdString(text));
}

void CDetailsView::Clear()
{
    Log(125, "CDetailsView::Clear() begin");
    clear();
    Log(145, "CDetailsView::Clear() end");
}

void CDetailsView::OnInitialUpdate()
{
    Log(44, "CDetailsView::OnInitialUpdate() begin");
    std::string folder;
    try {
        folder = HtmlSummary::TemplateFolder();
    } catch (const std::exception&) {
        // Without a template folder the view keeps its content and the end message is not logged.
        return;
    }
    // Joined without a separator, so the folder has to end in one. The address serves the log;
    // loading uses folder and file name.
    const std::string address = "file://" + folder + "empty.htm";
    Log(72, address);
    // Read as a summary is: a missing start page leaves the view empty.
    Show(HtmlSummary::LoadTemplate(folder, "empty.htm"));
    Log(76, "CDetailsView::OnInitialUpdate() end");
}

void CDetailsView::keyPressEvent(QKeyEvent* event)
{
    // Accepted but not handled, so the key neither scrolls the view nor travels on to the parent
    // widget.
    event->accept();
}

void CDetailsView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons keep the browser's behaviour, such as selecting text.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void CDetailsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mouseDoubleClickEvent(event);
}

void CDetailsView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

} // namespace ZEVO::Lintaro
