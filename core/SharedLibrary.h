#pragma once

#include <string>

namespace ZEVO::Core {

// Loads the shared library at path (dlopen with RTLD_NOW | RTLD_LOCAL, so its symbols stay its own)
// and answers its handle, or null with the loader's reason in reason. The caller resolves the path:
// a bare name would be looked up in folders the user does not control.
void* OpenSharedLibrary(const std::string& path, std::string& reason);

// The address of the exported symbol in the library or in what it links, or null with the loader's
// reason in *reason when reason is given.
void* FindLibrarySymbol(void* library, const char* name, std::string* reason = nullptr);

// Unloads a library that OpenSharedLibrary answered; null is ignored. The memory its code holds
// outside documents (HeldMemory) is released first. Nothing that points into the library may be
// used afterwards.
void CloseSharedLibrary(void* library);

} // namespace ZEVO::Core
