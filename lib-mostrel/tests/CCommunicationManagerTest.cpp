/*
 * Checks the message bus: registration, delivery order, payload lifetime, questions and answers,
 * and failing modules. Recording modules write each callback into a shared journal, and a test
 * usually clears it after setup, sends a message and compares the whole journal, so an extra or
 * misplaced call fails the test as well. Hooks such as m_onData let a module act in the middle of
 * a delivery, which is how queuing, changes of registration and exceptions are provoked.
 */
#include "lib-mostrel/CCommunicationManager.h"

#include "core/CLogger.h"
#include "core/LogHandlerFactories.h"
#include "lib-mostrel/tests/FrameTestSupport.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

using ZEVO::Framework::CCommunicationManager;
using ZEVO::Framework::Testing::CCollectingLogHandler;
using ZEVO::Framework::Testing::CRecordingModule;
using Journal = std::vector<std::string>;

namespace {

// A bus with recording modules registered under the given names.
class Bus : public ::testing::Test
{
protected:
    CRecordingModule& Add(const char* name)
    {
        m_modules.push_back(std::make_unique<CRecordingModule>(name, m_journal));
        m_bus.RegisterModule(m_modules.back().get());
        return *m_modules.back();
    }

    // The journal from now on.
    void Forget() { m_journal.clear(); }

    // Destruction runs from the bottom up: the bus unregisters the remaining modules while they
    // and the journal they write to still exist. Moving the bus up would break that.
    Journal m_journal;
    std::vector<std::unique_ptr<CRecordingModule>> m_modules;
    CCommunicationManager m_bus;
};

// Counts its live copies, to show that the bus frees every payload it copied.
struct CountedPayload
{
    CountedPayload() { ++live; }
    // Declaring the copy constructor suppresses the implicit move constructor, so a move is
    // counted as a copy too. Assignment creates no object and leaves the count alone.
    CountedPayload(const CountedPayload&) { ++live; }
    CountedPayload& operator=(const CountedPayload&) = default;
    ~CountedPayload() { --live; }
    static int live;
};
int CountedPayload::live = 0;

} // namespace

TEST_F(Bus, SetsItsOwnPropertiesAndLogger)
{
    EXPECT_EQ(m_bus.GetProperty<CCommunicationManager*>("CommManager"), &m_bus);
    EXPECT_EQ(m_bus.GetProperty<ZEVO::Logging::CLogger*>("Logger"), m_bus.GetLogger());
    EXPECT_EQ(m_bus.GetLogger()->GetName(), "Framework Logger");
    EXPECT_EQ(ZEVO::Logging::GetLogHandlerFactories().count("Stream"), 1u);
    EXPECT_FALSE(m_bus.IsHandlingMessages());
}

TEST_F(Bus, RegistrationCopiesAPropertySnapshotAndCallsOnRegisterOnce)
{
    m_bus.SetProperty("ConfigurationPath", std::string("/tmp/cfg"));
    CRecordingModule& first = Add("First");
    m_bus.SetProperty("Kernel", 42);
    // Registering the same module again has no effect: OnRegister is not repeated, and the
    // snapshot is not renewed, so "Kernel", set after the first registration, stays unknown to it.
    m_bus.RegisterModule(&first);
    CRecordingModule& second = Add("Second");

    EXPECT_EQ(m_journal, (Journal{"First.OnRegister()", "Second.OnRegister()"}));
    EXPECT_EQ(first.GetProperty<std::string>("ConfigurationPath"), "/tmp/cfg");
    EXPECT_EQ(first.GetProperty<CCommunicationManager*>("CommManager"), &m_bus);
    EXPECT_FALSE(first.HasProperty("Kernel"));
    EXPECT_EQ(second.GetProperty<int>("Kernel"), 42);
}

TEST_F(Bus, CutsLongNamesAndIgnoresDuplicates)
{
    CRecordingModule& longName = Add("ABCDEFGHIJKLMNOPQRSxyzuv");
    // Both names share their first 19 characters, A to S, and so become the same name after the
    // cut. The second module is turned away without an error and without OnRegister.
    CRecordingModule& sameStart = Add("ABCDEFGHIJKLMNOPQRS-other");
    EXPECT_STREQ(longName.Name(), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_TRUE(m_bus.IsModuleRegistered("ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(m_journal, (Journal{"ABCDEFGHIJKLMNOPQRS.OnRegister()"}));

    // The old entry shows that the list is replaced and not appended to.
    std::vector<std::string> names{"stale"};
    m_bus.GetRegisteredModules(names);
    EXPECT_EQ(names, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRS"}));
    (void)sameStart;
}

TEST_F(Bus, UnregistersWhileStillRegisteredAndIgnoresUnknownNames)
{
    CRecordingModule& module = Add("Module");
    bool registeredDuringCall = false;
    // The hook runs inside OnUnRegister, where the module must still be found on the bus; it is
    // removed after the call returns.
    module.m_onUnRegister = [&] { registeredDuringCall = m_bus.IsModuleRegistered("Module"); };
    m_bus.UnRegisterModule("Unknown");
    m_bus.UnRegisterModule(&module);
    EXPECT_TRUE(registeredDuringCall);
    EXPECT_FALSE(m_bus.IsModuleRegistered("Module"));
    EXPECT_EQ(m_journal, (Journal{"Module.OnRegister()", "Module.OnUnRegister()"}));
}

TEST(CCommunicationManager, DestructionUnregistersRemainingModulesInNameOrder)
{
    Journal journal;
    // Declared outside the inner block so that the modules outlive the bus, whose destructor calls
    // them.
    CRecordingModule b("b", journal), a("a", journal), c("c", journal);
    {
        CCommunicationManager bus;
        bus.RegisterModule(&b);
        bus.RegisterModule(&a);
        bus.RegisterModule(&c);
        // A module that has left already must not be called a second time by the destructor.
        bus.UnRegisterModule("c");
        journal.clear();
    }
    EXPECT_EQ(journal, (Journal{"a.OnUnRegister()", "b.OnUnRegister()"}));
}

TEST(CCommunicationManager, SendingWithoutRegistrationFails)
{
    Journal journal;
    CRecordingModule loner("Loner", journal);
    try {
        loner.SendNullData("Hello");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Property CommManager is not available");
    }
    // A null bus makes every send a no-op.
    loner.SetProperty("CommManager", static_cast<CCommunicationManager*>(nullptr));
    EXPECT_NO_THROW(loner.SendNullData("Hello"));
    EXPECT_TRUE(journal.empty());
}

TEST_F(Bus, BroadcastGoesToOthersInByteWiseNameOrderThenOnDataSent)
{
    Add("alpha");
    CRecordingModule& sender = Add("Charlie");
    Add("Bravo");
    Forget();
    sender.SendData("Value", 7);
    // Upper-case letters come before lower-case ones in byte order, 'B' being 66 and 'a' 97, so
    // Bravo precedes alpha although alpha registered first. The sender is left out of its own
    // broadcast and hears OnDataSent at the end.
    EXPECT_EQ(m_journal, (Journal{"Bravo.OnData(Charlie,Value)", "alpha.OnData(Charlie,Value)",
                                  "Charlie.OnDataSent(Value)"}));
    EXPECT_EQ(boost::any_cast<int>(m_modules[0]->m_lastPayload), 7);
}

TEST_F(Bus, NamedReceiverUnknownReceiverAndSelfAddressedData)
{
    CRecordingModule& sender = Add("Sender");
    Add("One");
    Add("Two");
    Forget();

    sender.SendNullData("ToTwo", "Two");
    EXPECT_EQ(m_journal, (Journal{"Two.OnData(Sender,ToTwo)", "Sender.OnDataSent(ToTwo)"}));

    Forget();
    // With an unknown receiver the message vanishes: not even the sender's OnDataSent is called.
    sender.SendNullData("ToNobody", "Three");
    EXPECT_TRUE(m_journal.empty());

    Forget();
    // A module does not receive its own data even when it names itself, but the message counts as
    // sent.
    sender.SendNullData("ToMyself", "Sender");
    EXPECT_EQ(m_journal, (Journal{"Sender.OnDataSent(ToMyself)"}));
}

TEST_F(Bus, NullDataCarriesANullPointer)
{
    CRecordingModule& sender = Add("Sender");
    CRecordingModule& receiver = Add("Receiver");
    sender.SendNullData("StartOfParsingInputFiles");
    // any_cast throws when the stored type differs, so this checks the type void* as well as the
    // null value.
    EXPECT_EQ(boost::any_cast<void*>(receiver.m_lastPayload), nullptr);
}

TEST_F(Bus, MessagesSentDuringDeliveryWaitForTheCurrentOne)
{
    CRecordingModule& a = Add("A");
    Add("B");
    CRecordingModule& host = Add("Host");
    // A sends two messages while "First" is still on its way to B. They have to wait in a queue: B
    // and the sender's OnDataSent finish "First", then "Second" is delivered completely, then
    // "Third". Nested delivery would show B "Second" before "First".
    a.m_onData = [&](const char*, const char* dataName, boost::any*) {
        if (std::string(dataName) == "First") {
            EXPECT_TRUE(m_bus.IsHandlingMessages());
            a.SendNullData("Second");
            a.SendNullData("Third", "Host");
        }
    };
    Forget();
    host.SendNullData("First");
    EXPECT_EQ(m_journal, (Journal{"A.OnData(Host,First)", "B.OnData(Host,First)", "Host.OnDataSent(First)",
                                  "B.OnData(A,Second)", "Host.OnData(A,Second)", "A.OnDataSent(Second)",
                                  "Host.OnData(A,Third)", "A.OnDataSent(Third)"}));
    EXPECT_FALSE(m_bus.IsHandlingMessages());
}

TEST_F(Bus, PayloadIsACopyThatLivesOnlyDuringDelivery)
{
    CRecordingModule& sender = Add("Sender");
    CRecordingModule& receiver = Add("Receiver");
    int liveDuringDelivery = -1;
    receiver.m_onData = [&](const char*, const char*, boost::any*) { liveDuringDelivery = CountedPayload::live; };
    {
        CountedPayload value;
        sender.SendData("Counted", value);
    }
    // The caller's value, the sender's wrapper, the bus's copy and the receiver's own copy.
    EXPECT_EQ(liveDuringDelivery, 4);
    // The caller's value has left its scope and the bus has freed its copy; what remains is the
    // copy the receiver keeps in m_lastPayload.
    EXPECT_EQ(CountedPayload::live, 1);
    receiver.m_lastPayload = boost::any();
    EXPECT_EQ(CountedPayload::live, 0);
}

TEST_F(Bus, AskDataRepliesToTheAskerUnderTheAnsweringModulesName)
{
    CRecordingModule& asker = Add("Asker");
    Add("Mute");
    CRecordingModule& oracle = Add("Oracle");
    oracle.m_answer = std::string("42");
    Forget();
    asker.AskData("Answer");
    // Mute has no answer set, so nothing is sent on its behalf. Oracle's answer arrives as OnData
    // under its name, and Oracle gets no OnDataSent for it.
    EXPECT_EQ(m_journal, (Journal{"Mute.OnAskData(Answer)", "Oracle.OnAskData(Answer)",
                                  "Asker.OnData(Oracle,Answer)"}));
    EXPECT_EQ(boost::any_cast<std::string>(asker.m_lastPayload), "42");
}

TEST_F(Bus, AnswerForAnAskerThatLeftIsNotDelivered)
{
    CRecordingModule& asker = Add("Asker");
    CRecordingModule& oracle = Add("Oracle");
    oracle.m_answer = 1;
    // The asker leaves after the question was put and before the answer can be delivered. The bus
    // has to look it up again by then, and the answer is dropped.
    oracle.m_onAskData = [&](const char*) { m_bus.UnRegisterModule("Asker"); };
    Forget();
    asker.AskData("Answer");
    EXPECT_EQ(m_journal, (Journal{"Oracle.OnAskData(Answer)", "Asker.OnUnRegister()"}));
}

TEST_F(Bus, BroadcastFollowsRegistrationChangesMadeByHandlers)
{
    CRecordingModule& a = Add("A");
    Add("B");
    CRecordingModule& host = Add("Host");
    CRecordingModule late("Late", m_journal);
    // The receivers are not fixed when the broadcast starts: B leaves before its turn and gets
    // nothing, while Late, whose name sorts after A, is still reached.
    a.m_onData = [&](const char*, const char*, boost::any*) {
        m_bus.UnRegisterModule("B");
        m_bus.RegisterModule(&late);
    };
    Forget();
    host.SendNullData("Go");
    EXPECT_EQ(m_journal, (Journal{"A.OnData(Host,Go)", "B.OnUnRegister()", "Late.OnRegister()",
                                  "Late.OnData(Host,Go)", "Host.OnDataSent(Go)"}));
    // Late is destroyed before the fixture's bus, so it has to be unregistered here.
    m_bus.UnRegisterModule("Late");
}

TEST_F(Bus, ModuleThatThrowsIsLoggedAndDeliveryGoesOnToTheNextModule)
{
    CCollectingLogHandler log;
    m_bus.GetLogger()->AddHandler(&log);
    CRecordingModule& a = Add("A");
    CRecordingModule& b = Add("B");
    CRecordingModule& host = Add("Host");
    a.m_onData = [&](const char*, const char* dataName, boost::any*) {
        if (std::string(dataName) == "Boom") {
            // The message is queued before the exception; the failure of its sender must not
            // discard it.
            a.SendData("Queued", CountedPayload());
            throw std::runtime_error("handler failed");
        }
        // Not a std::exception, so the log can give no text of its own and says "Unknown error".
        if (std::string(dataName) == "Odd")
            throw 42;
    };
    // A fails on the question too, and B, next in name order, must still be asked and its answer
    // delivered.
    a.m_onAskData = [](const char*) { throw std::runtime_error("cannot answer"); };
    b.m_answer = std::string("from B");
    Forget();

    host.SendNullData("Boom");
    EXPECT_EQ(m_journal, (Journal{"A.OnData(Host,Boom)", "B.OnData(Host,Boom)", "Host.OnDataSent(Boom)",
                                  "B.OnData(A,Queued)", "Host.OnData(A,Queued)", "A.OnDataSent(Queued)"}));
    EXPECT_FALSE(m_bus.IsHandlingMessages());

    Forget();
    host.SendNullData("Odd");
    host.AskData("Answer");
    EXPECT_EQ(m_journal, (Journal{"A.OnData(Host,Odd)", "B.OnData(Host,Odd)", "Host.OnDataSent(Odd)",
                                  "A.OnAskData(Answer)", "B.OnAskData(Answer)", "Host.OnData(B,Answer)"}));
    EXPECT_EQ(log.m_messages, (Journal{"Module A failed on \"Boom\" from Host: handler failed",
                                       "Module A failed on \"Odd\" from Host: Unknown error",
                                       "Module A failed on \"Answer\" from Host: cannot answer"}));
    // The receivers' last payloads are the null ones of "Odd": every copy of "Queued" is gone.
    EXPECT_EQ(CountedPayload::live, 0);
    // The handler is a local, so the logger must let go of its pointer before the test ends.
    m_bus.GetLogger()->RemoveHandler(&log);
}

TEST_F(Bus, StateFailureReachesTheCallerAndLeavesTheBusUsable)
{
    CRecordingModule& a = Add("A");
    CRecordingModule& host = Add("Host");
    a.m_state = "a";
    std::stringstream stream;
    host.SendSaveState(&stream);
    // The caller of a state load puts everything back when a module refuses its record.
    a.m_onLoadState = [] { throw std::runtime_error("refused"); };
    long length = static_cast<long>(stream.str().size());
    // Unlike a failure in OnData, which is logged and passed over, one in OnLoadState comes back
    // out of the send call. The bus must leave its handling state on the way, or the message below
    // would stay in the queue.
    EXPECT_THROW(host.SendLoadState(&stream, &length), std::runtime_error);
    EXPECT_FALSE(m_bus.IsHandlingMessages());
    Forget();
    host.SendNullData("After");
    EXPECT_EQ(m_journal, (Journal{"A.OnData(Host,After)", "Host.OnDataSent(After)"}));
}
