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

// Where a password of the URL's user information may lie: [begin, end).
//
// Users type passwords as they are, "#", "/", "?", "@" and ":" included, so the user information is
// taken to end at the last "@" before the host, the host being what follows the first "@" up to
// the next "/", "?" or "#". This reading finds every password the URL's standard reading (the user
// information ends at the last "@" before the first "/", "?" or "#") finds, and more: in
// "http://host:80/a@b" it takes "80/a" for one. What either reading could take for a password is
// therefore never shown, kept or put on a command line; only the URL the transfer program is given
// follows the standard reading there (see ReadsAsHostAndPort).
bool FindUrlPassword(const std::string& url, std::size_t& begin, std::size_t& end)
{
    const std::size_t start = AuthorityStart(url);
    const auto firstAt = url.find('@', start);
    if (firstAt == std::string::npos)
        return false;
    const auto hostEnd = url.find_first_of("/?#", firstAt);
    const auto at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd - 1);
    // The colons of an IPv6 literal ("http://[::1]:80/a@b") belong to its host.
    const auto literalEnd = url.compare(start, 1, "[") == 0 ? url.find(']', start) : std::string::npos;
    const auto colon = url.find(':', literalEnd != std::string::npos && literalEnd < firstAt ? literalEnd : start);
    if (colon == std::string::npos || colon > at)
        return false;
    begin = colon + 1;
    end = at;
    return true;
}

// True when the text before the URL's first "/" or "?" is a host and a port of 1 to 5 digits up to
// 65535, with no "@" in it ("http://host:8080/a@b", "http://[::1]:80?u=a@b"): the transfer program
// then reads an "@" further on as part of the path or query, and the URL reaches it as typed. A
// colon followed by no digit ("anna:#pw@host"), by more digits than a port has, or by digits and a
// "#" (a fragment is never fetched, so "anna:2024#pw@host" holds a password) is no port.
bool ReadsAsHostAndPort(const std::string& url)
{
    const std::size_t start = AuthorityStart(url);
    const auto authorityEnd = url.find_first_of("/?#", start);
    if (authorityEnd == std::string::npos || url[authorityEnd] == '#')
        return false;
    const std::string_view authority(url.data() + start, authorityEnd - start);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return false;
    // An IPv6 literal's colons are inside its brackets.
    const auto hostEnd = authority.front() == '[' ? authority.find(']') : 0;
    if (hostEnd == std::string_view::npos)
        return false;
    const auto colon = authority.find(':', hostEnd);
    if (colon == std::string_view::npos)
        return false;
    const std::string_view port = authority.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoul(std::string(port)) <= 65535;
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
    return FindUrlPassword(url, begin, end);
}

std::string MaskUrlPassword(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!FindUrlPassword(url, begin, end))
        return url;
    return url.substr(0, begin) + PASSWORD_MASK + url.substr(end);
}

std::string WithoutUrlPassword(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!FindUrlPassword(url, begin, end))
        return url;
    // From the ":" before the password up to the "@" after it.
    return url.substr(0, begin - 1) + url.substr(end);
}

std::string UrlForTransfer(const std::string& url)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!FindUrlPassword(url, begin, end) || ReadsAsHostAndPort(url))
        return url;
    const std::size_t start = AuthorityStart(url);
    const auto encode = [](const std::string& part) {
        static const char* const Hex = "0123456789ABCDEF";
        std::string encoded;
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '#' || c == '?' || c == '/' || c == '@' || c == ':' || byte <= 0x20 || byte == 0x7F) {
                encoded += '%';
                encoded += Hex[byte >> 4];
                encoded += Hex[byte & 0x0F];
            } else {
                encoded += c;
            }
        }
        return encoded;
    };
    // The user name ends at the first ":", the password at the "@" before the host.
    return url.substr(0, start) + encode(url.substr(start, begin - 1 - start)) + ":" +
           encode(url.substr(begin, end - begin)) + url.substr(end);
}

std::string WithoutCredentials(const std::string& text, const std::vector<std::string>& urls,
                               const std::string& maskedUrl)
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
    for (const std::string& url : urls)
        ReplaceAll(kept, url, maskedUrl);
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
