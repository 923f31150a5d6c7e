#pragma once

#include <boost/serialization/nvp.hpp>

#include <cstdint>

namespace ZEVO::Framework {

// What the main window remembers between runs, kept in "MainFrame.txt" in the configuration
// folder as a Boost text archive (class version 0).
class CMainFrameOptions
{
public:
    CMainFrameOptions() = default;
    virtual ~CMainFrameOptions() = default;

    // Width of the left pane in pixels.
    std::int32_t iLeftPaneSize = 200;

    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive& BOOST_SERIALIZATION_NVP(iLeftPaneSize);
    }
};

} // namespace ZEVO::Framework
