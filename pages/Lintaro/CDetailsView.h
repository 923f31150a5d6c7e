#pragma once

#include <QTextBrowser>

#include <string>

namespace ZEVO::Logging {
class CLogger;
}

namespace ZEVO::Lintaro {

// The detail page's HTML view: shows one summary at a time, takes no keyboard input and shows
// no context menu. Writes its steps to the logger at INFO.
class CDetailsView : public QTextBrowser
{
public:
    // logger: the bus's logger, which outlives the view; may be null.
    explicit CDetailsView(ZEVO::Logging::CLogger* logger, QWidget* parent = nullptr);

    // Replaces what the view shows with html (UTF-8).
    void Show(const std::string& html);
    // Replaces what the view shows with text, shown as it stands (not as HTML).
    void ShowText(const std::string& text);
    // Leaves the view without a summary.
    void Clear();
    // Opens the start page "empty.htm" of the template folder.
    void OnInitialUpdate();
    // For a view whose bus, and with it the logger, goes before the view.
    void ForgetLogger() { m_logger = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Log(int line, const std::string& message);

    ZEVO::Logging::CLogger* m_logger;
};

} // namespace ZEVO::Lintaro
