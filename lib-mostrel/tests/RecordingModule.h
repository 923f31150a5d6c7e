/*
 * Gives tests a bus module that records its calls and can be scripted. A handler notes the call
 * first and only then stores data, answers or runs the test's callback, so whatever a callback
 * sets off appears in the journal after the call that caused it. The test sets the public fields
 * before the bus calls and reads the results from them afterwards.
 */
#pragma once

#include "lib-mostrel/CModule.h"

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ZEVO::Framework::Testing {

// A module that writes every call it receives into a journal shared by all modules of a test,
// as "<module>.<handler>(<arguments>)", and can be told what to do inside each handler.
class CRecordingModule : public CModule
{
public:
    // The journal is held by reference, so it must outlive the module.
    CRecordingModule(const char* name, std::vector<std::string>& journal)
        : CModule(name), m_journal(journal)
    {
    }

    void OnRegister() override { Note("OnRegister()"); }
    void OnUnRegister() override
    {
        Note("OnUnRegister()");
        if (m_onUnRegister)
            m_onUnRegister();
    }
    void OnData(const char* sender, const char* dataName, boost::any* payload) override
    {
        Note(std::string("OnData(") + sender + "," + dataName + ")");
        // The payload is copied, so a test can read it after the call has returned. A null payload
        // becomes an empty any, which also wipes the value of an earlier call.
        m_lastPayload = payload != nullptr ? *payload : boost::any();
        if (m_onData)
            m_onData(sender, dataName, payload);
    }
    void OnAskData(const char* dataName, boost::any& answer) override
    {
        Note(std::string("OnAskData(") + dataName + ")");
        // While m_answer is empty the caller's answer stays untouched, as with a module that does
        // not know the data.
        if (!m_answer.empty())
            answer = m_answer;
        if (m_onAskData)
            m_onAskData(dataName);
    }
    void OnDataSent(const char* dataName) override { Note(std::string("OnDataSent(") + dataName + ")"); }
    void OnSaveState(std::ostream* stream) override
    {
        Note("OnSaveState()");
        *stream << m_state;
    }
    void OnLoadState(std::istream* stream, long length) override
    {
        Note("OnLoadState(" + std::to_string(length) + ")");
        if (m_onLoadState)
            m_onLoadState();
        // read fills an existing buffer, so the string is sized first. With length 5 and only
        // three bytes in the stream, the last two stay zero. The length must not be negative,
        // since the cast would turn it into a huge size.
        m_loaded.assign(static_cast<std::size_t>(length), '\0');
        stream->read(m_loaded.data(), length);
    }

    // The protected senders, opened for the tests.
    using CModule::AskData;
    using CModule::SendData;
    using CModule::SendLoadState;
    using CModule::SendNullData;
    using CModule::SendSaveState;

    std::function<void(const char*, const char*, boost::any*)> m_onData;
    std::function<void(const char*)> m_onAskData;
    std::function<void()> m_onUnRegister;
    std::function<void()> m_onLoadState;
    boost::any m_answer;
    boost::any m_lastPayload;
    std::string m_state;
    std::string m_loaded;

private:
    void Note(const std::string& call) { m_journal.push_back(std::string(Name()) + "." + call); }

    std::vector<std::string>& m_journal;
};

} // namespace ZEVO::Framework::Testing
