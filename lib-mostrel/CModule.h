#pragma once

#include "core/CPropertyMap.h"

#include <boost/any.hpp>

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace ZEVO::Framework {

// A named participant of the message bus (CCommunicationManager). Modules never call each other:
// they send messages through the bus and receive them through the handlers below. The property
// map is the snapshot of the bus's properties taken when the module was registered.
class CModule : public ZEVO::Core::CPropertyMap
{
public:
    // Longest module name; longer names are cut, so a name always fits, with its terminating
    // zero, into the 20-byte name field of a state record.
    static constexpr std::size_t MaxNameLength = 19;

    explicit CModule(const char* name);
    CModule(const CModule&) = default;
    CModule& operator=(const CModule&) = default;
    virtual ~CModule();

    // Hook for a module that builds its configuration; does nothing by default.
    virtual void BuildConf();

    virtual void OnRegister() = 0;
    virtual void OnUnRegister() = 0;
    // payload lives only during the delivery; copy out what is kept (GetData).
    virtual void OnData(const char* sender, const char* dataName, boost::any* payload) = 0;
    // Leave answer empty to give no answer.
    virtual void OnAskData(const char* dataName, boost::any& answer) = 0;
    virtual void OnDataSent(const char* dataName) = 0;
    virtual void OnSaveState(std::ostream* stream) = 0;
    // The stream stands at the module's record body, which is length bytes long.
    virtual void OnLoadState(std::istream* stream, long length) = 0;

    const char* Name() const { return m_name.c_str(); }

    // Copies a received payload into out. A null payload (none, an empty one or the null
    // pointer SendNullData sends) leaves out untouched; a payload of another type throws
    // "Cannot cast data to requested type: " and the cast error.
    template <class T>
    static void GetData(boost::any* payload, T& out)
    {
        if (payload == nullptr || payload->empty())
            return;
        if (const auto* pointer = boost::any_cast<void*>(payload); pointer != nullptr && *pointer == nullptr)
            return;
        try {
            out = boost::any_cast<const T&>(*payload);
        } catch (const boost::bad_any_cast& e) {
            throw std::runtime_error(std::string("Cannot cast data to requested type: ") + e.what());
        }
    }

protected:
    // Every sender needs the "CommManager" property that registration gave the module: an
    // unregistered module gets "Property CommManager is not available". An empty receiver
    // means every registered module but this one.
    void SendNullData(const char* dataName, std::string receiver = std::string());
    void AskData(const char* dataName, std::string receiver = std::string());
    void SendSaveState(std::ostream* stream, std::string receiver = std::string());
    // length: number of bytes, from the stream's current position, that hold state records.
    void SendLoadState(std::istream* stream, long* length, std::string receiver = std::string());

    // The bus copies the payload, so value may die when the call returns.
    template <class T>
    void SendData(const char* dataName, const T& value, std::string receiver = std::string())
    {
        boost::any payload(value);
        SendPayload(dataName, payload, std::move(receiver));
    }

private:
    void SendPayload(const char* dataName, boost::any& payload, std::string receiver);

    std::string m_name;
};

} // namespace ZEVO::Framework
