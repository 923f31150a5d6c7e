/*
 * Turns log records into table rows and carries them to the GUI thread. Publish queues a record's
 * row under the handler's lock; on the GUI thread it then flushes at once, while on another thread
 * Enqueue sees to it that a flush is posted to the application's event loop. The queue, its flag
 * and the list pointer sit in one shared State, so a posted flush still works after the handler is
 * gone.
 */
#include "lib-mostrel/LogListView.h"

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "core/LogLevel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>

namespace ZEVO::Logging {

namespace {

constexpr int ColumnWidth = 75;

} // namespace

bool IsGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

QStringList LogListColumnTitles()
{
    return {"Logger name", "Level", "Time", "Sequence number", "Source file",
            "Source line", "Thread ID", "Process ID", "Message"};
}

void SetUpLogListColumns(QTableWidget* view)
{
    const QStringList titles = LogListColumnTitles();
    view->setColumnCount(static_cast<int>(titles.size()));
    const QFontMetrics metrics = view->horizontalHeader()->fontMetrics();
    // 75 pixels, or more where the title or a time would not fit: a clipped "Sequence
    // number" or a time cut after the date is of no use to the reader.
    const int padding = metrics.horizontalAdvance("MM");
    for (int column = 0; column < titles.size(); ++column) {
        auto* header = new QTableWidgetItem(titles[column]);
        header->setTextAlignment(Qt::AlignCenter);
        view->setHorizontalHeaderItem(column, header);
        // The 75 pixels are a lower limit: a title 90 pixels wide with a padding of 20 makes the
        // column 110 wide.
        int width = std::max(ColumnWidth, metrics.horizontalAdvance(titles[column]) + padding);
        if (column == 2)
            width = std::max(width, metrics.horizontalAdvance("0000/00/00 00:00:00.000") + padding);
        view->setColumnWidth(column, width);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
}

std::string FormatLogListTime(const CLogTime& time)
{
    const std::time_t seconds = static_cast<std::time_t>(time.m_time);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime may share one static buffer
    // between publishing threads.
    localtime_r(&seconds, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S.", &local);
    return std::string(text, length) + std::to_string(time.m_millitm);
}

// The order must match LogListColumnTitles, since Flush places the texts by position.
QStringList LogListRow(const CLogRecord& record)
{
    return {QString::fromUtf8(record.m_loggerName.c_str()),
            QString::fromUtf8(GetLogLevelName(record.m_level)),
            QString::fromUtf8(FormatLogListTime(record.m_time).c_str()),
            QString::number(record.m_sequence),
            QString::fromUtf8(record.m_sourceFile.c_str()),
            QString::number(record.m_sourceLine),
            QString::number(record.m_threadId),
            QString::number(record.m_processId),
            QString::fromUtf8(record.m_message.c_str())};
}

struct CLogListPublisher::State
{
    std::mutex m_lock;
    std::deque<QStringList> m_pending;
    // Set while a flush is due, so that a burst of rows from other threads posts one flush and not
    // one per row. Guarded by m_lock.
    bool m_bFlushQueued = false;
    // Publishers read this without taking m_lock, hence the atomic. Once true it stays true.
    std::atomic<bool> m_bViewGone{false};
    QPointer<QTableWidget> m_view; // GUI thread only

    void Flush()
    {
        // The flag stays set in this case, so later rows post no further flush; the one made by
        // SetView picks them all up.
        if (!m_view)
            return; // the rows wait for the list
        // The rows move out under the lock and become table cells after its release, so publishers
        // do not wait for widget work. The flag is cleared in the same step: a row queued right
        // after the swap asks for a new flush.
        std::deque<QStringList> rows;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            rows.swap(m_pending);
            m_bFlushQueued = false;
        }
        for (const QStringList& row : rows) {
            const int index = m_view->rowCount();
            m_view->insertRow(index);
            for (int column = 0; column < row.size() && column < m_view->columnCount(); ++column) {
                auto* cell = new QTableWidgetItem(row[column]);
                cell->setTextAlignment(Qt::AlignCenter);
                m_view->setItem(index, column, cell);
            }
        }
        if (!rows.empty())
            m_view->scrollToBottom();
    }
};

CLogListPublisher::CLogListPublisher()
    : m_state(std::make_shared<State>())
{
}

CLogListPublisher::~CLogListPublisher() = default;

void CLogListPublisher::SetView(QTableWidget* view)
{
    m_state->m_view = view;
    if (view == nullptr) {
        m_state->m_bViewGone = true;
    } else {
        // The connection lasts as long as the list; a weak pointer keeps it from holding the state
        // and its queue alive that long.
        std::weak_ptr<State> state = m_state;
        QObject::connect(view, &QObject::destroyed, [state] {
            if (auto alive = state.lock())
                alive->m_bViewGone = true;
        });
    }
    m_state->Flush();
}

bool CLogListPublisher::Enqueue(QStringList row)
{
    if (m_state->m_bViewGone)
        throw CLogHandler::LogPublishError("cannot add a line to the list control");
    bool queueFlush = false;
    {
        const std::lock_guard<std::mutex> guard(m_state->m_lock);
        m_state->m_pending.push_back(std::move(row));
        if (!m_state->m_bFlushQueued) {
            m_state->m_bFlushQueued = true;
            queueFlush = true;
        }
    }
    // The flag may have been set above although nothing is posted here. The caller's Flush has to
    // follow, or rows from other threads would find the flag set and stay in the queue.
    if (IsGuiThread())
        return true;
    if (queueFlush) {
        // The invocation holds the state, not the handler: a handler destroyed meanwhile
        // leaves its rows to be shown all the same.
        std::shared_ptr<State> state = m_state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state] { state->Flush(); }, Qt::QueuedConnection);
    }
    return false;
}

void CLogListPublisher::Flush()
{
    m_state->Flush();
}

void CLogListHandler::Publish(CLogRecord& record)
{
    bool flush = false;
    {
        // Numbering and queuing happen under one lock; otherwise two threads could take numbers 7
        // and 8 and queue them as 8, 7.
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (!Accept(record))
            return;
        flush = m_publisher.Enqueue(LogListRow(record));
    }
    // Outside the handler's lock: adding the rows may log again.
    if (flush)
        m_publisher.Flush();
}

} // namespace ZEVO::Logging
