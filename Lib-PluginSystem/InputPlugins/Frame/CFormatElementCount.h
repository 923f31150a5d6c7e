#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::InputPlugins {

// A file is read as one recording. A format's element may stand anywhere in its file, so a file
// can hold it more than once (two exports in one, an empty or a header-only element beside the
// real one), and steps that read "the" element by a path would mix what they find: one
// recording's patient beside another's waveforms. Every reader of such a format counts the
// format's elements that a pass over the file reports, as its recognition matches them, and
// refuses a file that holds more than one, in its recognition and in its reads alike.
class CFormatElementCount
{
public:
    // names: the names of the format's element (one of them names each; ASCII letter case aside).
    explicit CFormatElementCount(std::vector<std::string> names) : m_names(std::move(names)) {}

    // One element as a pass reports it: its local name, or where that is empty (namespaces off)
    // its name as written, whose prefix does not count.
    void Take(const XMLCh* localname, const XMLCh* qname);
    // One element that the caller matched itself.
    void Add() { ++m_count; }

    std::size_t Count() const { return m_count; }
    // Empty while at most one was counted; else the refusal of the file at path: "'<path>' holds
    // <count> <names> elements; a file is read when it holds one".
    std::string Refusal(const std::string& path) const;

    // The names as a text names them: "A", "A or B", "A, B or C".
    static std::string NamesText(const std::vector<std::string>& names);

private:
    std::vector<std::string> m_names;
    std::size_t m_count = 0;
};

} // namespace ZEVO::InputPlugins
