/*
 * Starts a command's three texts from m_menuName, declared first; null becomes empty.
 */
#include "lib-mostrel/CCommand.h"

namespace ZEVO::Framework {

CCommand::CCommand(const char* name)
    : m_menuName(name != nullptr ? name : "")
    , m_menuItemName(m_menuName)
    , m_name(m_menuName)
{
}

CCommand::~CCommand() = default;

} // namespace ZEVO::Framework
