#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ZEVO::Download {

// Stands for a password wherever a command line is shown or logged.
inline constexpr const char* PASSWORD_MASK = "********";

// The command line as it is shown in error texts and the debug output: the
// program in double quotes, then switches, each value quoted as one argument
// (inner quotes escaped with a backslash, backslashes before a quote doubled).
class CCommandLineText
{
public:
    explicit CCommandLineText(const std::string& program);
    void AddSwitches(const std::string& switches);
    void AddValue(const std::string& name, const std::string& value);
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// A value of the transfer program's configuration file: double quotes, with
// backslash escapes for backslash, quote and the control characters.
std::string QuoteConfigValue(const std::string& value);

// ";"-separated proxy override entries as the transfer program's comma list.
std::string NoProxyList(const std::string& overrideText);

// A URL's password, read as the transfer program and browsers read it: in the URL's authority (after
// "scheme://", or from the start of a URL without a scheme, up to the first "/", "?" or "#"), the
// user information up to its last "@", the password after its first ":". The host is what follows
// that "@". A "@" further on belongs to the path or query
// ("https://files.example.org:443/users/bob@example.org/rec.xml" holds none).
//
// True when the URL holds a password there.
bool UrlHasPassword(const std::string& url);
// Where the text before an "@" past the authority can only be meant for a user name and password
// typed with "#", "?" or "/" in them ("http://anna:#pw@host/f", "http://anna:/pw@host/f": the
// authority then ends in an empty or broken port, or at a fragment, which is never fetched), the URL
// names a host the user did not mean: it is refused with this text, and never fetched or kept.
inline constexpr const char* UNENCODED_DELIMITERS_TEXT =
    "The user name or password in the URL holds \"#\", \"?\" or \"/\": write them as %23, %3F and %2F.";
bool UrlHasUnencodedDelimiters(const std::string& url);
// The URL with its password replaced by the mask; also the text a refused URL was meant to hold.
std::string MaskUrlPassword(const std::string& url);
// What may be kept and offered again: the URL without its password ("scheme://user@host/..."), and
// nothing at all for a refused URL.
std::string WithoutUrlPassword(const std::string& url);
// The URL as the transfer program must read it: a user name and password holding "@", ":" or
// blanks percent-encoded, so the host is what follows the authority's last "@". A "%" stays as it is:
// a user may have encoded by hand already. Any other URL stays as typed. Whenever UrlHasPassword,
// this text holds a secret and goes only into a private file.
std::string UrlForTransfer(const std::string& url);

// The transfer program's text without the lines that carry credentials (Authorization and
// Proxy-Authorization headers, FTP PASS commands), with the password of every URL with user
// information in it masked: the URL's own forms (as typed, as transferred) in its masked form,
// and any other (a redirect's, the program's own spelling) where it names one.
std::string WithoutCredentials(const std::string& text, const std::string& url);

// Progress of a transfer, from the two forms a transfer program may write:
// - on standard output, lines ended by "\r" between a line holding
//   "-----START-----" and one holding "-----END-----", each "done/total";
// - on standard error, curl's own progress bar ("#####   42.5%").
// Each is passed to the callback as (done, total, user).
class CProgressParser
{
public:
    using Callback = std::function<void(unsigned long, unsigned long, void*)>;

    CProgressParser(Callback callback, void* user);

    void ParseOutput(const char* data, std::size_t size);
    void ParseProgressBar(const char* data, std::size_t size);
    // Standard output not ended by "\r" yet.
    const std::string& Unparsed() const { return m_line; }

private:
    void OutputLine(const std::string& line);
    void ProgressBarLine(const std::string& line);

    Callback m_callback;
    void* m_user;
    std::string m_line;
    bool m_started = false;
    bool m_ended = false;
    std::string m_barLine;
    long m_lastPercent = -1;
};

} // namespace ZEVO::Download
