/*
 * Estimates the time left by assuming that all jobs take the mean time of the started ones.
 */
#include "graphics/dialogs/ProgressEstimate.h"

#include <cmath>
#include <cstdio>

namespace ZEVO::Graphics {

std::string ProgressEstimateText(std::uint32_t jobsStarted, std::int32_t jobCount, double elapsedSeconds)
{
    // This also keeps a count of zero away from the division below.
    if (jobsStarted <= 2)
        return "Calculating time...";
    const double elapsed = std::trunc(elapsedSeconds + (elapsedSeconds < 0 ? -0.5 : 0.5));
    // With 4 of 10 jobs started after 20 seconds: 10 * 20 / 4 - 20 = 30 seconds left.
    const double remaining = std::trunc(static_cast<double>(jobCount) * elapsed / jobsStarted - elapsed);
    return RemainingTimeText(static_cast<std::int64_t>(remaining));
}

std::string RemainingTimeText(std::int64_t remainingSeconds)
{
    // A job that took longer than the mean of the started ones can make the estimate negative.
    if (remainingSeconds < 0)
        remainingSeconds = 0;
    const long long hours = remainingSeconds / 3600;
    const long long minutes = remainingSeconds / 60 % 60;
    const long long seconds = remainingSeconds % 60;
    std::string text = "Estimated time to complete work: ";
    char part[32];
    // Zero hours or minutes are left out: 3725 gives "01 hours 02 mins 05 secs", 3600 gives "01
    // hours 00 secs".
    if (hours != 0) {
        std::snprintf(part, sizeof part, "%02lld hours ", hours);
        text += part;
    }
    if (minutes != 0) {
        std::snprintf(part, sizeof part, "%02lld mins ", minutes);
        text += part;
    }
    std::snprintf(part, sizeof part, "%02lld secs", seconds);
    return text + part;
}

} // namespace ZEVO::Graphics
