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

// A URL's password: where a URL can be read in more than one way ("http://anna:2024/x@host/f",
// "http://anna:#pw@host/f"), what any of the readings could take for a password counts as one.
//
// True when the URL may hold a password ("scheme://user:password@host").
bool UrlHasPassword(const std::string& url);
// The URL with that password replaced by the mask.
std::string MaskUrlPassword(const std::string& url);
// The URL with that password left out ("scheme://user@host/..."): what may be kept and offered
// again.
std::string WithoutUrlPassword(const std::string& url);
// The URL as the transfer program must read it: the user name and password typed as they are,
// "#", "?", "/", "@", ":" and blanks included, percent-encoded, so they cannot end the user
// information early. A "%" stays as it is: a user may have encoded by hand already. A URL whose
// text before its first "/" or "?" is a host and a port ("http://host:8080/a@b") stays as typed.
// Whenever UrlHasPassword, this text holds a secret and goes only into a private file.
std::string UrlForTransfer(const std::string& url);

// The text without the lines that carry credentials (Authorization and
// Proxy-Authorization headers, FTP PASS commands); each of the URL's forms
// (as typed, as transferred), where it appears, in its masked form.
std::string WithoutCredentials(const std::string& text, const std::vector<std::string>& urls,
                               const std::string& maskedUrl);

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
