#pragma once

#include <cstddef>

namespace ZEVO::Core {

// Asks the system to back a large block of memory (tens of MB, such as a day-long lead's samples)
// with large pages where it can: the block then costs a few hundred page faults in place of
// thousands as it is first written. Only whole large pages inside the block are concerned;
// smaller blocks, and systems that do not offer it, are left as they are.
void AdviseLargePages(void* data, std::size_t bytes);

// Maps the whole pages of a block that is about to be written, in one call: far cheaper than the
// page faults its first writes would cost one page after the other. Only for memory that is all
// written soon after, as every page counts as used from then on. Systems that do not offer it
// leave the block as it is. False when the system could not map the pages (the block is then
// mapped by its first writes as usual).
bool MapForWriting(void* data, std::size_t bytes);

} // namespace ZEVO::Core
