/*
 * Drives CFileLogHandler through a CLogger and reads the files back to see what was kept. With a
 * single file, a log beyond MaxLength is cut back to its newest records; with numbered files the
 * handler moves on to the next number. Messages checks the form of each line while it extracts the
 * message texts, so the tests can compare plain lists such as record 0, record 1. The last tests
 * cover refused paths and properties, several threads, and a file that cannot be opened again.
 */
#include "core/CFileLogHandler.h"
#include "core/CLogRecord.h"
#include "core/CLogger.h"
#include "core/LogHandlerFactories.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace ZEVO::Logging;
using ZEVO::Core::CPropertyMap;
using ZEVO::Core::CTempFolder;

namespace {

std::string ReadLog(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The messages of the records in a log file, in file order; every line after
// the header must be a complete record of nine fields.
std::vector<std::string> Messages(const std::string& content)
{
    EXPECT_EQ(content.rfind(CFileLogHandler::HEADER_LINE, 0), 0u) << content;
    std::vector<std::string> messages;
    // The header is cut off first. A record brings its line break in front of it, so nothing else
    // may stand on the header's line.
    std::istringstream lines(content.substr(std::string(CFileLogHandler::HEADER_LINE).size()));
    std::string line;
    std::getline(lines, line); // the rest of the header line: nothing
    EXPECT_EQ(line, "");
    while (std::getline(lines, line)) {
        size_t bars = 0;
        for (char c : line)
            bars += c == '|';
        EXPECT_EQ(bars, 8u) << line;
        // The message is the last field, so it is what follows the last bar. A test message must
        // not contain a bar or a line break itself.
        messages.push_back(line.substr(line.find_last_of('|') + 1));
    }
    return messages;
}

CPropertyMap Properties(int maxLength, bool singleFile)
{
    CPropertyMap properties;
    properties.SetProperty("MaxLength", maxLength);
    properties.SetProperty("UseSingleFile", singleFile);
    return properties;
}

// Offset of the line break that starts the record with this message.
size_t LineStartOf(const std::string& content, const std::string& message)
{
    const std::string field = "|" + message;
    for (size_t at = content.find(field); at != std::string::npos; at = content.find(field, at + 1)) {
        // The field has to end here, at a line break or the end of the file; otherwise a search
        // for record 1 would stop at record 10.
        const size_t end = at + field.size();
        if (end == content.size() || content[end] == '\n')
            return content.rfind('\n', at);
    }
    return std::string::npos;
}

std::string Record(int n)
{
    return "record " + std::to_string(n);
}

// A logger with one single-file handler on app.log in a fresh folder.
struct CSingleFileLog
{
    explicit CSingleFileLog(int maxLength)
        : path(folder.File("app.log"))
        , properties(Properties(maxLength, true))
        , handler(ALL, path, &properties)
        , logger("L")
    {
        logger.AddHandler(&handler);
    }
    // The order of these members matters. The path needs the folder, and the handler needs the
    // path and the properties. In reverse, the logger goes before the handler it points to, and
    // the folder goes last.
    CTempFolder folder{"kerrin-log"};
    std::string path;
    CPropertyMap properties;
    CFileLogHandler handler;
    CLogger logger;
};

} // namespace

TEST(CFileLogHandler, DefaultPropertiesAndHeaderLine)
{
    CTempFolder folder("kerrin-log");
    const std::string path = folder.File("app.log");
    // In single-file mode the earlier content is replaced when the log is opened, as the check for
    // the bare header shows.
    std::ofstream(path) << "old content";
    auto handler = GetLogHandlerFactories().at("File")->Create(ALL, path);
    const auto& properties = handler->GetProperties();
    EXPECT_EQ(properties.GetProperty<int>("MaxLength"), 1048576);
    EXPECT_TRUE(properties.GetProperty<bool>("Flush"));
    EXPECT_TRUE(properties.GetProperty<bool>("UseSingleFile"));
    EXPECT_EQ(ReadLog(path), CFileLogHandler::HEADER_LINE);

    CLogger logger("L");
    logger.AddHandler(handler.get());
    logger.Log(INFO, "f", 1, "one");
    logger.Log(FINE, "f", 1, "two");
    EXPECT_EQ(Messages(ReadLog(path)), (std::vector<std::string>{"one", "two"}));
}

TEST(CFileLogHandler, CutBackKeepsTheNewestCompleteRecords)
{
    CSingleFileLog log(1000);
    const std::string& path = log.path;
    CLogger& logger = log.logger;

    int n = 0;
    // The record that crosses the limit is still written, so the loop ends with a file just over
    // 1000 bytes and nothing cut yet.
    while (std::filesystem::file_size(path) <= 1000)
        logger.Log(INFO, "f", 1, Record(n++));
    const std::string before = ReadLog(path);
    // This record finds the file too long and sets off the cut.
    logger.Log(INFO, "f", 1, Record(n));

    const auto messages = Messages(ReadLog(path));
    // With fewer than two records the check for gaps below would prove nothing.
    ASSERT_GE(messages.size(), 2u);
    // Nothing newer than the cut is lost, the records are contiguous and the new one is last.
    EXPECT_EQ(messages.back(), Record(n));
    // The word and its blank take seven characters, so the number starts at index 7.
    const int first = std::stoi(messages.front().substr(7));
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i], Record(first + static_cast<int>(i)));
    // Only records that began past half the limit were kept.
    EXPECT_GE(LineStartOf(before, Record(first)), 500u);
    // What was kept, the header and the new record together fit the limit again.
    EXPECT_LE(std::filesystem::file_size(path), 1000u);
}

TEST(CFileLogHandler, StaysNearItsLimitWhileLogging)
{
    CSingleFileLog log(2000);
    const std::string& path = log.path;
    CLogger& logger = log.logger;
    for (int n = 0; n < 500; ++n) {
        logger.Log(INFO, "f", 1, Record(n));
        // The 200 bytes leave room for the one record that takes the file past its limit before
        // the next one cuts it back.
        ASSERT_LE(std::filesystem::file_size(path), 2000u + 200u);
    }
    EXPECT_EQ(Messages(ReadLog(path)).back(), Record(499));
}

TEST(CFileLogHandler, NumberedFilesMoveOnWithoutCopyingOldRecords)
{
    CTempFolder folder("kerrin-log");
    CPropertyMap properties = Properties(600, false);
    CFileLogHandler handler(ALL, folder.File("log.txt"), &properties);
    // A name that does not end in a number gets .0 appended.
    EXPECT_EQ(handler.GetFileName(), folder.File("log.txt.0"));
    CLogger logger("L");
    logger.AddHandler(&handler);

    int n = 0;
    while (handler.GetFileName() == folder.File("log.txt.0"))
        logger.Log(INFO, "f", 1, Record(n++));
    EXPECT_EQ(handler.GetFileName(), folder.File("log.txt.1"));
    // The record that caused the move is the first in the new file. If the loop ends with n at 12,
    // record 11 stands there alone and the old file has the 11 records from 0 to 10.
    EXPECT_EQ(Messages(ReadLog(folder.File("log.txt.1"))), std::vector<std::string>{Record(n - 1)});
    const auto old = Messages(ReadLog(folder.File("log.txt.0")));
    EXPECT_EQ(old.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(old.back(), Record(n - 2));
}

TEST(CFileLogHandler, NumberedNameEndingInANumberContinuesFromIt)
{
    CTempFolder folder("kerrin-log");
    CPropertyMap properties = Properties(100, false);
    {
        // The inner block closes the first handler before the second one opens the same name.
        CFileLogHandler handler(ALL, folder.File("log.7"), &properties);
        EXPECT_EQ(handler.GetFileName(), folder.File("log.7"));
    }
    // log.7 now holds the header line, longer than the limit of 100: go on with log.8,
    // appending to what is there.
    std::ofstream(folder.File("log.8")) << "kept";
    CFileLogHandler handler(ALL, folder.File("log.7"), &properties);
    EXPECT_EQ(handler.GetFileName(), folder.File("log.8"));
    // The header follows the earlier text directly, without a line break in between.
    EXPECT_EQ(ReadLog(folder.File("log.8")), std::string("kept") + CFileLogHandler::HEADER_LINE);
}

TEST(CFileLogHandler, RefusesADirectoryAndAPropertyOfTheWrongType)
{
    CTempFolder folder("kerrin-log");
    try {
        CFileLogHandler handler(ALL, folder.Path());
        FAIL() << "no error";
    } catch (const CLogHandler::LogCreationError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create log: " + folder.Path() + " is a directory");
    }
    CPropertyMap properties;
    properties.SetProperty("MaxLength", std::string("big"));
    // A property of the wrong type is reported as a failure to create the log, so callers have one
    // error type to catch.
    EXPECT_THROW(CFileLogHandler(ALL, folder.File("a.log"), &properties), CLogHandler::LogCreationError);
    // Missing parent folders are not created.
    EXPECT_THROW(CFileLogHandler(ALL, folder.File("no/such/folder/a.log")), CLogHandler::LogCreationError);
}

TEST(CFileLogHandler, SerialisesRecordsFromSeveralThreads)
{
    CTempFolder folder("kerrin-log");
    const std::string path = folder.File("app.log");
    // No properties are given, so the default limit of 1048576 bytes applies; 2000 short records
    // stay below it and none is cut away.
    CFileLogHandler handler(ALL, path);
    CLogger logger("L");
    logger.AddHandler(&handler);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 500; ++i)
                logger.Log(INFO, "f", 1, "t" + std::to_string(t) + " " + std::to_string(i));
        });
    for (auto& thread : threads)
        thread.join();

    const std::string content = ReadLog(path);
    const auto messages = Messages(content);
    EXPECT_EQ(messages.size(), 2000u);
    // Each record got its own number and each line is whole.
    std::set<unsigned long> sequences;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // Records begin with the logger's name, L; this passes over the header line.
        if (line.rfind("L|", 0) != 0)
            continue;
        size_t field = 0;
        // Three steps past a bar lead to the fourth field, the sequence number. In L|a|b|17| the
        // position becomes 6, and the text up to the next bar is 17.
        for (int bar = 0; bar < 3; ++bar)
            field = line.find('|', field) + 1;
        sequences.insert(std::stoul(line.substr(field, line.find('|', field) - field)));
    }
    EXPECT_EQ(sequences.size(), 2000u);
    // Numbering starts at 0, so 2000 different numbers ending at 1999 leave no gap.
    EXPECT_EQ(*sequences.rbegin(), 1999u);
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), 2000u);
}

TEST(CFileLogHandler, AFailedReopenLeavesTheHandlerClosed)
{
    CTempFolder folder("kerrin-log");
    const std::string logFolder = folder.File("logs");
    std::filesystem::create_directory(logFolder);
    CPropertyMap properties = Properties(100, true); // the header line alone passes it
    CFileLogHandler handler(ALL, logFolder + "/app.log", &properties);
    CLogger logger("L");
    logger.AddHandler(&handler);
    logger.Log(INFO, "f", 1, "past the limit");
    // With the folder gone, the file cannot be opened again when the next record makes the handler
    // cut it back.
    std::filesystem::remove_all(logFolder);

    try {
        logger.Log(INFO, "f", 1, "cut back fails");
        FAIL() << "no error";
    } catch (const CLogHandler::LogCreationError& error) {
        EXPECT_STREQ(error.what(), "Cannot create log: No such file or directory");
    }
    // The second attempt meets a handler without an open file and gets a publish error, not
    // another creation error.
    try {
        logger.Log(INFO, "f", 1, "lost");
        FAIL() << "no error";
    } catch (const CLogHandler::LogPublishError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot publish message: Log file " + logFolder + "/app.log is not open.");
    }
}
