#pragma once

#include "core/CXmlDomNode.h"

#include <functional>
#include <string>

class CTag;

// Header filling from a plugin's INI file: constant values (FIXED-INPUT), copies of one header
// value into another (SWITCH-INPUT) and values taken from the source file by XPath
// (SPECIAL-INPUT). Lines are used as they stand: blanks around "=" belong to the pieces.
namespace ZEVO::InputPlugins {

// Where the INI lines write and read header values: tag paths or abbreviations.
struct IniTarget {
    std::function<void(const std::string& path, const std::string& value)> set;
    // The value at the path, empty when it holds nothing.
    std::function<std::string(const std::string& path)> get;
};

// The annotated-ECG tree of a document as an INI target.
IniTarget TagTarget(CTag* target);

// The namespace SPECIAL-INPUT XPaths use in the HL7 plugin, under the prefix "ns".
inline constexpr const char* Hl7Namespace = "urn:hl7-org:v3";

// FIXED-INPUT lines target=value, then SWITCH-INPUT lines target=source. A line is cut at every
// "=": the first piece is the target, the second the value or source, further pieces are ignored;
// a line without "=" is skipped. A missing file or section does nothing.
void ApplyFixedAndSwitchInput(const char* iniPath, const IniTarget& target);
void ApplyFixedAndSwitchInput(const char* iniPath, CTag* target);

// ApplyFixedAndSwitchInput, then every SPECIAL-INPUT line target=xpath (cut at the first "=")
// sets the target to the text the XPath selects from root (the empty text when nothing is
// found). An XPath the DOM refuses raises Core::CXmlDomError and ends the pass.
void ApplySpecialInput(const char* iniPath, const Core::CXmlDomNode& root, const IniTarget& target);
void ApplySpecialInput(const char* iniPath, const Core::CXmlDomNode& root, CTag* target);

// Whether the INI file's SPECIAL-INPUT section holds lines: they may take any value of the file.
bool HasSpecialInput(const char* iniPath);

// ApplyFixedAndSwitchInput; then, only when SPECIAL-INPUT holds lines, parses the source file
// (with the HL7 namespace bound to "ns" when asked) and, when it parses, applies the special
// lines as ApplySpecialInput does. A source that does not parse leaves the fixed and switched
// values only.
void ApplyIniInput(const char* iniPath, const char* sourceFile, const IniTarget& target, bool hl7Namespace);
void ApplyIniInput(const char* iniPath, const char* sourceFile, CTag* target, bool hl7Namespace);

} // namespace ZEVO::InputPlugins
