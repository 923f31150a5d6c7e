/*
 * Loads module libraries from TEST_MODULE_DIR into a real bus and checks which modules end up
 * registered. The fixture registers a recording host first; its journal shows what the bus
 * delivered, and its AskData reaches into a loaded module. A good module has to be fetched over
 * the bus and freed by the fixture at the end.
 */
#include "lib-mostrel/CCommunicationManager.h"

#include "lib-mostrel/CDllModule.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <string>

using ZEVO::Framework::CCommunicationManager;
using ZEVO::Framework::Testing::CRecordingModule;

namespace {

std::string LoadableModuleFile(const char* name)
{
    return std::string(TEST_MODULE_DIR) + "/" + name;
}

class ModuleLoading : public ::testing::Test
{
protected:
    ModuleLoading() { m_bus.RegisterModule(&m_host); }

    // The framework never deletes a loaded module; here its owner is the test.
    ~ModuleLoading() override
    {
        // Without a loaded module there is nothing to free and nobody to answer "Self".
        if (!m_bus.IsModuleRegistered("GoodModule"))
            return;
        m_host.AskData("Self", "GoodModule");
        // any_cast wants the exact stored type, which is why GoodModule answers with a CModule
        // pointer and not one to its own class.
        auto* module = boost::any_cast<ZEVO::Framework::CModule*>(m_host.m_lastPayload);
        m_bus.UnRegisterModule(module);
        delete module;
    }

    std::vector<std::string> Registered()
    {
        std::vector<std::string> names;
        m_bus.GetRegisteredModules(names);
        return names;
    }

    // Members are destroyed in reverse order: the bus goes first, then the host, then the journal
    // to which the host holds a reference.
    std::vector<std::string> m_journal;
    CRecordingModule m_host{"Host", m_journal};
    CCommunicationManager m_bus;
};

} // namespace

TEST_F(ModuleLoading, RegistersTheModuleOfAGoodLibrary)
{
    m_bus.LoadDllModule(LoadableModuleFile("GoodModule.so").c_str());
    ASSERT_EQ(Registered(), (std::vector<std::string>{"GoodModule", "Host"}));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Host.OnRegister()", "Host.OnData(GoodModule,GoodModuleRegistered)"}));

    m_journal.clear();
    m_host.AskData("Anything", "GoodModule");
    EXPECT_EQ(boost::any_cast<std::string>(m_host.m_lastPayload), "good");
}

TEST_F(ModuleLoading, SkipsBrokenOrMissingLibrariesSilently)
{
    // In turn: no GetExportedClass, a constructor that throws, an OnRegister that fails, and no
    // file at all.
    for (const char* file : {"MissingExportModule.so", "ThrowingModule.so", "RefusingModule.so", "NoSuchModule.so"}) {
        SCOPED_TRACE(file);
        EXPECT_NO_THROW(m_bus.LoadDllModule(LoadableModuleFile(file).c_str()));
        EXPECT_EQ(Registered(), (std::vector<std::string>{"Host"}));
        // A failure during registration must not leave the bus marked as still handling a message.
        EXPECT_FALSE(m_bus.IsHandlingMessages());
    }
    EXPECT_NO_THROW(m_bus.LoadDllModule(nullptr));
    EXPECT_EQ(Registered(), (std::vector<std::string>{"Host"}));
}

TEST_F(ModuleLoading, SecondLoadOfTheSameModuleNameIsIgnored)
{
    m_bus.LoadDllModule(LoadableModuleFile("GoodModule.so").c_str());
    m_journal.clear();
    m_bus.LoadDllModule(LoadableModuleFile("GoodModule.so").c_str());
    EXPECT_EQ(Registered(), (std::vector<std::string>{"GoodModule", "Host"}));
    // The journal was cleared after the first load, so an empty one shows that the second load
    // sent the host nothing.
    EXPECT_TRUE(m_journal.empty());
}
