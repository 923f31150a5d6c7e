#include "graphics/dialogs/CProgressDialog.h"

#include "controls/CTextProgressCtrl.h"
#include "controls/PlainText.h"
#include "controls/WindowActivation.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/dialogs/DialogUnits.h"
#include "graphics/dialogs/ProgressEstimate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace ZEVO::Graphics {

namespace {

constexpr int RefreshPeriodMs = 1000;

QFont LabelFont()
{
    // "Tahoma", 12 pixels high, normal weight.
    QFont font = TemplateFont(8);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CProgressDialog::CProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_title(title)
{
    BuildControls();
}

CProgressDialog::CProgressDialog(QWidget* parent)
    : CProgressDialog(QString(), parent)
{
}

CProgressDialog::~CProgressDialog()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CProgressDialog::BuildControls()
{
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(QStringLiteral("Please wait..."));
    // A caption bar and no system menu: the window cannot be closed from its frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(TemplateFont(8));
    const DialogUnits du(font());
    setFixedSize(du.Size(391, 74));

    m_labelControl = new QLabel(this);
    m_labelControl->setObjectName(QStringLiteral("ctl1018"));
    // Labels and failures name files and quote readers' errors: never read as markup.
    m_labelControl->setTextFormat(Qt::PlainText);
    m_labelControl->setAlignment(Qt::AlignCenter);
    m_labelControl->setFrameShape(QFrame::Box);
    m_labelControl->setGeometry(du.Rect(7, 7, 377, 12));

    m_progress = new CTextProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("ctl1017"));
    m_progress->setGeometry(du.Rect(7, 23, 377, 14));

    m_startControl = new QLabel(this);
    m_startControl->setObjectName(QStringLiteral("ctl502"));
    m_startControl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_startControl->setGeometry(du.Rect(7, 41, 150, 10));

    m_estimateControl = new QLabel(this);
    m_estimateControl->setObjectName(QStringLiteral("ctl503"));
    m_estimateControl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_estimateControl->setGeometry(du.Rect(160, 41, 224, 10));

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("ctl528"));
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setGeometry(du.Rect(170, 55, 50, 14));
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnBtnCancel(); });

    // Shown below the buttons from the first job that fails.
    m_failureControl = new QLabel(this);
    m_failureControl->setObjectName(QStringLiteral("failures"));
    m_failureControl->setTextFormat(Qt::PlainText);
    m_failureControl->setGeometry(du.Rect(7, 73, 377, 10));
    m_failureControl->setStyleSheet(QStringLiteral("color: #a00000"));
    m_failureControl->hide();

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

void CProgressDialog::SetJOB(JobList jobs)
{
    m_jobs = std::move(jobs);
}

int CProgressDialog::DoModal()
{
    if (m_jobs.empty())
        return IDOK;
    if (m_worker.joinable())
        m_worker.join();

    m_startTime = QDateTime::currentDateTime();
    m_cancelRequested = false;
    m_jobsStarted = 0;
    m_jobCount = static_cast<std::int32_t>(m_jobs.size());
    m_ending = false;
    m_closedActive = false;
    ++m_run;
    m_failures.clear();
    m_failureControl->hide();
    setFixedSize(DialogUnits(font()).Size(391, 74));
    // Set before the thread exists, so that the timer cannot take a worker that has not yet begun
    // for one that has finished.
    m_workerRunning = true;

    // The window the dialog comes up over, which takes the activation back when it closes.
    const QPointer<QWidget> owner = parentWidget() != nullptr ? parentWidget() : QApplication::activeWindow();
    OnInitDialog();
    m_worker = std::thread([this] { GoThread(); });
    const int result = exec();
    // The worker may still be returning from its closing call; nothing of the dialog may go
    // before it has ended.
    m_worker.join();
    m_timer->stop();
    if (m_closedActive)
        ZEVO::Controls::ReturnActivationAfterModal(owner);
    return result == IDCANCEL ? IDCANCEL : IDOK;
}

namespace {

// The stop request of the run whose worker is this thread.
thread_local const std::atomic<bool>* t_stopRequest = nullptr;

} // namespace

bool CProgressDialog::StopRequested()
{
    return t_stopRequest != nullptr && t_stopRequest->load();
}

void CProgressDialog::GoThread()
{
    t_stopRequest = &m_cancelRequested;
    m_workerRunning = true;
    int result = IDOK;
    for (const Job& job : m_jobs) {
        ++m_jobsStarted;
        {
            std::lock_guard<std::mutex> lock(m_labelLock);
            m_currentLabel = job.second;
        }
        QueueRefresh();
        try {
            job.first();
        } catch (const std::exception& error) {
            ReportFailure(job.second, error.what());
        } catch (...) {
            ReportFailure(job.second, "unknown error");
        }
        if (m_cancelRequested) {
            result = IDCANCEL;
            break;
        }
    }
    const std::uint32_t run = m_run;
    m_workerRunning = false;
    // Queued, so the call waits for the modal loop when the jobs ended before it began.
    QMetaObject::invokeMethod(this, [this, run, result] { EndRun(run, result); }, Qt::QueuedConnection);
}

void CProgressDialog::ReportFailure(const std::string& label, const std::string& message)
{
    const Failure failure{label, message};
    if (m_failureHandler) {
        try {
            m_failureHandler(failure);
        } catch (...) {
            // A failing log never stops the run.
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_failures.push_back(failure);
    }
    QMetaObject::invokeMethod(this, [this] { RefreshDialog(); }, Qt::QueuedConnection);
}

void CProgressDialog::OnInitDialog()
{
    if (!m_title.isEmpty())
        setWindowTitle(m_title);
    const QFont labelFont = LabelFont();
    m_labelControl->setFont(labelFont);
    m_startControl->setFont(labelFont);
    m_estimateControl->setFont(labelFont);
    m_failureControl->setFont(labelFont);

    m_progress->SetStep(1);
    m_progress->SetRange(0, m_jobCount);
    m_progress->SetPos(0);
    m_progress->SetShowText(true);
    m_startText = QStringLiteral("Started at ") + m_startTime.toString(QStringLiteral("HH:mm.ss"));
    m_progress->SetWindowText(QStringLiteral("%1 of %2").arg(m_jobsStarted.load()).arg(m_jobCount));
    m_estimateText = QStringLiteral("Calculating time...");
    PushStrings();
    m_timer->start(RefreshPeriodMs);
}

void CProgressDialog::OnTimer()
{
    m_timer->stop();
    if (!m_workerRunning) {
        // The worker's closing call is queued and still comes; ending here too is harmless.
        EndRun(m_run, m_cancelRequested ? IDCANCEL : IDOK);
        return;
    }
    RefreshDialog();
    m_timer->start(RefreshPeriodMs);
}

void CProgressDialog::QueueRefresh()
{
    // Jobs that end faster than the GUI thread repaints would otherwise queue a refresh each and
    // have the dialog painted once a job: the one refresh waiting shows the job running when it
    // comes.
    if (!m_refreshQueued.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            m_refreshQueued = false;
            RefreshDialog();
        }, Qt::QueuedConnection);
}

void CProgressDialog::RefreshDialog()
{
    if (m_ending)
        return;
    PushStrings();
    const std::uint32_t started = m_jobsStarted;
    // After Cancel the bar keeps the stop message until the dialog closes.
    if (!m_cancelRequested)
        m_progress->SetWindowText(QStringLiteral("%1 of %2").arg(started).arg(m_jobCount));
    if (started > 0)
        m_progress->SetPos(static_cast<int>(started) - 1);
    const double elapsed = m_startTime.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    m_estimateText = QString::fromStdString(ProgressEstimateText(started, m_jobCount, elapsed));
    PushStrings();
}

void CProgressDialog::PushStrings()
{
    QString label;
    {
        std::lock_guard<std::mutex> lock(m_labelLock);
        label = QString::fromStdString(m_currentLabel);
    }
    // Too long a label keeps its end, where a path has its file name.
    const QFontMetrics metrics(m_labelControl->font());
    m_labelControl->setText(metrics.elidedText(label, Qt::ElideLeft, m_labelControl->width() - 6));
    m_labelControl->setToolTip(ZEVO::Controls::PlainToolTip(label));
    m_startControl->setText(m_startText);
    m_estimateControl->setText(m_estimateText);

    std::lock_guard<std::mutex> lock(m_failureLock);
    if (!m_failures.empty()) {
        const Failure& last = m_failures.back();
        const QString text =
            QStringLiteral("Error: %1: %2").arg(QString::fromStdString(last.label), QString::fromStdString(last.message));
        m_failureControl->setText(
            QFontMetrics(m_failureControl->font()).elidedText(text, Qt::ElideMiddle, m_failureControl->width()));
        m_failureControl->setToolTip(ZEVO::Controls::PlainToolTip(text));
        if (m_failureControl->isHidden()) {
            setFixedSize(DialogUnits(font()).Size(391, 86));
            m_failureControl->show();
        }
    }
}

void CProgressDialog::OnBtnCancel()
{
    m_timer->stop();
    m_cancelRequested = true;
    m_progress->SetWindowText(QStringLiteral("Stopping process...please wait"));
    m_cancelButton->setEnabled(false);
}

void CProgressDialog::EndRun(std::uint32_t run, int result)
{
    if (m_ending || run != m_run)
        return;
    m_ending = true;
    m_timer->stop();
    m_closedActive = isActiveWindow();
    done(result);
}

void CProgressDialog::reject()
{
    // Escape and the window manager's close reach here: they mean Cancel while the jobs run.
    if (m_workerRunning && !m_cancelRequested)
        OnBtnCancel();
}

void CProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter never ends the dialog under a running worker.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!m_ending) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace ZEVO::Graphics
