#pragma once

#include "core/CObject.h"

namespace ZEVO::Core {

// Loads the module library (an absolute path, or a path relative to the
// program's folder), asks its export GetExportedClass for the class and creates
// one object of it, which the caller owns. The library stays loaded while an
// object exists for it; it is never unloaded. Answers null when the library
// describes no class. Throws std::runtime_error when the library cannot be
// loaded or has no GetExportedClass; whatever the creation throws passes on.
CObject* LoadExternalObject(const char* libraryFileName);

} // namespace ZEVO::Core
