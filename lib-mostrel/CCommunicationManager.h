#pragma once

#include "core/CPropertyMap.h"
#include "core/CLogger.h"
#include "lib-mostrel/CMessage.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace ZEVO::Framework {

class CModule;

// The message bus. Modules register under their names and exchange data, ask-data, save-state
// and load-state messages through it. A message sent while another is being delivered waits in
// a FIFO queue and goes out after the current one. A broadcast reaches the registered modules
// in ascending byte-wise order of their names, never the sender.
//
// The property map is what every module receives at registration: "CommManager" (this bus),
// "Logger" (its logger) and whatever the host sets before registering modules ("Kernel",
// "DocumentPool", "ConfigurationPath").
//
// The bus does not own modules. It runs on the user-interface thread only and takes no lock.
class CCommunicationManager : public ZEVO::Core::CPropertyMap
{
    friend class CModule;

public:
    CCommunicationManager();
    // A copy would carry "CommManager" pointing at the original and would unregister the
    // original's modules a second time when destroyed.
    CCommunicationManager(const CCommunicationManager&) = delete;
    CCommunicationManager& operator=(const CCommunicationManager&) = delete;
    // Calls OnUnRegister of every module still registered, in name order.
    virtual ~CCommunicationManager();

    // A name already registered (by whatever module) is ignored. Otherwise the module gets a
    // copy of the bus's properties and then its OnRegister.
    void RegisterModule(CModule* module);
    // OnUnRegister runs while the module is still registered; an unknown name is ignored.
    void UnRegisterModule(const char* name);
    // Only the module itself: another one registered under its name stays.
    void UnRegisterModule(CModule* module);
    bool IsModuleRegistered(const char* name) const;
    // Empties names, then appends every registered name in name order.
    void GetRegisteredModules(std::vector<std::string>& names) const;

    // Creates the CDllModule that the module library exports and registers it. A library that
    // is missing or fails in any way is skipped silently; IsModuleRegistered tells the outcome.
    void LoadDllModule(const char* libraryName);

    // True while queued messages are being delivered.
    bool IsHandlingMessages() const { return m_bHandlingMessages; }

    ZEVO::Logging::CLogger* GetLogger() { return &m_logger; }

protected:
    // Queues one message and delivers the queue, unless a delivery is already under way further
    // up the call stack: then the message waits and the call returns at once. A module whose
    // data or ask-data handler (or OnDataSent) throws is logged at SEVERE and delivery goes on
    // to the next module. A save-state or load-state failure reaches the caller, who puts the
    // state back; the messages still queued are then dropped.
    void Communicate(std::string sender, MODULES_MESSAGE type, void* first, void* second,
                     std::string receiver);

private:
    void HandleMessages();
    void Deliver(const CMessage& message);
    void DeliverTo(const std::string& name, CModule& module, const CMessage& message);
    // DeliverTo, and for data and ask-data messages the module's failure logged.
    void DeliverGuarded(const std::string& name, CModule& module, const CMessage& message);
    void LogModuleFailure(const std::string& name, const CMessage& message, const std::string& error);
    void LogQuietly(int level, const std::string& text) noexcept;
    void SaveStateOf(const std::string& name, CModule& module, std::ostream& stream);
    void LoadStateOf(const std::string& name, CModule& module, std::istream& stream, long length);
    void DropQueue();

    bool m_bHandlingMessages = false;
    std::map<std::string, CModule*> m_modules;
    std::deque<CMessage> m_queue;
    ZEVO::Logging::CLogger m_logger;
};

} // namespace ZEVO::Framework
