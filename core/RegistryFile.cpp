/*
 * Keeps a registry as one text file: Load parses it into a map of keys to named values, and Save
 * writes the whole map back. Text goes through Escape on the way out and Unescape on the way in,
 * so names and data with line breaks or percent signs survive the line format. A change has to
 * hold a CWriteLock from before Load until after Save, as Update does; otherwise a second writer
 * could load the old content and overwrite the change.
 */
#include "core/RegistryFile_p.h"

#include "core/CAtomicFile.h"
#include "core/Folders.h"
#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Core::RegistryFile {

namespace {

const char* const HIVE_NAMES[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Works without the locale, so the key order is the same in whatever locale the program runs.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes that would break the line format become %XX.
std::string Escape(const std::string& text, const char* alsoEscaped)
{
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is escaped too, or a literal "%41" would come back as "A". Bytes from
        // 0x80 up pass unchanged.
        if (byte < 0x20 || byte == 0x7F || c == '%' || std::strchr(alsoEscaped, c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// On false, out may hold the part decoded so far, so the caller has to drop it.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: in "%4" the index i + 2 equals the size and the text is refused,
        // while "%41" just fits.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

std::string Folder()
{
    std::string folder;
    GetAllUsersConfigDir(folder, "Zevo");
    return folder;
}

} // namespace

// Names that differ in ASCII case alone are one map key, which keeps the spelling inserted first.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

std::string KeyName(RegistryRoot root, const std::string& subKey)
{
    // The range check guards the index into HIVE_NAMES below.
    if (root < HKEY_CLASSES_ROOT || root > HKEY_USERS)
        throw std::runtime_error("Unknown registry hive " + std::to_string(root));
    std::string path = subKey;
    std::replace(path.begin(), path.end(), '/', '\\');
    const auto first = path.find_first_not_of('\\');
    const auto last = path.find_last_not_of('\\');
    // Outer separators are cut but doubled inner ones stay: "/Software/Zevo/" becomes
    // "Software\Zevo". A path of nothing but separators leaves the bare hive name.
    path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    return std::string(HIVE_NAMES[root]) + (path.empty() ? "" : "\\" + path);
}

std::string Path()
{
    return Folder() + "/registry.txt";
}

Keys Load()
{
    Keys keys;
    // A missing file, or anything but a regular file in its place, holds no keys.
    std::string text;
    try {
        text = ReadRegularFile(Path());
    } catch (const std::runtime_error&) {
        return keys;
    }
    std::istringstream file(text);
    Values* current = nullptr;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::string name;
            // A broken header sets current to null, so the values under it are skipped instead of
            // joining the previous key. A repeated header continues the same key. The pointer
            // stays valid because a std::map does not move its elements on insertion.
            current = line.back() == ']' && Unescape(line.substr(1, line.size() - 2), name) && !name.empty()
                          ? &keys[name]
                          : nullptr;
            continue;
        }
        // name=type:data
        const auto equals = line.find('=');
        // The search starts at the equals sign because Escape leaves colons in names: "a:b=1:c:d"
        // gives name "a:b", type 1 and data "c:d".
        const auto colon = line.find(':', equals == std::string::npos ? 0 : equals);
        if (!current || equals == std::string::npos || colon == std::string::npos)
            continue;
        std::string name;
        Value value;
        const std::string type = line.substr(equals + 1, colon - equals - 1);
        // Nine digits are at most 999999999, so std::stoul cannot overflow and throw.
        if (type.empty() || type.size() > 9 || type.find_first_not_of("0123456789") != std::string::npos)
            continue;
        value.type = std::stoul(type);
        // A value is stored when both parts decode; a later line of the same name replaces the
        // earlier one.
        if (Unescape(line.substr(0, equals), name) && Unescape(line.substr(colon + 1), value.data))
            (*current)[name] = value;
    }
    return keys;
}

void Save(const Keys& keys)
{
    std::ostringstream text;
    text << "; Zevo registry: [key], then one value a line: name=type:data (%XX escapes)\n";
    for (const auto& [key, values] : keys) {
        text << '[' << Escape(key, "[]") << "]\n";
        for (const auto& [name, value] : values)
            // A name must not start its line as a key or a comment would.
            text << Escape(name, "=[;") << '=' << value.type << ':' << Escape(value.data, "") << '\n';
    }
    const std::string content = text.str();
    const std::string path = Path();
    try {
        ReplaceFileContent(path, content);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Cannot write the registry " + path + ": " + error.what());
    }
}

// The lock sits on a file of its own, because Save replaces registry.txt and a lock on that would
// stay with the replaced file.
CWriteLock::CWriteLock()
    : m_fd(open((Folder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    if (m_fd < 0)
        throw std::runtime_error(std::string("Cannot lock the registry: ") + std::strerror(errno));
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // close may change errno, so the reason is kept first. The descriptor is closed here
            // because the destructor does not run when a constructor throws.
            const int reason = errno;
            close(m_fd);
            throw std::runtime_error(std::string("Cannot lock the registry: ") + std::strerror(reason));
        }
    }
}

CWriteLock::~CWriteLock()
{
    flock(m_fd, LOCK_UN);
    close(m_fd);
}

} // namespace ZEVO::Core::RegistryFile
