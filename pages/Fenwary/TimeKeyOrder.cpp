/*
 * Keeps two counts of neighbouring pairs, rising and falling, in step with each insertion and
 * removal, so order is known without rereading the keys. Each change touches only the pairs around
 * the key.
 */
#include "pages/Fenwary/TimeKeyOrder.h"

namespace ZEVO::Fenwary {

namespace {

// Negative, 0 or positive as a ranks before, with or after b; an empty key (no time) after all.
int Rank(const std::string& a, const std::string& b)
{
    // A time followed by an empty key is thus a rising pair, which breaks descending order.
    if (a.empty() || b.empty())
        return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    return a.compare(b);
}

} // namespace

void TimeKeyOrder::Count(const std::string& first, const std::string& second, int change)
{
    const int rank = Rank(first, second);
    std::size_t& pairs = rank < 0 ? m_rising : m_falling;
    if (rank != 0)
        pairs = change > 0 ? pairs + 1 : pairs - 1;
}

void TimeKeyOrder::Inserted(const std::string* before, const std::string& key, const std::string* after)
{
    // The new key splits this pair. With 7 put between 9 and 5, falling goes from 1 to 0, then to
    // 2.
    if (before != nullptr && after != nullptr)
        Count(*before, *after, -1);
    if (before != nullptr)
        Count(*before, key, +1);
    if (after != nullptr)
        Count(key, *after, +1);
}

void TimeKeyOrder::Erased(const std::string* before, const std::string& key, const std::string* after)
{
    // The keys must be those counted before, or the unsigned counts go wrong.
    if (before != nullptr)
        Count(*before, key, -1);
    if (after != nullptr)
        Count(key, *after, -1);
    if (before != nullptr && after != nullptr)
        Count(*before, *after, +1);
}

void TimeKeyOrder::Clear()
{
    m_rising = 0;
    m_falling = 0;
}

} // namespace ZEVO::Fenwary
