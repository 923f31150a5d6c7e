#pragma once

#include "core/CLogHandler.h"

#include <QPointer>
#include <QStringList>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

class QTableWidget;

namespace ZEVO::Logging {

class CLogRecord;
struct CLogTime;

// True on the thread of the application object (the GUI thread); false without one.
bool IsGuiThread();

// The nine columns of a log list, in order: "Logger name", "Level", "Time", "Sequence number",
// "Source file", "Source line", "Thread ID", "Process ID", "Message".
QStringList LogListColumnTitles();
// Gives a host's list the nine columns, centred and 75 pixels wide.
void SetUpLogListColumns(QTableWidget* view);
// Local time as "%Y/%m/%d %H:%M:%S." followed by the milliseconds without leading zeros.
std::string FormatLogListTime(const CLogTime& time);
// The texts of the record's row, one per column.
QStringList LogListRow(const CLogRecord& record);

// The publishing routine that the window and list-view handlers share. Rows are queued in the
// order they are published and appended to the list on the list's (GUI) thread: a publisher on
// another thread never waits for the GUI thread, and a publisher on the GUI thread sees its row
// at once. Rows published before the list exists wait for it.
class CLogListPublisher
{
public:
    CLogListPublisher();
    ~CLogListPublisher();

    // GUI thread only. Shows the rows queued so far; a null list refuses every later row.
    void SetView(QTableWidget* view);
    // Queues the row; answers true when the caller runs on the GUI thread and must call
    // Flush (after releasing its own locks). Throws LogPublishError "cannot add a line to the
    // list control" when the list has been destroyed.
    bool Enqueue(QStringList row);
    // GUI thread only: appends every queued row.
    void Flush();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The base of the window and list-view handlers: their one publishing routine.
class CLogListHandler : public CLogHandler
{
public:
    using CLogHandler::CLogHandler;

    // The threshold test and sequence number, then the record's row is queued for the list.
    // Throws LogPublishError "cannot add a line to the list control" once the list has been
    // destroyed.
    void Publish(CLogRecord& record) override;

protected:
    CLogListPublisher m_publisher;
};

} // namespace ZEVO::Logging
