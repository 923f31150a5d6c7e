#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanSamples.h"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <vector>

namespace ZEVO::Xorlan {

namespace {

using InputPlugins::WaveformPlace;

// The letter cases of CHANNEL the filter follows, as the places are numbered.
constexpr const char16_t* ChannelNames[] = {u"CHANNEL", u"channel", u"Channel"};

std::vector<WaveformPlace> ChannelPlaces()
{
    std::vector<WaveformPlace> places;
    for (const char* name : {"CHANNEL", "channel", "Channel"})
        places.push_back({{name}, "DATA", WaveformPlace::EText::Either});
    return places;
}

} // namespace

CXorlanSampleFilter::CXorlanSampleFilter(const std::string& path)
    : m_path(path), m_stamp(Core::StampOf(path)), m_filter(ChannelPlaces()), m_file(path, {})
{
}

void CXorlanSampleFilter::KeepReadMarkup()
{
    if (m_collecting && m_ended && m_filter.Followed() && Core::StampOf(m_path).IsSameState(m_stamp))
        InputPlugins::CFilteredMarkup::Keep(
            std::make_shared<const InputPlugins::CFilteredMarkup>(m_path, m_stamp, std::move(m_markup), m_filter));
    m_collecting = false;
    std::string().swap(m_markup);
}

bool CXorlanSampleFilter::TakeKeptMarkup()
{
    // The file whose pieces are read was stamped before the kept markup is looked for: a file
    // that changed in between differs from one of the two stamps, and its pieces are not read.
    m_kept = InputPlugins::CFilteredMarkup::Kept(m_path, m_filter.Places());
    if (m_kept)
        m_filter = m_kept->Filter();
    return m_kept != nullptr;
}

void CXorlanSampleFilter::KeepReadHead()
{
    if (m_collecting && !m_ended && m_filter.Followed() && Core::StampOf(m_path).IsSameState(m_stamp))
        InputPlugins::CFilteredMarkup::Keep(std::make_shared<const InputPlugins::CFilteredMarkup>(
            m_path, m_stamp, std::move(m_markup), m_filter, m_handed));
    m_collecting = false;
    std::string().swap(m_markup);
}

bool CXorlanSampleFilter::TakeKeptHead()
{
    // As TakeKeptMarkup: the file was stamped before the head is looked for.
    m_head = InputPlugins::CFilteredMarkup::KeptHead(m_path, m_filter.Places());
    if (!m_head)
        return false;
    m_filter = m_head->Filter();
    m_handed = m_head->Through();
    const std::string& markup = m_head->Markup();
    if (m_collecting)
        m_markup = markup;
    // The bytes handed to the parser since its last '<', as the head left them.
    const std::size_t open = markup.rfind('<');
    m_run = open == std::string::npos ? markup.size() : markup.size() - open - 1;
    return true;
}

std::size_t CXorlanSampleFilter::Filter(char* bytes, std::size_t length)
{
    m_handed += length;
    const std::size_t kept = m_filter.Filter(bytes, length);
    if (m_collecting) {
        m_ended = length == 0;
        m_collecting = m_filter.Followed() && m_markup.size() + kept <= InputPlugins::CFilteredMarkup::LongestMarkup;
        if (m_collecting)
            m_markup.append(bytes, kept);
        else
            std::string().swap(m_markup);
    }
    const char* at = bytes;
    const char* const end = bytes + kept;
    for (;;) {
        const auto* open = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
        m_run += static_cast<std::uint64_t>((open ? open : end) - at);
        if (m_run > LongestValue)
            throw xercesc::SAXException(u"A value, text or comment longer than 16 MiB is not read");
        if (!open)
            break;
        m_run = 0;
        at = open + 1;
    }
    return kept;
}

void CXorlanSampleFilter::ElementStarts(const XMLCh* qname)
{
    m_place = None;
    for (std::size_t place = 0; place < m_met.size(); ++place) {
        if (xercesc::XMLString::equals(qname, ChannelNames[place])) {
            m_place = place;
            m_ordinal = m_met[place]++;
            return;
        }
    }
}

CXorlanSampleFilter::EWhere CXorlanSampleFilter::Data(const InputPlugins::WaveformPieces*& pieces) const
{
    pieces = m_place == None ? nullptr : m_filter.Find(m_place, m_ordinal);
    if (pieces)
        return EWhere::File;
    // An element the filter does not follow reaches the parser whole while the filter still
    // follows the file; one it follows and did not take out may have been cut.
    return m_place == None && m_filter.Followed() ? EWhere::Parser : EWhere::Lost;
}

} // namespace ZEVO::Xorlan
