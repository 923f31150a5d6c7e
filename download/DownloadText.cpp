#include "download/DownloadText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace ZEVO::Download {

namespace {

// One argument as the Windows command-line parser reads it back.
std::string QuoteArgument(const std::string& value)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A line of the transfer program's verbose output that carries a secret:
// "> Authorization: Basic ...", "> Proxy-Authorization: ...", "> PASS ...".
bool CarriesCredentials(const std::string& line)
{
    const auto first = line.find_first_not_of("<>* \t");
    if (first == std::string::npos)
        return false;
    const std::string rest = Lower(line.substr(first));
    return StartsWith(rest, "authorization:") || StartsWith(rest, "proxy-authorization:") ||
           StartsWith(rest, "pass ");
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Where the user information may begin: after "scheme:" and the slashes that follow it, or at the
// start of a URL without a scheme ("anna:pw@host/f.xml", which the transfer program fetches as
// http). A "://" further on (in a query) starts nothing.
std::size_t AuthorityStart(const std::string& url)
{
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return 0;
    std::size_t colon = 1;
    while (colon < url.size() && (std::isalnum(static_cast<unsigned char>(url[colon])) || url[colon] == '+' ||
                                  url[colon] == '-' || url[colon] == '.'))
        ++colon;
    if (colon + 1 >= url.size() || url[colon] != ':' || url[colon + 1] != '/')
        return 0;
    return std::min(url.find_first_not_of('/', colon + 1), url.size());
}

// True when the text is a host with an optional port of 1 to 5 digits up to 65535: "example.org",
// "example.org:443", "[::1]:8080". An empty port ("anna:") or one that is no number ("anna:pw") is
// no port.
bool IsHostAndPort(std::string_view authority)
{
    if (authority.empty() || authority.front() == ':')
        return false;
    std::size_t hostEnd = 0;
    // An IPv6 literal's colons are inside its brackets.
    if (authority.front() == '[') {
        hostEnd = authority.find(']');
        if (hostEnd == std::string_view::npos)
            return false;
        ++hostEnd;
        if (hostEnd < authority.size() && authority[hostEnd] != ':')
            return false;
    }
    const auto colon = authority.find(':', hostEnd);
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = authority.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoul(std::string(port)) <= 65535;
}

enum class PasswordReading
{
    None,      // the URL holds no password
    Authority, // a password in the authority, where the transfer program reads it
    Unencoded, // text meant for a user name and password with "#", "?" or "/" typed as they are
};

// Where a password of the URL lies: [begin, end).
//
// The user information is read only in the URL's authority: after the scheme and its slashes (at
// the start of a URL without a scheme) up to the first "/", "?" or "#". It ends at the authority's
// last "@" (the transfer program is given the others percent-encoded, see UrlForTransfer), so the
// host is always what follows that "@"; the user name ends at its first ":".
//
// A URL whose authority holds no "@", but that holds an "@" further on, is a host, its path and
// query when the authority is a host with an optional port ending at a "/" or "?"
// ("https://files.example.org:443/users/bob@example.org/rec.xml"). Otherwise ("anna:#pw@host",
// "anna:/pw@host", "anna:2024#x@host": an empty or broken port, or a fragment, which is never
// fetched) a user typed a user name and password holding "#", "?" or "/" when a ":" stands before
// that "@": the text from that ":" up to the last "@" before the next "/", "?" or "#" is what was
// meant for a password. Such a URL names another host than the one meant and is refused.
PasswordReading ReadUrlPassword(const std::string& url, std::size_t& begin, std::size_t& end)
{
    const std::size_t start = AuthorityStart(url);
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority(url.data() + start, authorityEnd - start);
    const auto lastAt = authority.rfind('@');
    if (lastAt != std::string_view::npos) {
        const auto colon = authority.find(':');
        if (colon > lastAt)
            return PasswordReading::None;
        begin = start + colon + 1;
        end = start + lastAt;
        return PasswordReading::Authority;
    }
    const auto firstAt = url.find('@', authorityEnd);
    if (firstAt == std::string::npos || (url[authorityEnd] != '#' && IsHostAndPort(authority)))
        return PasswordReading::None;
    const auto hostEnd = url.find_first_of("/?#", firstAt);
    const auto at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd - 1);
    // The colons of an IPv6 literal ("http://[::1]#a:b@c") belong to its host.
    const auto literalEnd = authority.compare(0, 1, "[") == 0 ? url.find(']', start) : std::string::npos;
    const auto colon = url.find(':', literalEnd != std::string::npos && literalEnd < firstAt ? literalEnd : start);
    if (colon == std::string::npos || colon > at)
        return PasswordReading::None;
    begin = colon + 1;
    end = at;
    return PasswordReading::Unencoded;
}

// Masks the password of every URL with user information in the text ("scheme://user:password@host"),
// as the transfer program writes them: its own forms of the URL, percent-encoded anew, and those of
// a redirect. The authority ends at a "/", "?", "#" or blank; the user information at its last "@".
void MaskUserInformation(std::string& text)
{
    for (auto separator = text.find("://"); separator != std::string::npos;
         separator = text.find("://", separator + 3)) {
        const std::size_t start = separator + 3;
        const std::size_t authorityEnd = std::min(text.find_first_of("/?# \t\r\n", start), text.size());
        const std::string_view authority(text.data() + start, authorityEnd - start);
        const auto at = authority.rfind('@');
        const auto colon = authority.find(':');
        if (at == std::string_view::npos || colon > at)
            continue;
        text.replace(start + colon + 1, at - colon - 1, PASSWORD_MASK);
    }
}

} // namespace

CCommandLineText::CCommandLineText(const std::string& program)
    : m_text("\"" + program + "\"")
{
}

void CCommandLineText::AddSwitches(const std::string& switches)
{
    m_text += " " + switches;
}

void CCommandLineText::AddValue(const std::string& name, const std::string& value)
{
    m_text += " " + name + " " + QuoteArgument(value);
}

std::string QuoteConfigValue(const std::string& value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\v': quoted += "\\v"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

std::string NoProxyList(const std::string& overrideText)
{
    std::string list;
    std::size_t start = 0;
    while (start <= overrideText.size()) {
        const auto end = overrideText.find(';', start);
        std::string entry = overrideText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (!entry.empty())
            list += (list.empty() ? "" : ",") + entry;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return list;
}

bool UrlHasPassword(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    return ReadUrlPassword(url, begin, end) == PasswordReading::Authority;
}

bool UrlHasUnencodedDelimiters(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    return ReadUrlPassword(url, begin, end) == PasswordReading::Unencoded;
}

std::string MaskUrlPassword(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (ReadUrlPassword(url, begin, end) == PasswordReading::None)
        return url;
    return url.substr(0, begin) + PASSWORD_MASK + url.substr(end);
}

std::string WithoutUrlPassword(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    switch (ReadUrlPassword(url, begin, end)) {
    case PasswordReading::None: return url;
    // From the ":" before the password up to the "@" after it.
    case PasswordReading::Authority: return url.substr(0, begin - 1) + url.substr(end);
    case PasswordReading::Unencoded: break;
    }
    // Never fetched, and without the text meant for a password another URL than the one meant.
    return {};
}

std::string UrlForTransfer(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (ReadUrlPassword(url, begin, end) != PasswordReading::Authority)
        return url;
    const std::size_t start = AuthorityStart(url);
    const auto encode = [](const std::string& part) {
        static const char* const Hex = "0123456789ABCDEF";
        std::string encoded;
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '@' || c == ':' || byte <= 0x20 || byte == 0x7F) {
                encoded += '%';
                encoded += Hex[byte >> 4];
                encoded += Hex[byte & 0x0F];
            } else {
                encoded += c;
            }
        }
        return encoded;
    };
    // The user name ends at the first ":", the password at the last "@" of the authority.
    return url.substr(0, start) + encode(url.substr(start, begin - 1 - start)) + ":" +
           encode(url.substr(begin, end - begin)) + url.substr(end);
}

std::string WithoutCredentials(const std::string& text, const std::string& url)
{
    std::string kept;
    kept.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find_first_of("\r\n", start), text.size());
        // The line with its end: "\r\n", "\r" or "\n".
        std::size_t next = std::min(end + 1, text.size());
        if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        if (!CarriesCredentials(text.substr(start, end - start)))
            kept.append(text, start, next - start);
        start = next;
    }
    const std::string masked = MaskUrlPassword(url);
    for (const std::string& form : {url, UrlForTransfer(url)})
        ReplaceAll(kept, form, masked);
    MaskUserInformation(kept);
    return kept;
}

CProgressParser::CProgressParser(Callback callback, void* user)
    : m_callback(std::move(callback))
    , m_user(user)
{
}

void CProgressParser::ParseOutput(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\r') {
            m_line += data[i];
            continue;
        }
        OutputLine(m_line);
        m_line.clear();
    }
}

void CProgressParser::OutputLine(const std::string& line)
{
    if (line.find("-----START-----") != std::string::npos)
        m_started = true;
    if (line.find("-----END-----") != std::string::npos)
        m_ended = true;
    const auto slash = line.find('/');
    if (!m_started || m_ended || slash == std::string::npos || !m_callback)
        return;
    const long done = std::atol(line.substr(0, slash).c_str());
    const long total = std::atol(line.c_str() + slash + 1);
    m_callback(static_cast<unsigned long>(done), static_cast<unsigned long>(total), m_user);
}

void CProgressParser::ParseProgressBar(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n') {
            // A bar line is short; anything longer is no bar.
            if (m_barLine.size() < 512)
                m_barLine += data[i];
            continue;
        }
        ProgressBarLine(m_barLine);
        m_barLine.clear();
    }
}

void CProgressParser::ProgressBarLine(const std::string& line)
{
    if (!m_callback)
        return;
    const auto last = line.find_last_not_of(" \t");
    if (last == std::string::npos || last == 0 || line[last] != '%')
        return;
    const auto numberStart = line.find_last_not_of("0123456789.", last - 1);
    const std::size_t begin = numberStart == std::string::npos ? 0 : numberStart + 1;
    if (begin == last || line.find_first_not_of("# ", 0) < begin)
        return;
    const long percent = std::clamp(std::strtol(line.c_str() + begin, nullptr, 10), 0L, 100L);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_callback(static_cast<unsigned long>(percent), 100, m_user);
}

} // namespace ZEVO::Download
