/*
 * Carries messages between modules that are registered under unique names. Communicate turns each
 * call into a queued message and HandleMessages drains the queue; a call made from inside a
 * handler only queues, and the outermost call delivers it later. Deliver picks the receivers,
 * DeliverGuarded decides whether a failure is logged or passed on, and DeliverTo calls the module.
 * Module state travels as consecutive records in a stream that the caller supplies. The registry,
 * the queue and the delivering flag are shared without locks, so calls belong on one thread.
 */
#include "lib-mostrel/CCommunicationManager.h"

#include "lib-mostrel/CDllModule.h"
#include "lib-mostrel/CModule.h"

#include "core/ExternalObject.h"
#include "core/LogHandlerFactories.h"
#include "lib-mostrel/CWndLogHandler.h"
#include "core/LogLevel.h"

#include <boost/any.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace ZEVO::Framework {

namespace {

// Module state record: 20-byte zero-padded name, signed 32-bit little-endian body length, body.
constexpr std::streamoff RecordNameSize = 20;
// The 20 name bytes plus 4 length bytes; a record with a 10-byte body therefore takes 34 bytes.
constexpr std::streamoff RecordHeaderSize = 24;
using RecordHeader = std::array<char, RecordHeaderSize>;

// The length is written byte by byte, lowest first, so the format does not depend on the host's
// byte order: 300 becomes 2C 01 00 00.
RecordHeader MakeRecordHeader(const std::string& name, std::int32_t length)
{
    RecordHeader header{};
    // copy adds no terminator. At most 19 bytes are taken, so the last byte of the name field
    // keeps the zero from the initialisation.
    name.copy(header.data(), std::min<std::size_t>(name.size(), RecordNameSize - 1));
    const auto bits = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        header[RecordNameSize + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return header;
}

// Stops at the first zero or after 20 bytes, so a name field without any zero is still read within
// its bounds.
std::string RecordName(const RecordHeader& header)
{
    std::size_t size = 0;
    while (size < RecordNameSize && header[size] != '\0')
        ++size;
    return std::string(header.data(), size);
}

std::int32_t RecordLength(const RecordHeader& header)
{
    std::uint32_t bits = 0;
    // Each byte goes through unsigned char first; where char is signed, 0xFF would otherwise widen
    // to 0xFFFFFFFF and overwrite the higher bytes. A set top bit yields a negative length, which
    // ReadHeader rejects.
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[RecordNameSize + i]))
                << (8 * i);
    return static_cast<std::int32_t>(bits);
}

[[noreturn]] void ThrowBrokenArea(const std::string& what)
{
    throw std::runtime_error("Broken module state area: " + what);
}

// Frees the copies that the bus made for a message, whatever way its delivery ends.
class CMessageDataGuard
{
public:
    explicit CMessageDataGuard(CMessage& message) : m_message(message) {}
    // Two guards on one message would free the same copies twice.
    CMessageDataGuard(const CMessageDataGuard&) = delete;
    CMessageDataGuard& operator=(const CMessageDataGuard&) = delete;
    ~CMessageDataGuard() { Free(m_message); }

    static void Free(CMessage& message)
    {
        if (!message.m_bOwnsData)
            return;
        // The pointers are untyped, so the casts must name exactly the types that Communicate
        // allocated: a std::string for the name and, for data messages only, a boost::any.
        delete static_cast<std::string*>(message.m_pFirst);
        if (message.m_type == MODULES_MESSAGE_DATA)
            delete static_cast<boost::any*>(message.m_pSecond);
        message.clear();
    }

private:
    CMessage& m_message;
};

// Walks one record area [start, start + length) of an input stream. Every record must lie
// wholly inside the area; anything else is a broken area, never a reason to read past it.
class CRecordArea
{
public:
    // A negative length is treated as 0 and gives an empty area.
    CRecordArea(std::istream& stream, std::streamoff start, long length)
        : m_stream(stream)
        , m_start(start)
        // start is never negative; a length past what any stream can hold ends at the limit.
        , m_end(start + std::clamp<std::streamoff>(length, 0, std::numeric_limits<std::streamoff>::max() - start))
    {
    }

    // Reads the header at position; returns the body length.
    std::int32_t ReadHeader(std::streamoff position, std::string& name)
    {
        // The remaining room is found by subtraction, which cannot overflow. In a 30-byte area, a
        // header at byte 10 has only 20 bytes left and is refused.
        if (m_end - position < RecordHeaderSize)
            ThrowBrokenArea("incomplete record header at byte " + std::to_string(position - m_start));
        RecordHeader header{};
        // A module or an earlier read may have left the stream in a failed state, in which seekg
        // would do nothing.
        m_stream.clear();
        m_stream.seekg(position);
        m_stream.read(header.data(), RecordHeaderSize);
        // The area's length is only what the caller stated; the stream itself may be shorter.
        if (m_stream.gcount() != RecordHeaderSize)
            ThrowBrokenArea("the area ends before its record at byte " +
                            std::to_string(position - m_start));
        name = RecordName(header);
        const std::int32_t length = RecordLength(header);
        // The body must fit behind its header: in a 60-byte area with the header at byte 24, at
        // most 60 - 24 - 24 = 12 bytes are accepted.
        if (length < 0 || length > m_end - position - RecordHeaderSize)
            ThrowBrokenArea("record of module '" + name + "' has an invalid length " +
                            std::to_string(length));
        return length;
    }

    // Every record well formed, the last one ending exactly at the area's end.
    void Validate()
    {
        std::string name;
        // Each step moves on by at least the header size, so empty bodies cannot stall the loop,
        // and ReadHeader keeps each step inside the area. Bodies of 10 and 0 bytes in a 58-byte
        // area give the positions 0, 34 and 58.
        for (std::streamoff position = m_start; position < m_end;)
            position += RecordHeaderSize + ReadHeader(position, name);
        // LoadStateOf takes the current position as the start of the area, so the stream has to be
        // put back there.
        m_stream.clear();
        m_stream.seekg(m_start);
    }

    // Leaves the stream at the body of the record named wanted and returns true, with the
    // body's length; false when the area holds no such record.
    bool FindRecord(const std::string& wanted, std::int32_t& length)
    {
        std::string name;
        for (std::streamoff position = m_start; position < m_end;) {
            length = ReadHeader(position, name);
            // ReadHeader has just consumed the header, so the stream already stands at the body.
            // With duplicate names the first record wins.
            if (name == wanted)
                return true;
            position += RecordHeaderSize + length;
        }
        // length may now hold the size of some other record and means nothing to the caller.
        return false;
    }

private:
    std::istream& m_stream;
    std::streamoff m_start;
    std::streamoff m_end;
};

std::streamoff StartOfArea(std::istream& stream)
{
    // tellg reports a failed stream as -1.
    const std::streamoff start = stream.tellg();
    if (start < 0)
        ThrowBrokenArea("the stream cannot be read");
    return start;
}

} // namespace

CCommunicationManager::CCommunicationManager()
    : m_logger("Framework Logger")
{
    ZEVO::Logging::RegisterFrameLogHandlerFactories();
    // RegisterModule copies this property map to the module, so both entries must be in place
    // before the first registration. They are plain pointers to this object and its logger.
    SetProperty("CommManager", this);
    SetProperty("Logger", &m_logger);
}

CCommunicationManager::~CCommunicationManager()
{
    // Waiting messages are freed, not delivered, before the modules are told to leave.
    DropQueue();
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        // A copy, because the module may remove its own entry while it handles OnUnRegister.
        const std::string name = it->first;
        try {
            it->second->OnUnRegister();
        } catch (const std::exception& e) {
            // An exception must not leave a destructor, and the remaining modules still have to be
            // told.
            LogQuietly(ZEVO::Logging::SEVERE, "Module " + name + " failed to unregister: " + e.what());
        } catch (...) {
            LogQuietly(ZEVO::Logging::SEVERE, "Module " + name + " failed to unregister: Unknown error");
        }
        // Searches again by name instead of advancing the iterator, which the handler may have
        // invalidated by changing the registry.
        it = m_modules.upper_bound(name);
    }
}

void CCommunicationManager::RegisterModule(CModule* module)
{
    if (module == nullptr)
        return;
    const std::string name = module->Name();
    // A name already taken leaves the first module in place and returns without an error; a caller
    // that needs to know has to look in the registry, as LoadDllModule does.
    if (!m_modules.emplace(name, module).second)
        return;
    try {
        // The properties are handed over before OnRegister, so the module can already use the bus
        // and the logger there. Being in the registry by then, it can also receive messages.
        static_cast<ZEVO::Core::CPropertyMap&>(*module) =
            static_cast<const ZEVO::Core::CPropertyMap&>(*this);
        module->OnRegister();
    } catch (...) {
        // A module that could not start is not left on the bus for its owner to discard.
        auto it = m_modules.find(name);
        // OnRegister may itself have changed the registry, so the entry is erased only if it still
        // belongs to this module.
        if (it != m_modules.end() && it->second == module)
            m_modules.erase(it);
        throw;
    }
}

void CCommunicationManager::UnRegisterModule(const char* name)
{
    if (name == nullptr)
        return;
    const auto it = m_modules.find(name);
    if (it == m_modules.end())
        return;
    CModule* module = it->second;
    // Removes the entry when OnUnRegister ends, whether by return or by exception; until then the
    // module is still registered. The entry is looked up afresh by a copied name, and the module
    // pointer is only compared, so a handler that removed or replaced the entry does no harm.
    struct Remove
    {
        std::map<std::string, CModule*>& modules;
        std::string name;
        CModule* module;
        ~Remove()
        {
            const auto found = modules.find(name);
            if (found != modules.end() && found->second == module)
                modules.erase(found);
        }
    } remove{m_modules, it->first, module};
    module->OnUnRegister();
}

// Compares the object as well as the name, so a module that was refused as a duplicate cannot
// remove the one registered under its name.
void CCommunicationManager::UnRegisterModule(CModule* module)
{
    if (module == nullptr)
        return;
    const auto it = m_modules.find(module->Name());
    if (it != m_modules.end() && it->second == module)
        UnRegisterModule(module->Name());
}

bool CCommunicationManager::IsModuleRegistered(const char* name) const
{
    return name != nullptr && m_modules.count(name) != 0;
}

void CCommunicationManager::GetRegisteredModules(std::vector<std::string>& names) const
{
    // Earlier contents are discarded; the names then follow in the sorted order of the map.
    names.clear();
    for (const auto& entry : m_modules)
        names.push_back(entry.first);
}

void CCommunicationManager::LoadDllModule(const char* libraryName)
{
    const std::string library = libraryName != nullptr ? libraryName : "";
    try {
        // The object is owned here until it is known to be registered, so each failure on the way
        // frees it. Failures end as a logged warning and do not reach the caller.
        std::unique_ptr<ZEVO::Core::CObject> object(ZEVO::Core::LoadExternalObject(library.c_str()));
        if (!object)
            throw std::runtime_error("Unable to find " + library);
        auto* module = dynamic_cast<CDllModule*>(object.get());
        if (module == nullptr)
            throw std::runtime_error(library + " holds no module");
        RegisterModule(module);
        const auto it = m_modules.find(module->Name());
        // Registered modules live as long as the process; a duplicate name leaves the object
        // unused and it is freed here.
        if (it != m_modules.end() && it->second == module)
            object.release();
    } catch (const std::exception& e) {
        LogQuietly(ZEVO::Logging::WARNING, "Cannot load module " + library + ": " + e.what());
    } catch (...) {
        LogQuietly(ZEVO::Logging::WARNING, "Cannot load module " + library + ": Unknown error");
    }
}

// Queues one message and delivers it before returning, unless a delivery is already running; then
// the call returns first and the running loop delivers it later.
void CCommunicationManager::Communicate(std::string sender, MODULES_MESSAGE type, void* first,
                                        void* second, std::string receiver)
{
    CMessage message;
    message.m_type = type;
    message.m_sender = std::move(sender);
    message.m_receiver = std::move(receiver);
    switch (type) {
    case MODULES_MESSAGE_DATA:
    case MODULES_MESSAGE_ASK_DATA: {
        // Name and payload are copied because the message may outlive the caller's variables in
        // the queue. The smart pointers hold them until both exist, so a throwing payload copy
        // does not leak the name.
        auto name = std::make_unique<std::string>(first != nullptr ? static_cast<const char*>(first) : "");
        std::unique_ptr<boost::any> payload;
        if (type == MODULES_MESSAGE_DATA)
            payload = std::make_unique<boost::any>(second != nullptr ? *static_cast<boost::any*>(second)
                                                                     : boost::any());
        message.m_pFirst = name.release();
        message.m_pSecond = payload.release();
        message.m_bOwnsData = true;
        break;
    }
    case MODULES_MESSAGE_SAVE_STATE:
    case MODULES_MESSAGE_LOAD_STATE:
        // The caller's own pointers are passed on uncopied: the stream and, for a load, a long
        // with the area's length. They must stay valid until delivery, which is after this call
        // returns if it was made inside a handler.
        message.m_pFirst = first;
        message.m_pSecond = second;
        break;
    default:
        break;
    }
    try {
        m_queue.push_back(message);
    } catch (...) {
        // The message never reached the queue, so nothing else would free its copies.
        CMessageDataGuard::Free(message);
        throw;
    }
    HandleMessages();
}

void CCommunicationManager::HandleMessages()
{
    // Keeps deliveries in sequence: if a handler of message 1 sends 2 and 3, all receivers of 1
    // are served first, then those of 2, then those of 3.
    if (m_bHandlingMessages)
        return;
    m_bHandlingMessages = true;
    try {
        while (!m_queue.empty()) {
            // Taken out of the queue before delivery, because handlers may append to the queue
            // meanwhile. From here on the guard owns the copies.
            CMessage message = m_queue.front();
            m_queue.pop_front();
            CMessageDataGuard guard(message);
            Deliver(message);
        }
    } catch (...) {
        // Later messages may point at streams of the failed caller: drop them, and never stay
        // blocked behind a delivering flag.
        DropQueue();
        m_bHandlingMessages = false;
        throw;
    }
    m_bHandlingMessages = false;
}

void CCommunicationManager::DropQueue()
{
    // The copies are freed message by message first; clearing the queue alone would lose the
    // pointers to them.
    for (CMessage& message : m_queue)
        CMessageDataGuard::Free(message);
    m_queue.clear();
}

void CCommunicationManager::Deliver(const CMessage& message)
{
    if (message.m_type == MODULES_MESSAGE_LOAD_STATE && message.m_pFirst != nullptr &&
        message.m_pSecond != nullptr) {
        // A broken area stops the load before any module has read from it.
        auto& stream = *static_cast<std::istream*>(message.m_pFirst);
        CRecordArea(stream, StartOfArea(stream), *static_cast<long*>(message.m_pSecond)).Validate();
    }

    if (message.m_receiver.empty()) {
        // The live registry is walked by name, so handlers may register and unregister modules.
        for (auto it = m_modules.begin(); it != m_modules.end();) {
            // Copied because the entry may be gone once the handler returns.
            const std::string name = it->first;
            if (name != message.m_sender)
                DeliverGuarded(name, *it->second, message);
            // Continues with the next greater name in the current registry. If B registers while A
            // is handling the message, B still receives it; if it registers while C is handling
            // it, B has been passed by.
            it = m_modules.upper_bound(name);
        }
    } else {
        const auto it = m_modules.find(message.m_receiver);
        // An unknown receiver drops the message without an error, and the sender gets no
        // OnDataSent either.
        if (it == m_modules.end())
            return;
        if (it->first != message.m_sender)
            DeliverGuarded(it->first, *it->second, message);
    }

    // The sender is told once all receivers have been served, even if some of them failed; their
    // failures appear only in the log.
    if (message.m_type == MODULES_MESSAGE_DATA) {
        const auto sender = m_modules.find(message.m_sender);
        if (sender == m_modules.end())
            return;
        try {
            sender->second->OnDataSent(static_cast<const std::string*>(message.m_pFirst)->c_str());
        } catch (const std::exception& error) {
            LogModuleFailure(sender->first, message, error.what());
        } catch (...) {
            LogModuleFailure(sender->first, message, "Unknown error");
        }
    }
}

void CCommunicationManager::DeliverGuarded(const std::string& name, CModule& module,
                                           const CMessage& message)
{
    // State messages let exceptions through, so whoever saves or loads learns of the failure. For
    // data and questions the failure is logged and the other receivers are still served.
    if (message.m_type != MODULES_MESSAGE_DATA && message.m_type != MODULES_MESSAGE_ASK_DATA) {
        DeliverTo(name, module, message);
        return;
    }
    try {
        DeliverTo(name, module, message);
    } catch (const std::exception& error) {
        LogModuleFailure(name, message, error.what());
    } catch (...) {
        LogModuleFailure(name, message, "Unknown error");
    }
}

void CCommunicationManager::LogModuleFailure(const std::string& name, const CMessage& message,
                                             const std::string& error)
{
    // Only data and question messages get here, and for both the first pointer is the std::string
    // made by Communicate.
    const auto* dataName = static_cast<const std::string*>(message.m_pFirst);
    LogQuietly(ZEVO::Logging::SEVERE, "Module " + name + " failed on \"" +
                                          (dataName != nullptr ? *dataName : "") + "\" from " +
                                          message.m_sender + ": " + error);
}

void CCommunicationManager::LogQuietly(int level, const std::string& text) noexcept
{
    try {
        m_logger.Log(level, __FILE__, __LINE__, text);
    } catch (...) {
        // A failing log handler stops neither a delivery nor the bus's end: stderr has it.
        std::cerr << text << std::endl;
    }
}

void CCommunicationManager::DeliverTo(const std::string& name, CModule& module,
                                      const CMessage& message)
{
    switch (message.m_type) {
    case MODULES_MESSAGE_DATA:
        // All receivers are given the same payload copy, which is freed after the delivery, so a
        // module must copy what it wants to keep.
        module.OnData(message.m_sender.c_str(),
                      static_cast<const std::string*>(message.m_pFirst)->c_str(),
                      static_cast<boost::any*>(message.m_pSecond));
        break;
    case MODULES_MESSAGE_SAVE_STATE:
        if (message.m_pFirst != nullptr)
            SaveStateOf(name, module, *static_cast<std::ostream*>(message.m_pFirst));
        break;
    case MODULES_MESSAGE_LOAD_STATE:
        if (message.m_pFirst != nullptr && message.m_pSecond != nullptr)
            LoadStateOf(name, module, *static_cast<std::istream*>(message.m_pFirst),
                        *static_cast<long*>(message.m_pSecond));
        break;
    case MODULES_MESSAGE_ASK_DATA: {
        const std::string& dataName = *static_cast<const std::string*>(message.m_pFirst);
        boost::any answer;
        // The answer goes straight to the asker's OnData, not through the queue. A question to all
        // modules can thus bring several answers, each arriving before the next module is asked;
        // an empty answer is skipped.
        module.OnAskData(dataName.c_str(), answer);
        if (answer.empty())
            break;
        // The asker may have left the bus during the delivery.
        const auto asker = m_modules.find(message.m_sender);
        if (asker != m_modules.end())
            asker->second->OnData(name.c_str(), dataName.c_str(), &answer);
        break;
    }
    default:
        break;
    }
}

// Writes a header with length 0 to reserve its place, lets the module write its body, then goes
// back and fills in the real length. The stream therefore has to be seekable.
void CCommunicationManager::SaveStateOf(const std::string& name, CModule& module,
                                        std::ostream& stream)
{
    const std::streamoff start = stream.tellp();
    const RecordHeader blank = MakeRecordHeader(name, 0);
    if (start < 0 || !stream.write(blank.data(), RecordHeaderSize))
        throw std::runtime_error("Cannot write the state of module " + name);
    module.OnSaveState(&stream);
    const std::streamoff end = stream.tellp();
    // The write position that the module leaves behind counts as the end of its body: a start of
    // 100 and an end of 134 give 134 - 100 - 24 = 10 bytes.
    const std::streamoff length = end - start - RecordHeaderSize;
    // The length field is a signed 32-bit number, so a larger body cannot be recorded.
    if (end < 0 || length < 0 || length > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("Cannot write the state of module " + name);
    const RecordHeader header = MakeRecordHeader(name, static_cast<std::int32_t>(length));
    stream.seekp(start);
    stream.write(header.data(), RecordHeaderSize);
    // Returns behind the body so that the next module's record follows it instead of overwriting
    // it.
    stream.seekp(end);
    if (!stream)
        throw std::runtime_error("Cannot write the state of module " + name);
}

void CCommunicationManager::LoadStateOf(const std::string& name, CModule& module,
                                        std::istream& stream, long length)
{
    const std::streamoff start = StartOfArea(stream);
    // Every module searches the whole area from its start, so records may stand in any order.
    struct Rewind
    {
        std::istream& stream;
        std::streamoff start;
        ~Rewind()
        {
            // Reading to the end of the stream sets error flags that would make seekg fail, so
            // they are cleared first. As a destructor this also runs when the module throws.
            stream.clear();
            stream.seekg(start);
        }
    } rewind{stream, start};
    std::int32_t bodyLength = 0;
    // Without a record of its name the module is not called at all. bodyLength is its limit, since
    // the stream goes on with the next record.
    if (CRecordArea(stream, start, length).FindRecord(name, bodyLength))
        module.OnLoadState(&stream, bodyLength);
}

} // namespace ZEVO::Framework
