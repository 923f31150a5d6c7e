#pragma once

// URLs holding a password a user typed as it is, each with what must come of it wherever the URL
// goes. The transfer program reads a password only in the URL's authority (up to the first "/",
// "?" or "#"); where a user meant text further on for one, that text is secret as well, and the
// URL, which names another host than the one meant, is neither fetched nor kept.
struct UrlPasswordCase
{
    const char* url;
    const char* secret;   // text that must never show, be kept or reach a command line
    const char* masked;   // as shown in messages
    const char* kept;     // as stored and offered again
    const char* transfer; // as the transfer program reads it from its private options file; null
                          // where the URL is refused
};

inline constexpr UrlPasswordCase URL_PASSWORD_CASES[] = {
    // "@", ":" and blanks in the authority: the host is what follows its last "@".
    {"http://anna:@tw1n@127.0.0.1/f.xml", "@tw1n", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%40tw1n@127.0.0.1/f.xml"},
    {"http://anna::col:on@127.0.0.1/f.xml", ":col:on", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%3Acol%3Aon@127.0.0.1/f.xml"},
    {"http://anna: pa ss @127.0.0.1/f.xml", "pa ss", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%20pa%20ss%20@127.0.0.1/f.xml"},
    {"http://anna:90210@127.0.0.1/f.xml", "90210", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:90210@127.0.0.1/f.xml"},
    // No scheme (the transfer program takes http), also with a "://" in the query; a scheme in
    // capitals, with one slash; "ftp:" without a slash is no scheme but the user name.
    {"anna:Pw3x@127.0.0.1/r?u=http://x", "Pw3x", "anna:********@127.0.0.1/r?u=http://x",
     "anna@127.0.0.1/r?u=http://x", "anna:Pw3x@127.0.0.1/r?u=http://x"},
    {"HTTP:/anna:Pw4y@127.0.0.1/f.xml", "Pw4y", "HTTP:/anna:********@127.0.0.1/f.xml", "HTTP:/anna@127.0.0.1/f.xml",
     "HTTP:/anna:Pw4y@127.0.0.1/f.xml"},
    {"ftp:anna:Pw5z@127.0.0.1/f.xml", "anna:Pw5z", "ftp:********@127.0.0.1/f.xml", "ftp@127.0.0.1/f.xml",
     "ftp:anna%3APw5z@127.0.0.1/f.xml"},
    // "#", "?" or "/" typed into a password end the authority: the transfer program would read the
    // host "anna" (with an empty, a broken or no port) and the rest as path, query or fragment. What
    // the user meant for a password is secret, and the URL is refused.
    {"http://anna:#secret@127.0.0.1/f.xml", "#secret", "http://anna:********@127.0.0.1/f.xml", "", nullptr},
    {"http://anna:2024#x@127.0.0.1/f.xml", "2024#x", "http://anna:********@127.0.0.1/f.xml", "", nullptr},
    {"http://anna:?q=1@127.0.0.1/f.xml", "?q=1", "http://anna:********@127.0.0.1/f.xml", "", nullptr},
    {"http://anna:/sl/ash@127.0.0.1/f.xml", "/sl/ash", "http://anna:********@127.0.0.1/f.xml", "", nullptr},
    {"http://anna:123456/x@127.0.0.1/f.xml", "123456/x", "http://anna:********@127.0.0.1/f.xml", "", nullptr},
    {"anna:pw#1@127.0.0.1/f.xml", "pw#1", "anna:********@127.0.0.1/f.xml", "", nullptr},
};

// URLs without a password whose path or query holds ":" and "@": a host with a port or none, then a
// "/" or "?". Each is fetched from the host it names, shown and kept as typed.
inline constexpr const char* URLS_WITHOUT_PASSWORD[] = {
    "http://localhost/ecg/08:00@127.0.0.1:9/f.xml",
    "https://files.example.org:443/users/bob@example.org/rec.xml",
    "http://[::1]:8080/a@b.xml",
    "http://anna:8080/x@127.0.0.1/f.xml",
    "http://anna:65535?k=v@127.0.0.1/f.xml",
    "127.0.0.1/studies/2024-05-01T08:00/anna@ward3.xml",
};
