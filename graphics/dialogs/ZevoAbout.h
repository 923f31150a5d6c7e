#pragma once

#include "graphics/dialogs/CHyperLink.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <string>

namespace ZEVO::Graphics {

// The About box: the software's name and version, the suite's picture, the maker's web and mail
// addresses as links, up to three buttons of the caller's and OK.
class ZevoAbout : public QDialog
{
    Q_OBJECT

public:
    using Callback = void (*)(void*);

    // A null caption hides its button. iconId is kept for the callers' sake: the icon shown is
    // the application's own window icon.
    ZevoAbout(const char* softwareName, const char* softwareVersion, int iconId, const char* caption1,
              Callback callback1, void* data1, const char* caption2, Callback callback2, void* data2,
              const char* caption3, Callback callback3, void* data3, QWidget* parent = nullptr);
    ~ZevoAbout() override;

    int DoModal();

    // The link target of a contact text: "http://" in front of a text with "www" and no "http",
    // then "mailto:" in front of a text with "@" and no "mailto" (both searches case-sensitive).
    static std::string LinkTarget(const std::string& text);

    // Public, so a caller may replace them before DoModal. The constructor takes them from the
    // settings (registry key HKEY_CURRENT_USER\Software\Zevo\About, values "Website",
    // "InformationMail", "SupportMail"), else from the build's defaults.
    QString m_website;
    QString m_informationMail;
    QString m_supportMail;
    QPixmap m_picture;

protected:
    void showEvent(QShowEvent* event) override;
    void SetUrl(CHyperLink& link, const QString& text, unsigned int controlId);

private:
    void OnInitDialog();

    QString m_softwareName;
    QString m_softwareVersion;
    int m_iconId;
    CDemoLink m_websiteLink;
    CDemoLink m_supportLink;
    CDemoLink m_informationLink;
    const char* m_captions[3];
    Callback m_callbacks[3];
    void* m_data[3];
    bool m_initialised = false;
};

} // namespace ZEVO::Graphics
