// Open URL against an HTTP server on 127.0.0.1 that the test starts, with the real transfer
// program; the dialog is filled and confirmed as a user would.
#include "Source/tests/ShellTest.h"

#include "Source/CURLOpenDlg.h"
#include "core/CChildProcess.h"
#include "core/TempFiles.h"
#include "core/tests/FreshProcess.h"
#include "core/tests/TestEnvironment.h"
#include "download/DownloadText.h"
#include "download/tests/UrlPasswordCases.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// Presses OK in the dialog and closes the message box that it shows then; answers the box's text.
// The box is saved as a picture under the given name.
QString PressOkOnABox(QWidget* dialog, const std::string& screenshot)
{
    QString said;
    QTimer::singleShot(0, [&said, screenshot] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            SaveScreenshot(box, screenshot);
            box->close();
        }
    });
    dialog->findChild<QPushButton*>("ctl1")->click();
    return said;
}

class OpenUrlTest : public ShellTest
{
protected:
    void SetUp() override
    {
        fs::create_directory(m_served);
        fs::copy_file(OtherSample, m_served + "/example.xml");
        m_server.Start();
        // The server prints its port once it listens; the limit only ends a start that failed.
        for (int i = 0; i < 600 && m_server.StandardOutput().find('\n') == std::string::npos; ++i)
            ASSERT_FALSE(m_server.Wait(100)) << "the test server ended: " << m_server.StandardError();
        const std::string& output = m_server.StandardOutput();
        ASSERT_NE(output.find('\n'), std::string::npos) << "the test server did not start";
        m_base = "http://127.0.0.1:" + output.substr(0, output.find('\n'));
    }

    // Runs Open URL; the dialog gets the URL (and the time-out when given) and is confirmed, or
    // cancelled when url is empty. Answers what the dialog showed when it opened.
    std::pair<QString, QString> OpenUrl(const std::string& url, const QString& timeout = QString())
    {
        std::pair<QString, QString> shown;
        WhenModal("CURLOpenDlg", [&](QWidget* dialog) {
            auto* address = dialog->findChild<QLineEdit*>("ctl1009");
            auto* seconds = dialog->findChild<QLineEdit*>("ctl1028");
            shown = {address->text(), seconds->text()};
            if (url.empty()) {
                dialog->findChild<QPushButton*>("ctl2")->click();
                return;
            }
            address->setText(QString::fromStdString(url));
            if (!timeout.isEmpty())
                seconds->setText(timeout);
            SaveScreenshot(dialog, "open_url_dialog");
            dialog->findChild<QPushButton*>("ctl1")->click();
        });
        TestApp().OnOpenUrl();
        return shown;
    }

    ZEVO::Core::CTempFolder m_folder{"shell-openurl"};
    CScopedEnv m_tmp{"TMPDIR", m_folder.Path()};
    CScopedEnv m_proxies[6] = {{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt},
                               {"all_proxy", std::nullopt},  {"ALL_PROXY", std::nullopt},
                               {"CURL_HOME", m_folder.Path()}, {"no_proxy", std::nullopt}};
    std::string m_served = m_folder.File("served");
    // Answers at most four requests and ends by itself after two minutes at the latest.
    ZEVO::Core::CChildProcess m_server{
        {PYTHON3, std::string(DOWNLOAD_TEST_DATA_DIR) + "/serve_folder.py", m_served, "4", "120"}};
    std::string m_base;
};

} // namespace

TEST_F(OpenUrlTest, DownloadedFileReplacesWhatWasLoadedAndTheUrlIsRemembered)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample}));
    m_journal.clear();
    TestApp().GetOptions().LastUrl = "http://earlier.example/ecg.xml";
    TestApp().GetOptions().iTimeOut = 45;

    const std::string url = m_base + "/example.xml";
    const auto shown = OpenUrl(url, "30");
    EXPECT_EQ(shown.first, "http://earlier.example/ecg.xml");
    EXPECT_EQ(shown.second, "45");
    EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();

    // The copy lies in the temporary folder as ZEV<unique>.tmp and is deleted at exit.
    ASSERT_EQ(TestApp().GetTemporaryFiles().size(), 1u);
    const std::string copy = TestApp().GetTemporaryFiles().front();
    EXPECT_EQ(fs::path(copy).parent_path(), m_folder.Path());
    EXPECT_EQ(fs::path(copy).filename().string().rfind("ZEV", 0), 0u);
    EXPECT_EQ(fs::path(copy).extension(), ".tmp");

    // Only the downloaded recording is loaded, its ECGs when a page shows it; nothing is selected.
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{copy});
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CPlenvorSuite2App,StartOfParsingInputFiles",
                                                "CPlenvorSuite2App,EndOfParsingInputFiles"}));
    ZEVO::CECGDocument* document = Pool()->GetLoadedDocument(copy, false);
    ASSERT_EQ(document->size(), 1u);
    EXPECT_EQ(document->front()->size(), 12u);

    EXPECT_EQ(TestApp().GetOptions().LastUrl, url);
    EXPECT_EQ(TestApp().GetOptions().iTimeOut, 30);
}

// The password typed into the URL serves this download only: the options keep the URL without it,
// and a URL of an earlier run that still holds one is offered without it.
TEST_F(OpenUrlTest, ThePasswordOfTheUrlIsNeitherKeptNorOfferedAgain)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    const std::string host = m_base.substr(std::string("http://").size());
    TestApp().GetOptions().LastUrl = "http://anna:older@secret@" + host + "/example.xml";
    const auto shown = OpenUrl("http://anna:typed@secret@" + host + "/example.xml");
    EXPECT_EQ(shown.first.toStdString(), "http://anna@" + host + "/example.xml");
    EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
    EXPECT_EQ(TestApp().GetTemporaryFiles().size(), 1u);
    EXPECT_EQ(TestApp().GetOptions().LastUrl, "http://anna@" + host + "/example.xml");
}

TEST_F(OpenUrlTest, FailedDownloadShowsTheReasonAndKeepsWhatWasLoaded)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample}));
    m_journal.clear();

    OpenUrl(m_base + "/missing.xml");
    ASSERT_EQ(TestApp().m_messages.size(), 1u);
    // The transfer program's command line and what it said.
    const std::string& shown = TestApp().m_messages[0];
    EXPECT_NE(shown.find("--url \"" + m_base + "/missing.xml\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("The requested URL returned error: 404"), std::string::npos) << shown;
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{Sample});
    EXPECT_TRUE(Sent().empty());
    // The empty temporary file stays listed, so it is deleted at exit.
    ASSERT_EQ(TestApp().GetTemporaryFiles().size(), 1u);
    EXPECT_TRUE(fs::exists(TestApp().GetTemporaryFiles().front()));
}

// A path holding ":" and "@" names no password: the file is fetched from the host typed and the URL
// is kept as typed.
TEST_F(OpenUrlTest, PathHoldingColonAndAtIsFetchedAndKeptAsTyped)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    const std::string path = "/ecg/08:00@127.0.0.1:9/f.xml";
    fs::create_directories(m_served + "/ecg/08:00@127.0.0.1:9");
    fs::copy_file(OtherSample, m_served + path);
    OpenUrl(m_base + path);
    EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
    ASSERT_EQ(TestApp().GetTemporaryFiles().size(), 1u);
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{TestApp().GetTemporaryFiles().front()});
    EXPECT_EQ(TestApp().GetOptions().LastUrl, m_base + path);
}

// The server redirects and the next request fails: the box shows what the transfer program said
// about the redirect with the URL's password masked.
TEST_F(OpenUrlTest, FailureAfterARedirectShowsNoPasswordOfTheUrl)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    const std::string host = m_base.substr(std::string("http://").size());
    OpenUrl("http://anna:Zq9pw@" + host + "/redirect?to=/g.xml");
    ASSERT_EQ(TestApp().m_messages.size(), 1u);
    const std::string& shown = TestApp().m_messages[0];
    EXPECT_NE(shown.find("Issue another request to this URL: 'http://anna:********@" + host + "/g.xml'"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Zq9pw"), std::string::npos) << shown;
    EXPECT_EQ(TestApp().GetOptions().LastUrl, "http://anna@" + host + "/redirect?to=/g.xml");
}

// A password typed with "#" would end the URL's host before the host the user sees: the dialog
// says how to write it and stays open, and nothing is fetched from any host.
TEST_F(OpenUrlTest, UrlWhosePasswordWouldEndItsHostEarlyIsRefusedInTheDialog)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    const std::string host = m_base.substr(std::string("http://").size());
    TestApp().GetOptions().LastUrl = "http://earlier.example/ecg.xml";
    QString said;
    bool stayedOpen = false;
    WhenModal("CURLOpenDlg", [&](QWidget* dialog) {
        const std::string url = "http://anna:#secret@" + host + "/example.xml";
        dialog->findChild<QLineEdit*>("ctl1009")->setText(QString::fromStdString(url));
        said = PressOkOnABox(dialog, "open_url_password_with_hash");
        stayedOpen = dialog->isVisible();
        SaveScreenshot(dialog, "open_url_password_with_hash_dialog");
        dialog->findChild<QPushButton*>("ctl2")->click();
    });
    TestApp().OnOpenUrl();
    EXPECT_EQ(said.toStdString(), ZEVO::Download::UNENCODED_DELIMITERS_TEXT);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
    EXPECT_TRUE(TestApp().GetTemporaryFiles().empty());
    EXPECT_EQ(TestApp().GetOptions().LastUrl, "http://earlier.example/ecg.xml");
    EXPECT_TRUE(Sent().empty());
    // The server was asked nothing: it printed only its port.
    m_server.Wait(200);
    EXPECT_EQ(m_server.StandardOutput().find('\n') + 1, m_server.StandardOutput().size()) << m_server.StandardOutput();
}

TEST_F(OpenUrlTest, CancelFetchesNothingAndKeepsTheOptions)
{
    // The application keeps the temporary files of earlier downloads until it ends.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    TestApp().GetOptions().LastUrl = "http://earlier.example/ecg.xml";
    OpenUrl("");
    EXPECT_TRUE(TestApp().GetTemporaryFiles().empty());
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("ZEV", 0), 0u) << entry.path();
    EXPECT_EQ(TestApp().GetOptions().LastUrl, "http://earlier.example/ecg.xml");
    EXPECT_EQ(TestApp().GetOptions().iTimeOut, 60);
    EXPECT_TRUE(Sent().empty());
}

TEST(CURLOpenDlg, RefusesATimeOutThatIsNoIntegerAndKeepsTheOptions)
{
    Suite::Options::CSuiteOptions options;
    CURLOpenDlg dialog(options);
    dialog.show();
    auto* seconds = dialog.findChild<QLineEdit*>("ctl1028");
    for (const char* text : {"", "99999999999"}) {
        seconds->setText(text);
        QString said;
        QTimer::singleShot(0, [&said] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->close();
            }
        });
        dialog.accept();
        EXPECT_EQ(said, "Please enter an integer.") << text;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(options.iTimeOut, 60);
    }
}

// The dialog offers the last URL without its password and keeps the one typed without it, however
// the URL can be read.
TEST(CURLOpenDlg, NeitherOffersNorKeepsAPasswordOfTheUrl)
{
    for (const UrlPasswordCase& c : URL_PASSWORD_CASES) {
        SCOPED_TRACE(c.url);
        Suite::Options::CSuiteOptions options;
        options.LastUrl = c.url;
        CURLOpenDlg dialog(options);
        auto* address = dialog.findChild<QLineEdit*>("ctl1009");
        EXPECT_EQ(address->text().toStdString(), c.kept);
        address->setText(QString::fromUtf8(c.url));
        if (c.transfer) {
            dialog.accept();
            EXPECT_EQ(options.LastUrl, c.kept);
            continue;
        }
        // A URL that is refused is not taken: the options keep what they held.
        dialog.show();
        EXPECT_EQ(PressOkOnABox(&dialog, "open_url_refused").toStdString(),
                  ZEVO::Download::UNENCODED_DELIMITERS_TEXT);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(options.LastUrl, c.url);
    }
}
