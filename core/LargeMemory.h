#pragma once

#include <cstddef>

namespace ZEVO::Core {

// Asks the system to back a large block of memory (tens of MB, such as a day-long lead's samples)
// with large pages where it can: the block then costs a few hundred page faults in place of
// thousands as it is first written. Only whole large pages inside the block are concerned;
// smaller blocks, and systems that do not offer it, are left as they are.
void AdviseLargePages(void* data, std::size_t bytes);

} // namespace ZEVO::Core
