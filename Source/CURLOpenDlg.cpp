/*
 * Moves a URL and a time-out between three places: the suite options, two members and two edit
 * fields. The constructor fills the members from the options and then the fields from the members.
 * On OK the values travel back, and the options change only after both fields have passed their
 * checks. The URL member keeps a typed password for the caller to download with, while the options
 * receive the URL without it.
 */
#include "Source/CURLOpenDlg.h"

#include "controls/PlainText.h"
#include "Source/CSuiteOptions.h"
#include "download/DownloadText.h"
#include "graphics/dialogs/DialogUnits.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

// The options are held by reference and written again in accept, so they must outlive the dialog.
// Widgets created here without a parent get one when their layout is attached to the group or the
// dialog, and Qt deletes them along with it.
CURLOpenDlg::CURLOpenDlg(Suite::Options::CSuiteOptions& options, QWidget* parent)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName("CURLOpenDlg");
    setWindowTitle("Open URL");
    setFont(ZEVO::Graphics::TemplateFont(10));
    const ZEVO::Graphics::DialogUnits units(font());

    auto* picture = new QLabel;
    picture->setObjectName("ctl1049");
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(units.Size(20, 20)));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_urlEdit = new QLineEdit;
    m_urlEdit->setObjectName("ctl1009");
    m_urlEdit->setMinimumWidth(units.X(220));
    m_timeoutEdit = new QLineEdit;
    m_timeoutEdit->setObjectName("ctl1028");
    // No sign or letter can be typed, but an empty field and a number too large for an int still
    // get through; DoDataExchange catches those two.
    m_timeoutEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_timeoutEdit));
    m_timeoutEdit->setMaximumWidth(units.X(40));

    auto* group = new QGroupBox;
    auto* fields = new QGridLayout(group);
    fields->addWidget(new QLabel("URL:"), 0, 0);
    fields->addWidget(m_urlEdit, 0, 1);
    fields->addWidget(new QLabel("Timeout (seconds):"), 1, 0);
    fields->addWidget(m_timeoutEdit, 1, 1, Qt::AlignLeft);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ctl1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ctl2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(group, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // A password is never kept: the URL is offered without it.
    m_url = QString::fromStdString(ZEVO::Download::WithoutUrlPassword(m_options.LastUrl));
    m_timeout = m_options.iTimeOut;
    // Comes last because it needs both edit fields to exist and both members to be set.
    DoDataExchange(true);
}

CURLOpenDlg::~CURLOpenDlg() = default;

// Towards the members, the time-out is tested before the URL, so with both wrong the user sees the
// time-out message first. Neither member is assigned until both tests pass, so a refusal leaves
// the pair unchanged.
bool CURLOpenDlg::DoDataExchange(bool toControls)
{
    if (toControls) {
        m_urlEdit->setText(m_url);
        m_timeoutEdit->setText(QString::number(m_timeout));
        return true;
    }
    bool number = false;
    // The conversion fails for an empty text and for a value outside int, such as 3000000000; 0 is
    // accepted.
    const int timeout = m_timeoutEdit->text().trimmed().toInt(&number);
    if (!number) {
        ZEVO::Controls::ShowMessageBox(this, QMessageBox::Warning, QApplication::applicationName(),
                                       "Please enter an integer.");
        m_timeoutEdit->setFocus();
        m_timeoutEdit->selectAll();
        return false;
    }
    // A URL whose typed password would end its host early is fetched from no host at all.
    if (ZEVO::Download::UrlHasUnencodedDelimiters(m_urlEdit->text().toStdString())) {
        ZEVO::Controls::ShowMessageBox(this, QMessageBox::Warning, QApplication::applicationName(),
                                       ZEVO::Download::UNENCODED_DELIMITERS_TEXT);
        m_urlEdit->setFocus();
        return false;
    }
    m_url = m_urlEdit->text();
    m_timeout = timeout;
    return true;
}

void CURLOpenDlg::accept()
{
    // Leaving without the base class call keeps the dialog open, with the refused field focused
    // for correction.
    if (!DoDataExchange(false))
        return;
    // The password is used for this download only; the options file keeps the URL without it.
    m_options.LastUrl = ZEVO::Download::WithoutUrlPassword(m_url.toStdString());
    m_options.iTimeOut = m_timeout;
    QDialog::accept();
}
