/*
 * Wraps the dynamic loader's open, lookup and close calls, turning its pending error into text.
 */
#include "core/SharedLibrary.h"

#include "core/HeldMemory.h"

#include <dlfcn.h>

namespace ZEVO::Core {

namespace {

// dlerror clears the error it returns, so it is called once and its result kept.
std::string LoaderError()
{
    const char* error = dlerror();
    return error ? error : "unknown error";
}

} // namespace

void* OpenSharedLibrary(const std::string& path, std::string& reason)
{
    // Drops an error left by an earlier call, so that a reason read below belongs to this dlopen.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        reason = LoaderError();
    return library;
}

void* FindLibrarySymbol(void* library, const char* name, std::string* reason)
{
    dlerror();
    void* address = dlsym(library, name);
    if (!address && reason)
        *reason = LoaderError();
    return address;
}

void CloseSharedLibrary(void* library)
{
    if (!library)
        return;
    // A hold's release runs the library's code, which the library takes with it.
    ReleaseHeldMemoryOf(library);
    dlclose(library);
}

} // namespace ZEVO::Core
