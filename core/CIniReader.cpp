#include "core/CIniReader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ZEVO::Core {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

bool CIniReader::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

CIniReader::CIniReader(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    std::vector<std::string>* section = nullptr;
    for (const std::string& line : SplitLines(text)) {
        const std::string trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
            section = &m_sections[TrimBlanks(trimmed.substr(1, trimmed.size() - 2))];
            continue;
        }
        if (section)
            section->push_back(line);
    }
}

bool CIniReader::sectionExists(const std::string& name) const
{
    return m_sections.count(name) != 0;
}

std::vector<std::string>* CIniReader::getSectionData(const std::string& name)
{
    const auto found = m_sections.find(name);
    return found == m_sections.end() ? nullptr : &found->second;
}

} // namespace ZEVO::Core
