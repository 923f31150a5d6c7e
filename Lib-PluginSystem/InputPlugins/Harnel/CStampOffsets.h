#pragma once

#include "hl7model/CFdaDateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ZEVO::Harnel {

// Microseconds from a recording's start to the time stamps of its annotations, which mostly come
// in the common form (fourteen digits, a point and up to six digits of fraction) and share their
// minute with the stamp before: the minute is read once, by CFdaDateTime::DecodePlain, and the
// seconds and fraction are added to it. Exactly what DecodeDate gives; any other text is not
// taken here.
class CStampOffsets
{
public:
    // The start must be a valid time.
    explicit CStampOffsets(const CFdaDateTime& start);

    // The microseconds from the start to the time of the text (negative before the start), as
    // (time read by DecodeDate - start) counts them; empty for a text not in the common form, or
    // whose fields DecodeDate's plain road does not take (a second past 59, a month past 12, ...).
    std::optional<std::int64_t> Microseconds(std::string_view text);

private:
    CFdaDateTime m_start;
    // The first twelve digits of the last stamp taken, and the microseconds from the start to the
    // beginning of that minute; empty when the plain road does not take that minute.
    std::string m_minute;
    std::optional<std::int64_t> m_minuteOffset;
};

} // namespace ZEVO::Harnel
