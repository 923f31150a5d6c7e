/*
 * Covers the clickable links, the about box and the evaluation notice, from the rules on link
 * texts up to mouse and key events on shown dialogs. CUrlRecorder takes over the handling of
 * several URL schemes, so a followed link ends up in its list instead of starting a program, and
 * the tests compare that list. Modal dialogs are operated from a WhenModal callback that must be
 * set before DoModal. Controls are found by object name, "ctl" plus their number, so the tests
 * depend on those numbers. The moc include at the end is needed because a Q_OBJECT class is
 * declared in a source file.
 */
#include "graphics/dialogs/CDemoDlg.h"
#include "graphics/dialogs/CHyperLink.h"
#include "graphics/dialogs/ZevoAbout.h"

#include "core/CKeyWriter.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdlib.h>

using namespace ZEVO::Graphics;

namespace {

// Stands in for the desktop's browser and mail program.
class CUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so Open has to stay a slot of a Q_OBJECT class. The list
    // also holds schemes that links must refuse; if one were opened after all, it would show up in
    // the record.
    CUrlRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Handlers are registered for the whole process, so the same schemes are released here and
    // later tests start without this recorder.
    ~CUrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Keeps order and repeats, so following the same link twice gives two entries.
    QStringList opened;

public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

// The data pointer must point to an int counter; the about box hands back the pointer it was given
// along with the callback.
void ButtonClicked(void* data)
{
    ++*static_cast<int*>(data);
}

// Number 285 looks for "ctl285". The result is null when there is no such label, and callers use
// it unchecked.
QLabel* Label(QWidget& dialog, int id)
{
    return dialog.findChild<QLabel*>(QStringLiteral("ctl%1").arg(id));
}

} // namespace

TEST(ZevoAbout, LinkTargetPrefixes)
{
    const struct
    {
        const char* text;
        const char* target;
    } cases[] = {
        {"www.zevo.example", "http://www.zevo.example"},
        {"http://www.zevo.example", "http://www.zevo.example"},
        {"https://www.zevo.example", "https://www.zevo.example"},
        {"WWW.ZEVO.EXAMPLE", "WWW.ZEVO.EXAMPLE"},
        {"info@zevo.example", "mailto:info@zevo.example"},
        {"mailto:info@zevo.example", "mailto:info@zevo.example"},
        {"webmaster@www.zevo.example", "mailto:http://webmaster@www.zevo.example"},
        {"zevo.example", "zevo.example"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZevoAbout::LinkTarget(c.text), c.target) << c.text;
}

TEST(CHyperLink, OpensOnlyWebAndMailTargets)
{
    const struct
    {
        const char* url;
        bool openable;
    } cases[] = {
        {"http://www.zevo.example", true},
        {"https://www.zevo.example/support", true},
        {"HTTPS://www.zevo.example", true},
        {"mailto:info@zevo.example", true},
        {"mailto:", false},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://zevo.example", false},
        {"/usr/bin/xterm", false},
        {"zevo.example", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHyperLink::IsOpenableTarget(QString::fromLatin1(c.url)), c.openable) << c.url;
}

TEST(CHyperLink, ClickAndSpaceFollowTheLinkAndOtherTargetsStayClosed)
{
    EnsureApplication();
    CUrlRecorder recorder;
    QWidget dialog;
    auto* web = new QLabel(QStringLiteral("web"), &dialog);
    web->setObjectName(QStringLiteral("ctl285"));
    auto* file = new QLabel(QStringLiteral("file"), &dialog);
    file->setObjectName(QStringLiteral("ctl286"));
    CHyperLink webLink;
    CHyperLink fileLink;
    ASSERT_TRUE(webLink.ConvertStaticToHyperlink(&dialog, 285, "http://www.zevo.example"));
    ASSERT_TRUE(fileLink.ConvertStaticToHyperlink(&dialog, 286, "file:///etc/passwd"));
    // No label is called ctl999, so the conversion reports failure.
    EXPECT_FALSE(webLink.ConvertStaticToHyperlink(&dialog, 999, "http://www.zevo.example"));
    dialog.show();

    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QTest::mouseClick(web, Qt::LeftButton);
    EXPECT_EQ(recorder.opened, QStringList{"http://www.zevo.example"});
    EXPECT_TRUE(webLink.IsVisited());
    // Following the link turns it from blue to purple.
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(128, 0, 128));

    web->setFocus();
    // The letter key must do nothing and Space must follow the link, so the list grows by exactly
    // one entry over both keys.
    QTest::keyClick(web, Qt::Key_A);
    QTest::keyClick(web, Qt::Key_Space);
    EXPECT_EQ(recorder.opened, (QStringList{"http://www.zevo.example", "http://www.zevo.example"}));

    QTest::mouseClick(file, Qt::LeftButton);
    // The recorder handles the file scheme too, so an unchanged count shows that the link itself
    // refused to open it.
    EXPECT_EQ(recorder.opened.size(), 2);
    EXPECT_FALSE(fileLink.IsVisited());
}

TEST(ZevoAbout, ShowsNameVersionLinksAndTheCallersButtons)
{
    EnsureApplication();
    CUrlRecorder recorder;
    QMainWindow frame;
    // Hovering over a link shows its target in the main window's status bar, so a frame with a
    // known message is needed to see it replaced and then restored.
    frame.statusBar()->showMessage(QStringLiteral("Ready"));
    frame.show();
    int first = 0;
    int second = 0;
    // After the number come three button triples of text, callback and data. The first is
    // complete, so its counter reaches 1. The second has no callback, so clicking it changes
    // nothing. The third has no text and is hidden.
    ZevoAbout about("Quorvane Suite", "Version 2.0.0.0", 128, "License", &ButtonClicked, &first, "Credits", nullptr,
                    &second, nullptr, &ButtonClicked, &second);
    about.m_website = QStringLiteral("www.zevo-cardio.example");
    about.m_supportMail = QStringLiteral("help@zevo-cardio.example");

    bool hidden = false;
    QString statusOver;
    QString statusAfter;
    bool underlined = false;
    WhenModal(QStringLiteral("ZEVOABOUT"), [&](QWidget* dialog) {
        SaveScreenshot(dialog, "about_box");
        dialog->findChild<QPushButton*>(QStringLiteral("ctl278"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("ctl279"))->click();
        hidden = dialog->findChild<QPushButton*>(QStringLiteral("ctl280"))->isHidden();
        QLabel* website = Label(*dialog, 285);
        // Enter and leave events are sent directly, so the result does not depend on where the
        // real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(website, &enter);
        underlined = website->font().underline();
        statusOver = frame.statusBar()->currentMessage();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(website, &leave);
        statusAfter = frame.statusBar()->currentMessage();
        QTest::mouseClick(Label(*dialog, 284), Qt::LeftButton);
        dialog->findChild<QPushButton*>(QStringLiteral("ctl500"))->click();
    });
    EXPECT_EQ(about.DoModal(), IDCANCEL);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(about.findChild<QPushButton*>(QStringLiteral("ctl278"))->text(), QStringLiteral("License"));
    EXPECT_EQ(Label(about, 281)->text(), QStringLiteral("Quorvane Suite"));
    EXPECT_EQ(Label(about, 282)->text(), QStringLiteral("Version 2.0.0.0"));
    EXPECT_EQ(Label(about, 285)->text(), QStringLiteral("www.zevo-cardio.example"));
    EXPECT_TRUE(underlined);
    EXPECT_EQ(statusOver, QStringLiteral("http://www.zevo-cardio.example"));
    EXPECT_EQ(statusAfter, QStringLiteral("Ready"));
    // The website was only hovered over; the click went to the support label, whose text gained
    // the mailto: prefix.
    EXPECT_EQ(recorder.opened, QStringList{"mailto:help@zevo-cardio.example"});
    EXPECT_EQ(Label(about, 276)->pixmap().size(), QSize(168, 225));
}

TEST(ZevoAbout, ContactAddressesComeFromTheSettings)
{
    EnsureApplication();
    CTempFolder config;
    // Points the settings at an empty temporary folder, so the user's own are neither read nor
    // changed. It has to happen before the first about box is built, because the constructor
    // already fills in the addresses.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    {
        ZevoAbout defaults("Suite", "1", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
        EXPECT_EQ(defaults.m_website, QStringLiteral("www.zevo-cardio.example"));
        EXPECT_EQ(defaults.m_informationMail, QStringLiteral("info@zevo-cardio.example"));
        EXPECT_EQ(defaults.m_supportMail, QStringLiteral("support@zevo-cardio.example"));
    }
    ZEVO::Core::CKeyWriter writer(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Zevo\\About");
    writer.SetValue("Website", ZEVO::Core::REG_SZ, "https://ecg.example.org");
    writer.SetValue("SupportMail", ZEVO::Core::REG_SZ, "lab@example.org");
    // A new box is needed to see the written values. The information address was not written, so
    // it keeps its default, while the other two come from the settings.
    ZevoAbout about("Suite", "1", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(about.m_website, QStringLiteral("https://ecg.example.org"));
    EXPECT_EQ(about.m_informationMail, QStringLiteral("info@zevo-cardio.example"));
    EXPECT_EQ(about.m_supportMail, QStringLiteral("lab@example.org"));
    unsetenv("XDG_CONFIG_HOME");
}

TEST(CDemoDlg, TheTickedBoxStopsTheNextShowing)
{
    EnsureApplication();
    // The tick counts only together with OK: the third row ticks and confirms, so the notice is
    // not shown again, while the last row ticks but cancels and it stays on. Without showCheckBox
    // the box is hidden.
    const struct
    {
        int showCheckBox;
        bool tick;
        bool ok;
        bool boxVisible;
        bool showNextTime;
    } cases[] = {
        {0, false, true, false, true},
        {1, false, true, true, true},
        {1, true, true, true, false},
        {1, true, false, true, true},
    };
    for (const auto& c : cases) {
        CDemoDlg dialog(QStringLiteral("This version is for evaluation only."), c.showCheckBox);
        bool boxVisible = false;
        QString text;
        WhenModal(QStringLiteral("DEMODIALOG"), [&](QWidget* shown) {
            auto* box = shown->findChild<QCheckBox*>(QStringLiteral("ctl507"));
            // Has to be read while the dialog is open, since the children of a closed dialog are
            // not visible.
            boxVisible = box->isVisible();
            box->setChecked(c.tick);
            text = shown->findChild<QPlainTextEdit*>(QStringLiteral("ctl275"))->toPlainText();
            // Only one row of the table meets this, so the picture is written once.
            if (c.showCheckBox && c.tick && c.ok)
                SaveScreenshot(shown, "notice_dialog");
            if (c.ok)
                shown->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
            else
                static_cast<QDialog*>(shown)->reject();
        });
        EXPECT_EQ(dialog.DoModal(), c.ok ? IDOK : IDCANCEL);
        EXPECT_EQ(boxVisible, c.boxVisible);
        EXPECT_EQ(dialog.ShowNextTime(), c.showNextTime) << c.showCheckBox << c.tick << c.ok;
        EXPECT_EQ(text, QStringLiteral("This version is for evaluation only."));
    }
}

#include "HyperLinkAndAboutTest.moc"
