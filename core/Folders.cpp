/*
 * Finds where the program or one of its loaded modules lies, and where the user's configuration
 * and state belong. Module lookups ask the dynamic loader by name or by address, use the /proc
 * link for the program itself, and cut the file name off the path found. The two user folders
 * share MadeUserFolder, which picks the base and creates the missing levels. Nothing is cached, so
 * a changed environment variable counts at the next call.
 */
#include "core/Folders.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ZEVO::Core {

namespace {

// "/usr/lib/a.so" gives "/usr/lib", "a.so" gives "." and "/a.so" gives "/", so the result is not
// empty for a file in the root.
std::string ParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw std::runtime_error(std::string("Cannot find the program's file: ") + std::strerror(errno));
        // readlink neither ends the text with a null nor reports that it cut it. A length that
        // fills the buffer may therefore be a cut path, and the call is repeated with twice the
        // room, 8192 bytes after 4096.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

struct ModuleSearch
{
    std::string wanted;
    // Set when the wanted name holds a slash; the loader's whole name must then match, otherwise
    // its last part is enough.
    bool byFullPath;
    std::string found;
};

int VisitModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    // The loader lists the main program under an empty name, so it is passed over here.
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    const std::string name = info->dlpi_name;
    const bool matches = search->byFullPath ? name == search->wanted : FileNamePart(name) == search->wanted;
    if (!matches)
        return 0;
    search->found = name;
    // A nonzero answer ends dl_iterate_phdr, so the first match wins.
    return 1;
}

std::string HomeFolder()
{
    // An empty HOME counts as unset, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    throw std::runtime_error("Cannot find the user's home folder");
}

// The folder that the variable names (when absolute) or else home + homeDefault, followed by "/"
// and relativeName, created folder by folder so that every new level gets mode 0700.
std::string MadeUserFolder(const char* variable, const char* homeDefault, const std::string& relativeName)
{
    std::string base;
    if (const char* value = std::getenv(variable); value && *value == '/')
        base = value;
    else
        base = HomeFolder() + homeDefault;
    const std::string folder = base + "/" + relativeName;

    std::filesystem::path built;
    for (const auto& part : std::filesystem::path(folder)) {
        built /= part;
        // The root needs no creating, and a trailing slash in relativeName leaves an empty last
        // part.
        if (part.empty() || part == "/")
            continue;
        // Creating first and accepting EEXIST afterwards also copes with another process making
        // the same level meanwhile; an existing folder keeps its mode.
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("Cannot create folder " + built.string() + ": " + std::strerror(errno));
    }
    return folder;
}

} // namespace

void GetModuleDir(const char* moduleFileName, std::string& folder)
{
    if (!moduleFileName) {
        folder = ParentFolder(ProgramPath());
        return;
    }
    ModuleSearch search{moduleFileName, std::strchr(moduleFileName, '/') != nullptr, {}};
    dl_iterate_phdr(VisitModule, &search);
    if (search.found.empty())
        throw std::runtime_error(std::string("Module ") + moduleFileName + " is not loaded");
    std::error_code error;
    // The loader may know the module by a relative path, which is completed from the current
    // directory; if that fails, the path is used as found.
    const auto absolute = std::filesystem::absolute(search.found, error);
    folder = ParentFolder(error ? search.found : absolute.string());
}

void GetModuleDirOfAddress(const void* address, std::string& folder)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        throw std::runtime_error("Cannot find the module of an address");
    // The main program reports its name as given on the command line.
    std::string path = info.dli_fname;
    if (path.find('/') == std::string::npos)
        path = ProgramPath();
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    folder = ParentFolder(error ? path : absolute.string());
}

void GetAllUsersConfigDir(std::string& folder, const std::string& relativeName)
{
    folder = MadeUserFolder("XDG_CONFIG_HOME", "/.config", relativeName);
}

void GetUserStateDir(std::string& folder, const std::string& relativeName)
{
    folder = MadeUserFolder("XDG_STATE_HOME", "/.local/state", relativeName);
}

} // namespace ZEVO::Core
