#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "ecgmodel/CECGDocument.h"

#include <gtest/gtest.h>

#include <list>

using namespace ZEVO::InputPlugins;

namespace {

int g_managersMade = 0;

class CFrameTestManager final : public ZEVO::CECGManager
{
public:
    CFrameTestManager() { ++g_managersMade; }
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

TEST(PluginFrame, PluginLogWithoutLoggerDoesNothing)
{
    SetPluginLogger(nullptr);
    PluginLog(6, ".\\FrameTest", __LINE__, "dropped");
    SUCCEED();
}
