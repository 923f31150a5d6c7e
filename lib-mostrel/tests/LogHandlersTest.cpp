/*
 * Checks the log handlers that show records in a table widget, and the factories that make
 * handlers by name. Records logged on a worker thread wait until the GUI thread either logs
 * something itself or delivers its posted events; a window handler made on a worker gets its
 * window at that moment too. The publishing tests attach a handler to a local logger, log messages
 * that carry their own row number, and compare the table with that numbering. The row format is
 * tested separately, on a record filled in by hand.
 */
#include "lib-mostrel/CListBoxLogHandler.h"
#include "lib-mostrel/CWndLogHandler.h"

#include "core/CLogger.h"
#include "core/CLogRecord.h"
#include "core/LogHandlerFactories.h"
#include "core/LogLevel.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/tests/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTableWidget>

#include <ctime>
#include <memory>
#include <string>
#include <thread>

using namespace ZEVO::Logging;
using ZEVO::Framework::Testing::EnsureApplication;

namespace {

// A cell without an item gives an empty string, so a text's index in the result is still its
// column number.
QStringList Row(const QTableWidget& list, int row)
{
    QStringList texts;
    for (int column = 0; column < list.columnCount(); ++column)
        texts << (list.item(row, column) != nullptr ? list.item(row, column)->text() : QString());
    return texts;
}

// Every row once, in publishing order: row i has sequence number i and message "record i".
void ExpectRowsInOrder(const QTableWidget& list, int count)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. Checking the count
    // first keeps the loop from reading rows that are not there.
    ASSERT_EQ(list.rowCount(), count);
    for (int row = 0; row < count; ++row) {
        const QStringList texts = Row(list, row);
        ASSERT_EQ(texts[3], QString::number(row));
        ASSERT_EQ(texts[8], QString("record %1").arg(row));
    }
}

class LogHandlers : public ::testing::Test
{
protected:
    // Qt widgets need an application object, so it is set up before a test body makes one.
    LogHandlers() { EnsureApplication(); }
};

} // namespace

TEST_F(LogHandlers, ListShowsEveryRecordOnceInOrderWhileTheGuiThreadWaitsForTheWorker)
{
    // List, handler and logger are destroyed in reverse order: the logger goes while its handler
    // exists, and the handler while its list exists.
    QTableWidget list;
    SetUpLogListColumns(&list);
    CListBoxLogHandler handler(ALL, &list, nullptr);
    CLogger logger("Worker logger");
    logger.AddHandler(&handler);

    constexpr int WorkerRecords = 500;
    // The GUI thread blocks in join: a publisher that waited for it would never finish.
    std::thread worker([&] {
        for (int i = 0; i < WorkerRecords; ++i)
            logger.Log(INFO, "worker.cpp", i, "record " + std::to_string(i));
    });
    // After join all 500 records have been logged, yet no event has been delivered on this thread,
    // so the table must still be empty.
    worker.join();
    EXPECT_EQ(list.rowCount(), 0) << "rows are added on the GUI thread only";

    // A record from the GUI thread is shown at once, after the worker's ones.
    logger.Log(WARNING, "gui.cpp", 7, "record " + std::to_string(WorkerRecords));
    // The GUI thread's own record first brings in the 500 waiting ones, rows 0 to 499, and then
    // takes row 500 with sequence number 500, which makes 501 rows.
    ExpectRowsInOrder(list, WorkerRecords + 1);
    // Whatever the worker posted is delivered only now, after its records were already shown. The
    // row count must stay the same, or records would appear twice.
    QCoreApplication::sendPostedEvents();
    ExpectRowsInOrder(list, WorkerRecords + 1);
    EXPECT_EQ(Row(list, WorkerRecords)[1], "WARNING");
}

TEST_F(LogHandlers, WindowMadeOnAWorkerShowsItsRecordsOnceTheGuiThreadRuns)
{
    // Declared outside the thread because the handler is made on the worker but must outlive it to
    // be examined here.
    std::unique_ptr<CWndLogHandler> handler;
    CLogger logger("Framework Logger");
    std::thread worker([&] {
        handler = std::make_unique<CWndLogHandler>(ALL, "Suite log");
        logger.AddHandler(handler.get());
        for (int i = 0; i < 100; ++i)
            logger.Log(INFO, "worker.cpp", 10 + i, "record " + std::to_string(i));
    });
    worker.join();
    // Qt allows widgets on the GUI thread only, so a handler made on the worker has no window yet.
    EXPECT_EQ(handler->GetWindow(), nullptr);

    // Delivers what the worker left behind: the window is made and the 100 records logged before
    // it existed are filled in.
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(handler->GetWindow(), nullptr);
    EXPECT_EQ(handler->GetWindow()->windowTitle(), "Suite log");
    EXPECT_EQ(handler->GetListView()->objectName(), "Messages");
    EXPECT_EQ(handler->GetListView()->horizontalHeaderItem(8)->text(), "Message");
    ExpectRowsInOrder(*handler->GetListView(), 100);
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(handler->GetWindow()->grab().save(SCREENSHOT_DIR "/log_window.png"));
    logger.RemoveHandler(handler.get());
}

TEST_F(LogHandlers, RowHoldsTheNineFieldsWithTheTimeYearFirst)
{
    EXPECT_EQ(LogListColumnTitles(),
              QStringList({"Logger name", "Level", "Time", "Sequence number", "Source file",
                           "Source line", "Thread ID", "Process ID", "Message"}));

    CLogger logger("PluginSystem");
    CLogRecord record(SEVERE, logger, "Cannot load plugin Harnel.so. Interface mismatch?",
                      ".\\FDAReader", 42);
    std::tm local{};
    // The tm structure counts years from 1900 and months from 0, so these two lines mean January
    // 2011.
    local.tm_year = 2011 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 8;
    local.tm_min = 5;
    local.tm_sec = 3;
    // A negative value lets mktime find out by itself whether daylight saving time applies.
    local.tm_isdst = -1;
    // mktime takes the fields as local time, so the expected text does not depend on the time zone
    // of the machine.
    record.m_time.m_time = std::mktime(&local);
    record.m_time.m_millitm = 7;
    record.m_sequence = 12;

    const QStringList row = LogListRow(record);
    EXPECT_EQ(row[0], "PluginSystem");
    EXPECT_EQ(row[1], "SEVERE");
    // Date and time parts are padded to two digits, but milliseconds are not: 7 gives ".7" and not
    // ".007".
    EXPECT_EQ(row[2], "2011/01/02 08:05:03.7");
    EXPECT_EQ(row[3], "12");
    EXPECT_EQ(row[4], ".\\FDAReader");
    EXPECT_EQ(row[5], "42");
    // Thread and process numbers differ from run to run, so they are compared with the record's
    // own values.
    EXPECT_EQ(row[6], QString::number(record.m_threadId));
    EXPECT_EQ(row[7], QString::number(record.m_processId));
    EXPECT_EQ(row[8], "Cannot load plugin Harnel.so. Interface mismatch?");
}

TEST_F(LogHandlers, RecordBelowTheThresholdAddsNoRowAndTakesNoNumber)
{
    QTableWidget list;
    SetUpLogListColumns(&list);
    CListBoxLogHandler handler(WARNING, &list, nullptr);
    CLogger logger("Framework Logger");
    logger.AddHandler(&handler);
    logger.Log(INFO, "a.cpp", 1, "ignored");
    logger.Log(WARNING, "a.cpp", 2, "record 0");
    // The INFO record used up no sequence number, so the WARNING one is in row 0 with number 0.
    // Had the dropped record been counted, column 3 would show 1.
    ExpectRowsInOrder(list, 1);
}

TEST_F(LogHandlers, FactoriesAreRegisteredWithTheBusAndTheListFactoryNeedsItsList)
{
    ZEVO::Framework::CCommunicationManager bus;
    CLogHandlerFactoryMap& factories = GetLogHandlerFactories();
    for (const char* name : {"Stream", "File", "Wnd", "ListBox", "Debugger"})
        EXPECT_EQ(factories.count(name), 1u) << name;

    CLogHandlerFactory& listFactory = *factories.at("ListBox");
    // Two different refusals: without a property map the result is null, while a map that lacks
    // the list throws.
    EXPECT_EQ(listFactory.Create(ALL, "ignored"), nullptr);
    ZEVO::Core::CPropertyMap empty;
    // Written as try and catch because the text of the error is checked too; ADD_FAILURE is
    // reached only if nothing was thrown.
    try {
        listFactory.Create(ALL, "ignored", &empty);
        ADD_FAILURE() << "a list handler without its list";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Property HWND is not available");
    }

    auto list = std::make_unique<QTableWidget>();
    SetUpLogListColumns(list.get());
    ZEVO::Core::CPropertyMap properties;
    // The property carries a plain pointer and the test still owns the list, which lets it destroy
    // the list under the handler further down.
    properties.SetProperty("HWND", list.get());
    std::unique_ptr<CLogHandler> handler = listFactory.Create(ALL, "ignored", &properties);
    ASSERT_NE(handler, nullptr);
    CLogger logger("Framework Logger");
    logger.AddHandler(handler.get());
    logger.Log(INFO, "a.cpp", 1, "record 0");
    ExpectRowsInOrder(*list, 1);

    // Once the host's list is gone, publishing fails instead of writing into nothing.
    list.reset();
    // The handler's error passes through the logger to whoever called Log.
    try {
        logger.Log(INFO, "a.cpp", 2, "record 1");
        ADD_FAILURE() << "published into a destroyed list";
    } catch (const CLogHandler::LogPublishError& error) {
        EXPECT_STREQ(error.what(), "Cannot publish message: cannot add a line to the list control");
    }
    logger.RemoveHandler(handler.get());

    // Here the second argument becomes the window title. Made on the GUI thread, the window exists
    // at once, with no events to deliver first.
    std::unique_ptr<CLogHandler> window = factories.at("Wnd")->Create(INFO, "Framework log");
    ASSERT_NE(dynamic_cast<CWndLogHandler*>(window.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CWndLogHandler*>(window.get())->GetWindow()->windowTitle(),
              "Framework log");
}
