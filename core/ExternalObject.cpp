/*
 * Turns a library file name into a new object: the name becomes a path, the library is opened, its
 * exported function is looked up and called, and the creation function in the answer makes the
 * object. Each step needs the result of the one before.
 */
#include "core/ExternalObject.h"

#include "core/CExportedClass.h"
#include "core/Folders.h"
#include "core/SharedLibrary.h"

#include <stdexcept>
#include <string>

namespace ZEVO::Core {

namespace {

std::string ResolveLibraryPath(const char* libraryFileName)
{
    std::string path = libraryFileName ? libraryFileName : "";
    if (path.empty())
        throw std::runtime_error("Cannot load library: no file name given");
    // An absolute path is used as given; a relative one hangs on the program's folder, not the
    // current directory: "plugins/a.so" for a program in /opt/app gives /opt/app/plugins/a.so.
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
    std::string reason;
    void* handle = OpenSharedLibrary(path, reason);
    if (!handle)
        throw std::runtime_error("Cannot load library " + path + ": " + reason);
    auto getExportedClass =
        reinterpret_cast<ZevoGetExportedClassFunction>(FindLibrarySymbol(handle, "GetExportedClass"));
    if (!getExportedClass) {
        CloseSharedLibrary(handle);
        throw std::runtime_error("Library " + path + " does not export GetExportedClass");
    }
    const CExportedClass* exported = getExportedClass();
    if (!exported || !exported->m_createObject)
        return nullptr;
    // The library stays loaded on purpose: the object's code lives in it.
    return exported->m_createObject();
}

} // namespace ZEVO::Core
