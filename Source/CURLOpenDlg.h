#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace Suite::Options {
class CSuiteOptions;
}

// The Open URL dialog: the address of one ECG file and the download's time-out in seconds. It
// offers the values last used and, on OK, stores the new ones in the suite options.
class CURLOpenDlg : public QDialog
{
public:
    CURLOpenDlg(Suite::Options::CSuiteOptions& options, QWidget* parent = nullptr);
    ~CURLOpenDlg() override;

    const QString& GetUrl() const { return m_url; }
    int GetTimeout() const { return m_timeout; }

    // Moves the values between the members and the controls (toControls false: into the members);
    // false, with the control's text left as it is, when the time-out is not an integer or the URL
    // is refused (ZEVO::Download::UrlHasUnencodedDelimiters).
    bool DoDataExchange(bool toControls);

    void accept() override;

private:
    Suite::Options::CSuiteOptions& m_options;
    QString m_url;
    int m_timeout = 60;
    QLineEdit* m_urlEdit = nullptr;
    QLineEdit* m_timeoutEdit = nullptr;
};
