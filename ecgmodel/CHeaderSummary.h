#pragma once

class CAnnotatedECG;

namespace ZEVO {

// The part of a document's header that survives an unload. The owner of the document decides
// which part: the document pool keeps the brief information.
class CHeaderSummary
{
public:
    virtual ~CHeaderSummary() = default;

    // Takes what to keep from the full header.
    virtual void Collect(CAnnotatedECG& header) = 0;
    // Writes what Collect took into the cleaned header.
    virtual void Restore(CAnnotatedECG& header) = 0;
};

} // namespace ZEVO
