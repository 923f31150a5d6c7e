#include "core/ExternalObject.h"

#include "core/CExportedClass.h"
#include "core/Folders.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace ZEVO::Core {

namespace {

std::string ResolveLibraryPath(const char* libraryFileName)
{
    std::string path = libraryFileName ? libraryFileName : "";
    if (path.empty())
        throw std::runtime_error("Cannot load library: no file name given");
    if (path.front() == '/')
        return path;
    std::string programDir;
    GetModuleDir(nullptr, programDir);
    return programDir + "/" + path;
}

} // namespace

CObject* LoadExternalObject(const char* libraryFileName)
{
    const std::string path = ResolveLibraryPath(libraryFileName);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw std::runtime_error("Cannot load library " + path + ": " + (reason ? reason : "unknown error"));
    }
    auto getExportedClass = reinterpret_cast<ZevoGetExportedClassFunction>(dlsym(handle, "GetExportedClass"));
    if (!getExportedClass) {
        dlclose(handle);
        throw std::runtime_error("Library " + path + " does not export GetExportedClass");
    }
    const CExportedClass* exported = getExportedClass();
    if (!exported || !exported->m_createObject)
        return nullptr;
    // The library stays loaded on purpose: the object's code lives in it.
    return exported->m_createObject();
}

} // namespace ZEVO::Core
