/*
 * Resets a message to its default state by assigning a fresh one; data it pointed at is not freed.
 */
#include "lib-mostrel/CMessage.h"

namespace ZEVO::Framework {

void CMessage::clear()
{
    *this = CMessage();
}

} // namespace ZEVO::Framework
