#pragma once

#include "ecgmodel/CECG.h"

class CAnnotatedECG;
class CTagSubtreeStore;

namespace ZEVO::Harnel {

class CDigitsSink;

// One series of an HL7 file, decoded with the code-system vocabularies beside the plugin.
class CHarnelECG final : public CECG
{
public:
    // Binds to the series of component number - 1 (appended when the file has fewer) and decodes
    // it. Decoding errors leave as exceptions; missing vocabularies only cost lead labels.
    // digits holds the samples decoded while the file was read (null: they are in the tree);
    // annotations the annotations the read recorded (null: they are in the tree).
    CHarnelECG(CAnnotatedECG& annotatedECG, const std::string& path, std::uint16_t number,
               ProgressFunction progress, CDigitsSink* digits = nullptr, CTagSubtreeStore* annotations = nullptr);
    ~CHarnelECG() override = default;
};

} // namespace ZEVO::Harnel
