/*
 * Checks that registering a manager type with the kernel sets the plugin logger and makes the
 * format reachable through the kernel's input file manager, and that plugin records are dropped
 * while no logger is set. Both tests share the kernel instance and the plugin logger, which
 * outlive a single test. Each therefore sets the logger to null before the step it checks.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "ecgmodel/CECGDocument.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

using namespace ZEVO::InputPlugins;

namespace {

// Never reset, so constructing the manager anywhere else before the check would break the expected
// count of 1.
int g_managersMade = 0;

class CFrameTestManager final : public ZEVO::CECGManager
{
public:
    CFrameTestManager() { ++g_managersMade; }
    // Compares the name alone, so no such file has to exist.
    bool CanOpenFile(const std::string& path) override { return path == "frame-test.fmt"; }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocument(const std::string&, ZEVO::ProgressFunction) override
    {
        return nullptr;
    }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocumentStub(const std::string&, int) override { return nullptr; }
    const char* GetFileExtension() override { return "fmt"; }
    const char* GetFormatName() override { return "FrameTest"; }
};

} // namespace

TEST(PluginFrame, RegistrationTakesTheLoggerAndHandsTheManagerOver)
{
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    // Cleared first, so that the logger found afterwards must come from the registration.
    SetPluginLogger(nullptr);
    ASSERT_TRUE(RegisterInputPlugin<CFrameTestManager>(*kernel, "CFrameTestManager Registration", ".\\FrameTest",
                                                       ELoggerTaken::FirstStep));
    EXPECT_EQ(GetPluginLogger(), kernel->GetLogger());
    EXPECT_EQ(g_managersMade, 1);
    std::list<std::string> formats;
    kernel->GetInputFileManager()->GetFormatNames(formats);
    EXPECT_NE(std::find(formats.begin(), formats.end(), "FrameTest"), formats.end());
    EXPECT_TRUE(kernel->GetInputFileManager()->CanOpenFile("frame-test.fmt"));
}

namespace {

class CCountingHandler final : public ZEVO::Logging::CLogHandler
{
public:
    CCountingHandler() : CLogHandler(0) {}
    void Publish(ZEVO::Logging::CLogRecord& record) override { messages.push_back(record.m_message); }
    std::vector<std::string> messages;
};

} // namespace

// Before registration a plugin has no logger: its records go nowhere, not to the kernel's logger,
// and logging costs the reader nothing. Once the logger is set the same call arrives.
TEST(PluginFrame, PluginLogWithoutLoggerDoesNothing)
{
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    CCountingHandler handler;
    // Listens on the kernel's logger, where a record sent without a plugin logger would show up if
    // it leaked.
    kernel->GetLogger()->AddHandler(&handler);
    SetPluginLogger(nullptr);
    EXPECT_NO_THROW(PluginLog(6, ".\\FrameTest", __LINE__, "dropped"));
    EXPECT_TRUE(handler.messages.empty());
    SetPluginLogger(kernel->GetLogger());
    PluginLog(6, ".\\FrameTest", __LINE__, "kept");
    SetPluginLogger(nullptr);
    // The handler is a local object and must be detached before it goes out of scope, or the
    // kernel's logger would keep a dangling pointer. An ASSERT above this line could return early
    // and skip it.
    kernel->GetLogger()->RemoveHandler(&handler);
    EXPECT_EQ(handler.messages, std::vector<std::string>{"kept"});
}
