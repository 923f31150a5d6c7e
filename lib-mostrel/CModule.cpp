/*
 * Gives bus modules their sending side. Each protected sender looks up the bus in the module's own
 * property map and hands Communicate the module's name, a message type and two untyped pointers.
 * Registration must therefore come before the first send.
 */
#include "lib-mostrel/CModule.h"

#include "lib-mostrel/CCommunicationManager.h"

namespace ZEVO::Framework {

namespace {

// GetProperty throws when the property is absent; the callers' null test covers a property that is
// present but null, and then nothing is sent.
CCommunicationManager* BusOf(CModule& module)
{
    return module.GetProperty<CCommunicationManager*>("CommManager");
}

} // namespace

CModule::CModule(const char* name)
    : m_name(name != nullptr ? name : "")
{
    // A 25-character name keeps its first 19 characters, so two long names that differ only after
    // that become equal.
    if (m_name.size() > MaxNameLength)
        m_name.resize(MaxNameLength);
}

CModule::~CModule() = default;

void CModule::BuildConf()
{
}

void CModule::SendNullData(const char* dataName, std::string receiver)
{
    // The any is not empty: it holds a void* that is null, which GetData recognises and answers by
    // leaving its output untouched.
    boost::any payload(static_cast<void*>(nullptr));
    SendPayload(dataName, payload, std::move(receiver));
}

void CModule::SendPayload(const char* dataName, boost::any& payload, std::string receiver)
{
    if (CCommunicationManager* bus = BusOf(*this))
        bus->Communicate(m_name, MODULES_MESSAGE_DATA, const_cast<char*>(dataName), &payload,
                         std::move(receiver));
}

void CModule::AskData(const char* dataName, std::string receiver)
{
    if (CCommunicationManager* bus = BusOf(*this))
        bus->Communicate(m_name, MODULES_MESSAGE_ASK_DATA, const_cast<char*>(dataName), nullptr,
                         std::move(receiver));
}

void CModule::SendSaveState(std::ostream* stream, std::string receiver)
{
    if (CCommunicationManager* bus = BusOf(*this))
        bus->Communicate(m_name, MODULES_MESSAGE_SAVE_STATE, stream, nullptr, std::move(receiver));
}

void CModule::SendLoadState(std::istream* stream, long* length, std::string receiver)
{
    if (CCommunicationManager* bus = BusOf(*this))
        bus->Communicate(m_name, MODULES_MESSAGE_LOAD_STATE, stream, length, std::move(receiver));
}

} // namespace ZEVO::Framework
