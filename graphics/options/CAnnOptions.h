#pragma once

#include <cstdint>

namespace ZEVO::Graphics {

// How annotations of one kind are shown.
class CAnnOptions
{
public:
    CAnnOptions();
    void Defaults();

    std::uint32_t RegionColor;  // shading between onset and offset
    std::uint32_t CaliperColor;
    std::int32_t State;         // 0 not drawn, 1 selected, 2 drawn normally; never saved
    bool DisplayCaliper;
    bool DisplayRegion;
    bool DisplayLabel;
    bool HasRegion;             // false: this kind has no region at all

    bool operator==(const CAnnOptions& other) const = default;
};

} // namespace ZEVO::Graphics
