#pragma once

#include "hl7model/CTagSubtreeStore.h"

namespace ZEVO::Harnel {

// Defers the top-level annotations of every annotation set (each "component" of a
// CFdaAnnotationSet, in any series, derived ones included): a day-long recording carries hundreds
// of thousands of them, and the reader imports them one at a time.
class CAnnotationComponentStore final : public CTagSubtreeStore
{
public:
    bool Defers(const CTag& parent, std::string_view name) const override;
    std::string_view ScannedName() const override { return "component"; }
    // Logged at INFO: the annotations are read all the same, by the parser.
    void NotTakenFromBytes(unsigned long long offset, std::string_view reason) override;
};

} // namespace ZEVO::Harnel
