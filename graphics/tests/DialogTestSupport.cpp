/*
 * Helpers with which tests drive Qt dialogs and use scratch files. WhenModal has to be called
 * before a dialog's blocking exec, because its timer fires from that dialog's event loop. It and
 * OnGui rely on the application object that EnsureApplication creates.
 */
#include "graphics/tests/DialogTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QAbstractTextDocumentLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

void EnsureApplication()
{
    if (QApplication::instance())
        return;
    // Static because QApplication keeps references to argc and argv after this call returns.
    static int argc = 1;
    static char name[] = "pelmora_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void SaveScreenshot(QWidget* widget, const std::string& name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(QString::fromStdString(name)));
}

void WhenModal(const QString& objectName, std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName || !modal->isVisible())
            return;
        // Stopped before action runs, since an event loop started inside action would otherwise
        // fire the timer again.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

std::vector<int> ShownLinesPerLine(const QPlainTextEdit* edit)
{
    std::vector<int> shown;
    QTextDocument* document = edit->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block); // lays the block out where it was not yet
        shown.push_back(block.layout() ? block.layout()->lineCount() : 0);
    }
    return shown;
}

void OnGui(std::function<void()> action)
{
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

CTempFolder::CTempFolder()
{
    // mkdtemp overwrites the six X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora_XXXXXX").string();
    m_path = mkdtemp(pattern.data());
}

CTempFolder::~CTempFolder()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string CTempFolder::File(const std::string& name, const std::string& content) const
{
    const std::string path = m_path + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
