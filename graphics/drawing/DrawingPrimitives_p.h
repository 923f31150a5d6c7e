#pragma once

#include <algorithm>
#include <cmath>

namespace ZEVO::Graphics {

// The ticks of a time ruler as DrawRuler puts them down. Tick k lies trunc(k x q) pixels from the
// ruler's left edge, ticks up to width pixels, the tenth ones long, none within labelWidth pixels
// of the edge. Where several ticks fall on one column (a day on one screen puts 450 on each),
// tick(d, tenth) is called once for the column d: long when a tenth tick is among them. With
// everyTick, it is called for each tick, in order.
template <class Tick>
void ForEachRulerTick(long long width, double q, long long labelWidth, bool everyTick, Tick tick)
{
    const auto column = [q](long long k) { return static_cast<long long>(k * q); };
    for (long long k = 0; q > 0.0;) {
        // Compared before it is cut to a whole number: a scale too large for one ends the ruler.
        if (!(static_cast<double>(k) * q < static_cast<double>(width)))
            return;
        const long long d = column(k);
        long long next = k + 1; // the first tick of another column
        if (!everyTick && q < 1.0) {
            next = std::max(k + 1, static_cast<long long>(std::ceil((d + 1) / q)));
            while (next - 1 > k && column(next - 1) > d)
                --next;
            while (column(next) <= d)
                ++next;
        }
        if (d >= labelWidth)
            tick(d, (k + 9) / 10 * 10 < next);
        k = next;
    }
}

} // namespace ZEVO::Graphics
