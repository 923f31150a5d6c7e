#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;

// The application object of the dialog tests (created on first use).
void EnsureApplication();

// Saves what the widget shows as SCREENSHOT_DIR/<name>.png.
void SaveScreenshot(QWidget* widget, const std::string& name);

// Runs action on the GUI thread once a modal widget with that object name is active, from the
// event loop of whatever runs then (a dialog's exec). Checks again at each pass of the loop.
void WhenModal(const QString& objectName, std::function<void(QWidget*)> action);

// The number of lines a text box shows for each line of its text (each laid out now, shown or not).
std::vector<int> ShownLinesPerLine(const QPlainTextEdit* edit);

// Queues action onto the GUI thread, from any thread.
void OnGui(std::function<void()> action);

// A private folder under the temporary folder, removed by the destructor.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name, const std::string& content = std::string()) const;

private:
    std::string m_path;
};
