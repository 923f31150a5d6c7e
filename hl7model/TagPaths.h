#pragma once

#include <string>

// Paths that address one value of an annotated-ECG tree, and the fixed abbreviations that callers
// may write in their place.
//
// A path is a text of steps separated by "/": element names (letter case ignored), each with an
// optional index in square brackets for a repeated child ("component[0]"; -1 appends a new
// element), and as its last step an optional attribute ("@code", "@xsi:type"). The first step
// names the tag on which the path is walked: "/AnnotatedECG/component[0]/series/code/@code".

// Splits the first step and the beginning of the second off *path: *name is the element name of
// the first step and *index its bracketed index, *attribute an attribute that follows it directly
// ("/id/@root" gives name "id" and attribute "root"), *child and *childIndex the element name and
// index of the second step. What remains is written back into *path. Every output is emptied
// first. False only when the path is empty or made of slashes alone. No argument may be null.
bool ParseXPath(std::string* path, std::string* name, std::string* child, std::string* attribute,
                std::string* index, std::string* childIndex);

// The path for an abbreviation such as "SUBJECTID" or "subject_id_@extension": the key is
// upper-cased, attribute suffixes ("_@EXTENSION", "_@ROOT", "_@CODESYSTEMNAME", "_@CODESYSTEM",
// "_@CODE", "_@DISPLAYNAME", "_@VALUE", "_@UNIT", "_@INCLUSIVE") are cut off and become a last
// attribute step, and the rest is looked up in the fixed table. An empty key or one that starts
// with "/" is a path and comes back unchanged; an unknown key gives an empty path (followed by
// the attribute step of its suffix, if any, which names nothing). key must not be null.
std::string MapAbbreviationToXPath(const char* key);
