#pragma once

#include <cstddef>
#include <string>

namespace ZEVO::Fenwary {

// Whether the time keys (RowTimeKey) of a row's children run in order, kept up as children come
// and go: the neighbouring pairs out of order each way are counted. A key without time ranks
// after every time. While the keys fall (or rise, for siblings in ascending order) from one child
// to the next, the siblings that sort before a new time session are the first ones, whatever its
// start: its place is found by halving instead of by asking each sibling.
class TimeKeyOrder
{
public:
    // key came in between before and after (null: an end of the siblings).
    void Inserted(const std::string* before, const std::string& key, const std::string* after);
    // key went from between before and after.
    void Erased(const std::string* before, const std::string& key, const std::string* after);
    void Clear();
    // True while no key is followed by a greater one (descending) or a smaller one (ascending).
    bool InOrder(bool ascending) const { return ascending ? m_falling == 0 : m_rising == 0; }

private:
    void Count(const std::string& first, const std::string& second, int change);

    // Neighbouring pairs whose second key ranks above the first, and below it.
    std::size_t m_rising = 0;
    std::size_t m_falling = 0;
};

} // namespace ZEVO::Fenwary
