#pragma once

#include <map>
#include <string>
#include <vector>

namespace ZEVO::Core {

// Reads an INI file into its sections. A section starts with a line "[name]"
// (blanks around it ignored; names compare without regard to ASCII letter
// case); its data are the following lines as they stand, without their line
// ends (LF, CR LF or a lone CR), in file order. Blank lines, lines starting
// with ";" (after blanks) and lines before the first section are left out; a
// section that appears twice gathers the lines of both. A missing or
// unreadable file gives a reader without sections.
class CIniReader
{
public:
    explicit CIniReader(const std::string& path);
    virtual ~CIniReader() = default;

    bool sectionExists(const std::string& name) const;
    // The reader's own lines of the section, or null when there is no such section.
    std::vector<std::string>* getSectionData(const std::string& name);

private:
    struct NoCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::vector<std::string>, NoCaseLess> m_sections;
};

} // namespace ZEVO::Core
