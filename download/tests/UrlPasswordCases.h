#pragma once

// URLs whose password a user typed as it is, each with what must come of it wherever the URL goes.
// Several can be read in two ways (a host and a port, or a user and a password); what either
// reading could take for a password is secret.
struct UrlPasswordCase
{
    const char* url;
    const char* secret;   // text that must never show, be kept or reach a command line
    const char* masked;   // as shown in messages
    const char* kept;     // as stored and offered again
    const char* transfer; // as the transfer program reads it from its private options file
};

inline constexpr UrlPasswordCase URL_PASSWORD_CASES[] = {
    {"http://anna:#secret@127.0.0.1/f.xml", "#secret", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%23secret@127.0.0.1/f.xml"},
    {"http://anna:2024#x@127.0.0.1/f.xml", "2024#x", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:2024%23x@127.0.0.1/f.xml"},
    {"http://anna:?q=1@127.0.0.1/f.xml", "?q=1", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%3Fq=1@127.0.0.1/f.xml"},
    {"http://anna:/sl/ash@127.0.0.1/f.xml", "/sl/ash", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%2Fsl%2Fash@127.0.0.1/f.xml"},
    {"http://anna:@tw1n@127.0.0.1/f.xml", "@tw1n", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%40tw1n@127.0.0.1/f.xml"},
    {"http://anna::col:on@127.0.0.1/f.xml", ":col:on", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%3Acol%3Aon@127.0.0.1/f.xml"},
    {"http://anna: pa ss @127.0.0.1/f.xml", "pa ss", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:%20pa%20ss%20@127.0.0.1/f.xml"},
    {"http://anna:90210@127.0.0.1/f.xml", "90210", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:90210@127.0.0.1/f.xml"},
    // Digits and "/" or "?": also a host "anna" with a port, which the transfer program is given.
    {"http://anna:8080/x@127.0.0.1/f.xml", "8080/x", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:8080/x@127.0.0.1/f.xml"},
    {"http://anna:65535?k=v@127.0.0.1/f.xml", "65535?k=v", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:65535?k=v@127.0.0.1/f.xml"},
    // More digits than a port has.
    {"http://anna:123456/x@127.0.0.1/f.xml", "123456/x", "http://anna:********@127.0.0.1/f.xml",
     "http://anna@127.0.0.1/f.xml", "http://anna:123456%2Fx@127.0.0.1/f.xml"},
    // No scheme (the transfer program takes http), also with a "://" in the query.
    {"anna:pw#1@127.0.0.1/f.xml", "pw#1", "anna:********@127.0.0.1/f.xml", "anna@127.0.0.1/f.xml",
     "anna:pw%231@127.0.0.1/f.xml"},
    {"anna:Pw3x@127.0.0.1/r?u=http://x", "Pw3x", "anna:********@127.0.0.1/r?u=http://x",
     "anna@127.0.0.1/r?u=http://x", "anna:Pw3x@127.0.0.1/r?u=http://x"},
};
