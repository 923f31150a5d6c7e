#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Reads the content of one element (what stands between its start tag and its end tag) from a
// file's bytes, strictly: only what it reads exactly as the parser would, and it refuses anything
// else with a reason, so that the caller hands those bytes to the parser instead. It takes
// elements with ASCII names (at most one prefix), attributes in single or double quotes, and text
// of printable ASCII, tabs and line feeds. It refuses references, comments, CDATA sections,
// instructions, carriage returns, other control bytes and every byte from 0x7F on, namespace
// declarations, repeated attributes, end tags that do not match, and nesting past a limit.
// Names are not resolved here: the caller knows the prefixes in scope.
class CXmlContentScanner
{
public:
    enum class Outcome { Complete, NeedsMore, Refused };
    enum class Kind { Start, Text, End };

    struct Attribute
    {
        std::string_view qname;
        // As the file holds it: a tab or a line feed in it stands for a space.
        std::string_view value;
        // The length of qname's prefix, 0 for a name without one (a name never opens with ':').
        std::size_t prefix = 0;
    };
    // One thing the content holds, in file order. A start's attributes are attributes[first] on.
    struct Item
    {
        Kind kind;
        // A start's or an end's element name; a text's characters.
        std::string_view text;
        std::size_t first = 0;
        std::size_t count = 0;
        // A start's: the length of its name's prefix, 0 for a name without one.
        std::size_t prefix = 0;
    };

    // Reads bytes from the content's first byte on. Complete: the content ends at Consumed(), the
    // '<' of the end tag that closes the element; Items() and Attributes() then hold it, as views
    // into bytes. NeedsMore: bytes ends before that (a caller that can read no more refuses).
    // Refused: Reason() says why, at Consumed() bytes in. Elements nest at most levels deep.
    Outcome Scan(std::string_view bytes, int levels);

    const std::vector<Item>& Items() const { return m_items; }
    const std::vector<Attribute>& Attributes() const { return m_attributes; }
    std::size_t Consumed() const { return m_consumed; }
    // After Complete: the content's bytes, the first Consumed() of those read.
    std::string_view Content() const { return m_content; }
    std::string_view Reason() const { return m_reason; }

private:
    Outcome Refuse(std::size_t at, std::string_view reason);

    std::vector<Item> m_items;
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_open;
    std::size_t m_consumed = 0;
    std::string_view m_content;
    std::string_view m_reason;
};
