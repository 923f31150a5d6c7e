#pragma once

#include <string>

namespace ZEVO::Framework {

// Kind of a bus message and what its two untyped data point at.
enum MODULES_MESSAGE
{
    // first: data name (std::string, copied by the bus); second: payload (boost::any, copied)
    MODULES_MESSAGE_DATA = 1,
    // first: std::ostream* (not copied); second: unused
    MODULES_MESSAGE_SAVE_STATE = 2,
    // first: std::istream* (not copied); second: long* byte length of the state area (not copied)
    MODULES_MESSAGE_LOAD_STATE = 3,
    // first: data name (std::string, copied by the bus); second: unused
    MODULES_MESSAGE_ASK_DATA = 4
};

// One queued message. Copies share the data pointers; the bus frees the data after delivery
// when m_bOwnsData is set (data and ask-data messages).
class CMessage
{
public:
    CMessage() = default;

    void clear();

    MODULES_MESSAGE m_type = MODULES_MESSAGE(0);
    std::string m_sender;
    // Empty: every registered module but the sender.
    std::string m_receiver;
    void* m_pFirst = nullptr;
    void* m_pSecond = nullptr;
    bool m_bOwnsData = false;
};

} // namespace ZEVO::Framework
