#include "Source/CStubsStateBlob.h"

#include "core/CBoundedTextIArchive.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <chrono>
#include <filesystem>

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

} // namespace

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

void CStubsStateBlob::ComputeCheckValues(std::int32_t& totalSize, std::int64_t& latestFileTime) const
{
    std::uint32_t size = 0;
    latestFileTime = 0;
    for (const auto& stub : stubs) {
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
        latestFileTime = std::max(latestFileTime, FileTimeOf(written));
    }
    totalSize = static_cast<std::int32_t>(size);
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
