/*
 * Checks how the bus saves module states to a stream and loads them back. The fixture registers
 * three modules and a host that sends the messages; the modules write their calls into one shared
 * journal, which the tests compare as a whole to prove both the calls and their order. Expected
 * areas are built by hand with Record, so the byte layout is tested independently of the bus's own
 * writer.
 */
#include "lib-mostrel/CCommunicationManager.h"

#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

using ZEVO::Framework::CCommunicationManager;
using ZEVO::Framework::Testing::CRecordingModule;
using Journal = std::vector<std::string>;

namespace {

// One module state record: 20-byte zero-padded name, 32-bit little-endian length, body.
std::string Record(const std::string& name, const std::string& body, std::int32_t length)
{
    // The length is a separate parameter so that a test can write a header that contradicts its
    // body. Padding fills the name field: "Beta" is followed by 16 zero bytes, and header and
    // length together take 24 bytes.
    std::string record = name;
    record.resize(20, '\0');
    // Unsigned bits keep the sign out of the shifts: -24 becomes 0xFFFFFFE8 and is written as E8
    // FF FF FF.
    const auto bits = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        record += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return record + body;
}

std::string Record(const std::string& name, const std::string& body)
{
    return Record(name, body, static_cast<std::int32_t>(body.size()));
}

// A host that sends the state messages, and three modules with state.
class State : public ::testing::Test
{
protected:
    State()
    {
        // Registered out of name order on purpose, so that a journal in name order cannot come
        // from the order of registration.
        for (const char* name : {"Gamma", "Alpha", "Beta", "Host"}) {
            m_modules.push_back(std::make_unique<CRecordingModule>(name, m_journal));
            m_bus.RegisterModule(m_modules.back().get());
        }
        Module("Alpha").m_state = "alpha state";
        // The explicit size keeps the zero byte inside the state; built from the literal alone,
        // the string would end after the first "g".
        Module("Gamma").m_state = std::string("g\0g", 3);
        m_journal.clear();
    }

    CRecordingModule& Module(const std::string& name)
    {
        for (auto& module : m_modules)
            if (module->Name() == name)
                return *module;
        throw std::logic_error(name);
    }

    // Sends the load-state message over the area that follows a prefix of three bytes.
    void Load(const std::string& area, std::istringstream& stream)
    {
        stream.str("pre" + area + "post");
        stream.seekg(3);
        long length = static_cast<long>(area.size());
        Module("Host").SendLoadState(&stream, &length);
    }

    // Members are destroyed in reverse order: the bus goes first and unregisters its modules,
    // which must still exist then and write to the journal. Keep the journal first and the bus
    // last.
    Journal m_journal;
    std::vector<std::unique_ptr<CRecordingModule>> m_modules;
    CCommunicationManager m_bus;
};

} // namespace

TEST_F(State, SaveWritesOneRecordPerOtherModuleInNameOrder)
{
    std::stringstream stream;
    stream << "head";
    // The text before and after shows that records start at the current position and that writing
    // can go on right behind them. Host, the sender, gets no record.
    Module("Host").SendSaveState(&stream);
    stream << "tail";

    const std::string expected = "head" + Record("Alpha", "alpha state") + Record("Beta", "") +
                                 Record("Gamma", std::string("g\0g", 3)) + "tail";
    EXPECT_EQ(stream.str(), expected);
    EXPECT_EQ(m_journal, (Journal{"Alpha.OnSaveState()", "Beta.OnSaveState()", "Gamma.OnSaveState()"}));
}

TEST_F(State, SaveIntoAFailedStreamIsAnError)
{
    std::stringstream stream;
    stream.setstate(std::ios::badbit);
    try {
        Module("Host").SendSaveState(&stream);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Alpha is first in name order, so the error names it.
        EXPECT_STREQ(e.what(), "Cannot write the state of module Alpha");
    }
    EXPECT_FALSE(m_bus.IsHandlingMessages());
}

TEST_F(State, SaveOfALongNameStoresItsFirstNineteenCharacters)
{
    CRecordingModule module("ABCDEFGHIJKLMNOPQRSTUVWXY", m_journal);
    module.m_state = "x";
    m_bus.RegisterModule(&module);
    std::stringstream stream;
    // The module is addressed by the 19 characters it is registered under; with one zero byte they
    // fill the 20-byte name field.
    Module("Host").SendSaveState(&stream, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(stream.str(), Record("ABCDEFGHIJKLMNOPQRS", "x"));
    // The module is a local that dies before the bus, so it has to leave the bus here.
    m_bus.UnRegisterModule(&module);
}

TEST_F(State, LoadOfASavedAreaGivesEveryModuleItsOwnRecord)
{
    std::stringstream saved;
    Module("Host").SendSaveState(&saved);
    m_journal.clear();

    std::istringstream stream;
    Load(saved.str(), stream);
    EXPECT_EQ(Module("Alpha").m_loaded, "alpha state");
    EXPECT_EQ(Module("Gamma").m_loaded, std::string("g\0g", 3));
    // Beta's empty record still brings a call, with length 0.
    EXPECT_EQ(m_journal, (Journal{"Alpha.OnLoadState(11)", "Beta.OnLoadState(0)", "Gamma.OnLoadState(3)"}));
    // The load puts the stream back to the start of the area, behind the three-byte prefix.
    EXPECT_EQ(stream.tellg(), 3);
}

TEST_F(State, LoadFindsRecordsInAnyOrderAndSkipsUnknownOnes)
{
    const std::string area = Record("Gamma", "ggg") + Record("Stranger", "who?") + Record("Alpha", "aa");
    std::istringstream stream;
    Load(area, stream);
    // Calls follow the names although Gamma's record comes first in the area. Beta has no record
    // and is not called.
    EXPECT_EQ(m_journal, (Journal{"Alpha.OnLoadState(2)", "Gamma.OnLoadState(3)"}));
    EXPECT_EQ(Module("Alpha").m_loaded, "aa");
    EXPECT_EQ(Module("Gamma").m_loaded, "ggg");
    EXPECT_EQ(stream.tellg(), 3);
}

TEST_F(State, BrokenRecordLengthsStopTheLoadWithAnError)
{
    struct Case
    {
        const char* what;
        std::string area;
        long length;
        const char* error;
    };
    const std::string good = Record("Alpha", "aa");
    // A length of -1 stands for the real size of the area. The good record takes 24 + 2 = 26
    // bytes, which is why the last two errors speak of byte 26. A length of -24 would cancel the
    // 24-byte header and lead back to the same record.
    const std::vector<Case> cases = {
        {"negative length", good + Record("Beta", "", -24), -1,
         "Broken module state area: record of module 'Beta' has an invalid length -24"},
        {"length past the area", good + Record("Beta", "bb", 3), -1,
         "Broken module state area: record of module 'Beta' has an invalid length 3"},
        {"huge length", Record("Beta", "", 0x7FFFFFFF) + good, -1,
         "Broken module state area: record of module 'Beta' has an invalid length 2147483647"},
        {"cut header", good + Record("Beta", "").substr(0, 10), -1,
         "Broken module state area: incomplete record header at byte 26"},
        {"area longer than the stream", good, 200,
         "Broken module state area: the area ends before its record at byte 26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_journal.clear();
        std::istringstream stream(c.area);
        long length = c.length < 0 ? static_cast<long>(c.area.size()) : c.length;
        try {
            Module("Host").SendLoadState(&stream, &length);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // Nobody loaded anything from the broken area, and the bus goes on working.
        EXPECT_TRUE(m_journal.empty());
        // A load that throws must also end the bus's handling state; the message sent next proves
        // that delivery still works.
        EXPECT_FALSE(m_bus.IsHandlingMessages());
        Module("Host").SendNullData("Next", "Alpha");
        EXPECT_EQ(m_journal, (Journal{"Alpha.OnData(Host,Next)", "Host.OnDataSent(Next)"}));
    }
}

TEST_F(State, AnAreaLengthBeyondAnyStreamIsRefused)
{
    std::istringstream stream("pre" + Record("Alpha", "aa"));
    stream.seekg(3);
    // Adding this length to the start position 3 would overflow a long. The byte in the error
    // counts from the start of the area: 26, not 29.
    long length = std::numeric_limits<long>::max();
    try {
        Module("Host").SendLoadState(&stream, &length);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Broken module state area: the area ends before its record at byte 26");
    }
    EXPECT_TRUE(m_journal.empty());
    EXPECT_FALSE(m_bus.IsHandlingMessages());
}

TEST_F(State, EmptyAreaLoadsNothing)
{
    std::istringstream stream;
    // The stream still holds "post" behind the empty area; it must not be taken for a record.
    Load("", stream);
    EXPECT_TRUE(m_journal.empty());
}
