/*
 * Pins the calibration rules of a channel of 16-bit samples: which resolutions and sample rates it
 * accepts, how a scale becomes a whole-number resolution, and what a copy takes over. Two helpers
 * turn a thrown std::logic_error into its text, with an empty string for success, so that inputs
 * can be compared with messages directly. The setter tests start from resolution 7, which none of
 * their inputs yields, so an unwanted write shows up.
 */
#include "ecgmodel/CDataChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace ZEVO;
using Channel = CDataChannel<short>;

namespace {

const CLeadID ChannelLead(LeadSpecification::II, "");

// The channel lives just inside the try block, since all that counts is whether its constructor
// throws. An exception outside std::logic_error passes through and fails the test.
std::string ConstructionError(std::uint16_t resolution, std::uint32_t sampleRate)
{
    try {
        Channel channel(ChannelLead, resolution, sampleRate);
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

std::string ScaleError(Channel& channel, float scale)
{
    try {
        channel.SetScale(scale);
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CDataChannel, ConstructionKeepsCalibration)
{
    const Channel channel(ChannelLead, 200, 500);
    EXPECT_TRUE(channel.m_samples.empty());
    EXPECT_EQ(channel.m_lead.m_label, "II");
    EXPECT_EQ(channel.m_leadQuality, 0);
    EXPECT_EQ(channel.m_resolution, 200);
    EXPECT_EQ(channel.m_sampleRate, 500u);
    EXPECT_EQ(channel.m_startOffset, 0);
    EXPECT_EQ(channel.m_missingSample, -32768);
}

TEST(CDataChannel, ConstructionRefusesZeroCalibration)
{
    EXPECT_EQ(ConstructionError(0, 500), "Resolution cannot be 0");
    EXPECT_EQ(ConstructionError(200, 0), "SampleRate cannot be 0");
    // With both values at zero the resolution is the one reported, so its check comes first.
    EXPECT_EQ(ConstructionError(0, 0), "Resolution cannot be 0");
    EXPECT_EQ(ConstructionError(1, 1), "");
}

TEST(CDataChannel, SetScaleRoundsInverse)
{
    // The resolution is 1 / scale rounded to the nearest whole number: 1 / 0.00488 is about 204.9
    // and gives 205, where truncation alone would give 204. The last case reaches the top of the
    // 16-bit range.
    const struct {
        float scale;
        std::uint16_t resolution;
    } cases[] = {
        {0.005f, 200}, {0.00488f, 205}, {1.0f, 1}, {0.5f, 2}, {1.0f / 65535.0f, 65535},
    };
    for (const auto& c : cases) {
        Channel channel(ChannelLead, 7, 500);
        channel.SetScale(c.scale);
        EXPECT_EQ(channel.m_resolution, c.resolution) << c.scale;
    }
}

TEST(CDataChannel, SetScaleRefusesWithoutChange)
{
    // A zero of either sign has its own text; the other inputs are judged by their inverse.
    // Infinity has the inverse 0 and -0.005 gives about -200, so both are too low. NaN compares
    // false with every number, so a plain test for <= 0 would let it through. The inverse of the
    // smallest denormal, about 7e44, is beyond a float and must still count as too large.
    const struct {
        float scale;
        const char* text;
    } cases[] = {
        {0.0f, "Scale cannot be 0"},
        {-0.0f, "Scale cannot be 0"},
        {3.0f, "Resolution cannot be <=0"}, // 0.83 truncates to 0
        {std::numeric_limits<float>::quiet_NaN(), "Resolution cannot be <=0"},
        {std::numeric_limits<float>::infinity(), "Resolution cannot be <=0"},
        {-0.005f, "Resolution cannot be <=0"},
        {1.0f / 70000.0f, "Resolution cannot be >65535"}, // would wrap to 4464 in 16 bits
        {std::numeric_limits<float>::denorm_min(), "Resolution cannot be >65535"},
    };
    for (const auto& c : cases) {
        Channel channel(ChannelLead, 7, 500);
        EXPECT_EQ(ScaleError(channel, c.scale), c.text) << c.scale;
        EXPECT_EQ(channel.m_resolution, 7) << c.scale;
    }
}

TEST(CDataChannel, SetResolutionRefusesZero)
{
    Channel channel(ChannelLead, 7, 500);
    try {
        channel.SetResolution(0);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // The setter says "<=0" where the constructor says "cannot be 0" for the same value.
        EXPECT_STREQ(e.what(), "Resolution cannot be <=0");
    }
    EXPECT_EQ(channel.m_resolution, 7);
    channel.SetResolution(1000);
    EXPECT_EQ(channel.m_resolution, 1000);
}

TEST(CDataChannel, CopyTakesSamplesAndCalibrationButResetsMarker)
{
    Channel source(CLeadID(LeadSpecification::CUSTOM_LEAD, "Nehb D"), 200, 1000);
    // The third sample equals the default marker and is copied as it stands.
    source.m_samples = {1, -2, -32768, 4};
    source.m_startOffset = 12;
    source.m_leadQuality = 3;
    // Moved off its default, so that a copy which took the marker over would be noticed.
    source.m_missingSample = 0;

    const Channel copy(source);
    EXPECT_EQ(copy.m_samples, source.m_samples);
    EXPECT_EQ(copy.m_lead.m_label, "Nehb D");
    EXPECT_EQ(copy.m_leadQuality, 3);
    EXPECT_EQ(copy.m_resolution, 200);
    EXPECT_EQ(copy.m_sampleRate, 1000u);
    EXPECT_EQ(copy.m_startOffset, 12);
    EXPECT_EQ(copy.m_missingSample, -32768);

    Channel assigned(ChannelLead, 1, 1);
    assigned = source;
    EXPECT_EQ(assigned.m_samples, source.m_samples);
    EXPECT_EQ(assigned.m_lead.m_code, LeadSpecification::CUSTOM_LEAD);
    EXPECT_EQ(assigned.m_missingSample, -32768);
    // Self-assignment must not clear the samples before it has read them.
    assigned = assigned;
    EXPECT_EQ(assigned.m_samples.size(), 4u);
}
