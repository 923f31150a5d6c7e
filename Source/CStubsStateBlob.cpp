#include "Source/CStubsStateBlob.h"

#include "core/CBoundedTextIArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01 (UTC).
constexpr std::int64_t TicksFrom1601To1970 = 116444736000000000LL;

std::int64_t FileTimeOf(fs::file_time_type time)
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration_cast<Ticks>(since1970).count() + TicksFrom1601To1970;
}

// A text given to a parser a slice at a time, the stop request asked before each slice: once it
// answers true the text ends there for the parser, which then fails or ends early.
class CSlicedText : public std::streambuf
{
public:
    CSlicedText(const std::string& text, const CStubsStateBlob::StopRequest& stop)
        : m_text(text)
        , m_stop(stop)
    {
    }

    bool Stopped() const { return m_stopped; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_next >= m_text.size() || m_stopped || (m_stop && (m_stopped = m_stop())))
            return traits_type::eof();
        // The text from its start stays behind the slice, so that the parser may put back what it
        // read across a slice's edge.
        char* const start = const_cast<char*>(m_text.data());
        const std::size_t length = std::min(CStubsStateBlob::SliceBytes, m_text.size() - m_next);
        setg(start, start + m_next, start + m_next + length);
        m_next += length;
        return traits_type::to_int_type(*gptr());
    }

private:
    const std::string& m_text;
    const CStubsStateBlob::StopRequest& m_stop;
    std::size_t m_next = 0;
    bool m_stopped = false;
};

} // namespace

bool CStubsStateBlob::Load(const std::string& text, const StopRequest& stop)
{
    CSlicedText slices(text, stop);
    std::istream stream(&slices);
    try {
        ZEVO::Core::CBoundedTextIArchive archive(stream, text.size());
        archive >> boost::serialization::make_nvp("StubsState", *this);
    } catch (const boost::archive::archive_exception& error) {
        if (!slices.Stopped())
            throw std::runtime_error(std::string("Error in deserialization: ") + error.what());
    }
    return !slices.Stopped();
}

std::string CStubsStateBlob::KeyOf(const std::string& path, const std::string& folder)
{
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Only a whole leading folder is cut: a folder text met elsewhere in a path would give two
    // files one key, and one of them would be lost from the state file.
    if (!base.empty() && base != "/" && path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0
        && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    std::string key = path;
    const std::size_t slash = key.find('/');
    if (slash != std::string::npos)
        key.erase(slash, 1);
    return key;
}

bool CStubsStateBlob::ComputeCheckValues(std::int32_t& totalSize, std::int64_t& latestFileTime,
                                         const StopRequest& stop) const
{
    std::uint32_t size = 0;
    std::int64_t latest = 0;
    for (const auto& stub : stubs) {
        if (stop && stop())
            return false;
        const fs::path file = folder + "/" + stub.first;
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            continue;
        const std::uintmax_t bytes = fs::file_size(file, error);
        if (error)
            continue;
        const fs::file_time_type written = fs::last_write_time(file, error);
        if (error)
            continue;
        size += static_cast<std::uint32_t>(bytes);
        latest = std::max(latest, FileTimeOf(written));
    }
    totalSize = static_cast<std::int32_t>(size);
    latestFileTime = latest;
    return true;
}

template <class Archive>
void CStubsStateBlob::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar & BOOST_SERIALIZATION_NVP(TotalSize);
    ar & BOOST_SERIALIZATION_NVP(mostRecentFileTime);
    ar & boost::serialization::make_nvp("folder", folder);
    ar & BOOST_SERIALIZATION_NVP(stubs);
}

template void CStubsStateBlob::serialize(boost::archive::text_oarchive&, const unsigned int);
template void CStubsStateBlob::serialize(ZEVO::Core::CBoundedTextIArchive&, const unsigned int);
