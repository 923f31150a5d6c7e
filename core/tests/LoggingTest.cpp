/*
 * Checks the logging classes from the record up: the text a record turns into, the thread, process
 * and time it stamps, and how a logger passes it to its handlers in the order they were added. Two
 * small handlers defined here help, one that stores what it accepts and one that throws. Loggers
 * get plain pointers to handlers on the test's stack, so they must not delete them. The last test
 * makes handlers by name through the factories.
 */
#include "core/CDebuggerLogHandler.h"
#include "core/CFileLogHandler.h"
#include "core/CLogRecord.h"
#include "core/CLogger.h"
#include "core/CStreamLogHandler.h"
#include "core/LogHandlerFactories.h"
#include "core/LogLevel.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <thread>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ZEVO::Logging;

namespace {

// Keeps the level and number of every record it publishes.
class CRecordingHandler : public CLogHandler
{
public:
    explicit CRecordingHandler(int level)
        : CLogHandler(level)
    {
    }
    void Publish(CLogRecord& record) override
    {
        // Holding the lock over both Accept and push_back keeps a record's number and its entry
        // together when threads share the handler.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Accept(record))
            return;
        m_published.push_back({record.m_level, record.m_sequence});
    }
    std::vector<std::pair<int, unsigned>> m_published;
};

class CThrowingHandler : public CLogHandler
{
public:
    CThrowingHandler()
        : CLogHandler(ALL)
    {
    }
    void Publish(CLogRecord&) override { throw LogPublishError("test"); }
};

// Local time is UTC for these tests, so the text form is the same everywhere.
class LogRecordText : public testing::Test
{
protected:
    LogRecordText()
        : m_tz("TZ", std::string("UTC"))
    {
        tzset();
    }
    ~LogRecordText() override { tzset(); }

    static CLogRecord FixedRecord(const std::string& message)
    {
        CLogger logger("Framework Logger");
        CLogRecord record(INFO, logger, message, "main", 120);
        tm when{};
        // tm counts years from 1900 and months from 0, so 2 is March and the date prints as
        // 04/03/2010, day first. timegm reads the fields as UTC, which the fixture makes local
        // time too.
        when.tm_year = 2010 - 1900;
        when.tm_mon = 2;
        when.tm_mday = 4;
        when.tm_hour = 14;
        when.tm_min = 5;
        when.tm_sec = 9;
        record.m_time.m_time = timegm(&when);
        record.m_time.m_millitm = 42;
        record.m_sequence = 7;
        record.m_threadId = 52;
        record.m_processId = 17;
        return record;
    }

    CScopedEnv m_tz;
};

} // namespace

TEST_F(LogRecordText, HasTheFixedFieldOrder)
{
    CLogRecord record = FixedRecord("Initialization complete");
    EXPECT_STREQ(record.ToString(), "\nFramework Logger|INFO|04/03/2010 14:05:09.42|7|main|120|52|17|Initialization complete");
    EXPECT_EQ(record.m_text, record.ToString());
}

TEST_F(LogRecordText, MillisecondsAreNotZeroPaddedAndAnEmptyMessageEndsWithABar)
{
    CLogRecord record = FixedRecord("");
    // 5 milliseconds print as .5 and 42 as .42, so the digits are a plain count and not a decimal
    // fraction of a second.
    record.m_time.m_millitm = 5;
    const std::string text = record.ToString();
    EXPECT_NE(text.find("|04/03/2010 14:05:09.5|"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '|');
}

TEST_F(LogRecordText, LineBreaksAndBarsInTextsCannotForgeLines)
{
    // The message holds a bar and a line break followed by text shaped like a record of its own.
    // Each bar must come out with a backslash before it, and the carriage return and line feed as
    // two visible characters each, so the record stays on one line and its fields can still be
    // told apart.
    CLogRecord record = FixedRecord("a|b\r\nFramework Logger|SEVERE|forged");
    record.m_sourceFile = "src|file";
    const std::string text = record.ToString();
    EXPECT_EQ(text,
              "\nFramework Logger|INFO|04/03/2010 14:05:09.42|7|src\\|file|120|52|17|a\\|b\\r\\nFramework "
              "Logger\\|SEVERE\\|forged");
}

TEST(LogRecord, StampsTheCallingThreadProcessAndTime)
{
    CLogger logger("PluginSystem");
    // The same clock as the record's: time() reads a coarser clock that can lag a tick behind.
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    const auto before = now();
    CLogRecord record(WARNING, logger, "m", "f.cpp", 3);
    EXPECT_EQ(record.m_loggerName, "PluginSystem");
    EXPECT_EQ(record.m_processId, static_cast<unsigned>(getpid()));
    EXPECT_NE(record.m_threadId, 0u);
    EXPECT_GE(record.m_time.m_time, before);
    EXPECT_LE(record.m_time.m_time, now());
    EXPECT_LT(record.m_time.m_millitm, 1000);

    // Each thread stamps its own id, and a forked child its own process.
    std::uint32_t otherThread = 0;
    std::thread([&] { otherThread = CLogRecord(WARNING, logger, "m", "f.cpp", 3).m_threadId; }).join();
    EXPECT_NE(otherThread, 0u);
    EXPECT_NE(otherThread, record.m_threadId);
    EXPECT_EQ(CLogRecord(WARNING, logger, "m", "f.cpp", 3).m_threadId, record.m_threadId);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child starts as a copy of this process, so an id remembered from the parent would show
    // up as a wrong value. It sends its own ids back through the pipe because its memory is not
    // shared.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const CLogRecord inChild(WARNING, logger, "m", "f.cpp", 3);
        const std::uint32_t ids[2] = {inChild.m_processId, inChild.m_threadId};
        const bool written = write(pipeEnds[1], ids, sizeof ids) == static_cast<ssize_t>(sizeof ids);
        // _exit skips exit handlers and the flush of stdio buffers copied from the parent, so the
        // child does not repeat output of the test run.
        _exit(written ? 0 : 1);
    }
    std::uint32_t childIds[2] = {0, 0};
    ASSERT_EQ(read(pipeEnds[0], childIds, sizeof childIds), static_cast<ssize_t>(sizeof childIds));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(childIds[0], static_cast<std::uint32_t>(child));
    EXPECT_EQ(childIds[1], static_cast<std::uint32_t>(child)) << "a child's only thread has the child's id";
}

TEST(CLogger, LevelsAllAndOffAreRefusedUnlessTheLoggerIsDisabled)
{
    CLogger logger("Framework Logger");
    EXPECT_TRUE(logger.Log(INFO, "f", 1, "no handlers, no effect"));
    for (int level : {ALL, OFF}) {
        try {
            logger.Log(level, "f", 1, "m");
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "LogRecord level can't be OFF or ALL");
        }
    }
    // Once disabled, the logger answers false even for OFF, the level that made it throw just
    // above.
    logger.SetEnabled(false);
    EXPECT_FALSE(logger.Log(OFF, "f", 1, "m"));
}

TEST(CLogHandler, ThresholdDecidesWhatIsPublished)
{
    struct Case
    {
        int threshold;
        std::vector<int> published;
    };
    const Case cases[] = {
        {INFO, {INFO, WARNING, SEVERE}},
        {OFF, {}},
        {ALL, {FINEST, FINER, FINE, CONFIG, INFO, WARNING, SEVERE}},
    };
    for (const Case& c : cases) {
        CLogger logger("L");
        CRecordingHandler handler(c.threshold);
        logger.AddHandler(&handler);
        for (int level = FINEST; level <= SEVERE; ++level)
            logger.Log(level, "f", 1, "m");
        std::vector<int> levels;
        for (const auto& [level, sequence] : handler.m_published)
            levels.push_back(level);
        EXPECT_EQ(levels, c.published) << "threshold " << c.threshold;
        // Only accepted records are counted: at threshold INFO the four lower levels use up no
        // number, so INFO gets 0, WARNING 1 and SEVERE 2.
        for (size_t i = 0; i < handler.m_published.size(); ++i)
            EXPECT_EQ(handler.m_published[i].second, i);
    }
}

TEST(CLogHandler, TwoHandlersNumberTheSameRecordsIndependently)
{
    CLogger logger("L");
    CRecordingHandler all(ALL);
    CRecordingHandler warnings(WARNING);
    // This handler is served first. It numbers the first message 0 and the third 1, while the
    // other numbers the three messages 0, 1 and 2 and, being served last, leaves its 2 in the
    // record.
    logger.AddHandler(&warnings);
    logger.AddHandler(&all);
    logger.Log(WARNING, "f", 1, "first");
    logger.Log(INFO, "f", 1, "second");

    CLogRecord record(SEVERE, logger, "third", "f", 1);
    logger.Dispatch(record);
    // The record keeps the number of the handler that published it last.
    EXPECT_EQ(record.m_sequence, 2u);
    EXPECT_EQ(warnings.m_published.back().second, 1u);
}

TEST(CLogger, AHandlersErrorStopsTheDispatch)
{
    CLogger logger("L");
    CThrowingHandler throwing;
    CRecordingHandler after(ALL);
    // The throwing handler must be added first: handlers run in the order they were added, so the
    // other way round the recording one would have stored the record before the error.
    logger.AddHandler(&throwing);
    logger.AddHandler(&after);
    EXPECT_THROW(logger.Log(INFO, "f", 1, "m"), CLogHandler::LogPublishError);
    EXPECT_TRUE(after.m_published.empty());
}

TEST(CStreamLogHandler, ChoosesTheStreamByName)
{
    CLogger logger("L");
    CStreamLogHandler out(ALL, "stdout");
    CStreamLogHandler err(ALL, "myERRORS");
    logger.AddHandler(&out);
    testing::internal::CaptureStdout();
    logger.Log(INFO, "f", 1, "to stdout");
    // Text still in std::cout's buffer would be missing from the capture, so it is flushed before
    // the capture is read.
    std::cout.flush();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("|to stdout"), std::string::npos);

    logger.RemoveHandler(&out);
    logger.AddHandler(&err);
    testing::internal::CaptureStderr();
    logger.Log(INFO, "f", 1, "to stderr");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("|to stderr"), std::string::npos);

    try {
        CStreamLogHandler console(ALL, "console");
        FAIL() << "no error";
    } catch (const CLogHandler::LogCreationError& error) {
        EXPECT_STREQ(error.what(), "Cannot create log: Output stream console is not valid");
    }
}

TEST(CDebuggerLogHandler, WritesFiveLinesToTheDebugSink)
{
    // With ZEVO_DEBUG set to 1 the handler's text arrives on stderr, where the capture finds it.
    CScopedEnv debug("ZEVO_DEBUG", std::string("1"));
    CLogger logger("PluginSystem");
    CDebuggerLogHandler handler(ALL, "dbg");
    logger.AddHandler(&handler);
    testing::internal::CaptureStderr();
    logger.Log(WARNING, "reader.cpp", 77, "bad file");
    const std::string output = testing::internal::GetCapturedStderr();
    // rfind from position 0 can match only at the very start, so this is a prefix check; it stops
    // before the time, which differs from run to run.
    EXPECT_EQ(output.rfind("dbg (Logger name: PluginSystem)\nLevel: WARNING Time ", 0), 0u) << output;
    EXPECT_NE(output.find("\nSequence: 0, from reader.cpp:77\nProcess ID: " + std::to_string(getpid()) + "  -  Thread ID: "),
              std::string::npos)
        << output;
    // The expected ending is 19 characters long: 17 of text and a line break on each side.
    EXPECT_EQ(output.substr(output.size() - 19), "\nMessage: bad file\n");
}

TEST(LogHandlerFactories, CreateHandlersByName)
{
    auto& factories = GetLogHandlerFactories();
    // at() throws for a missing name, so these checks come first and end the test with a clear
    // failure.
    ASSERT_EQ(factories.count("Stream"), 1u);
    ASSERT_EQ(factories.count("File"), 1u);
    ASSERT_EQ(factories.count("Debugger"), 1u);

    auto stream = factories.at("Stream")->Create(INFO, "stderr");
    ASSERT_NE(dynamic_cast<CStreamLogHandler*>(stream.get()), nullptr);
    EXPECT_TRUE(stream->GetProperties().empty());
    EXPECT_EQ(stream->GetLevel(), INFO);

    ZEVO::Core::CPropertyMap properties;
    properties.SetProperty("Colour", std::string("red"));
    auto debugger = factories.at("Debugger")->Create(SEVERE, "dbg", &properties);
    ASSERT_NE(dynamic_cast<CDebuggerLogHandler*>(debugger.get()), nullptr);
    EXPECT_EQ(debugger->GetProperties().GetProperty<std::string>("Colour"), "red");

    EXPECT_THROW(factories.at("Stream")->Create(INFO, "console"), CLogHandler::LogCreationError);
}
