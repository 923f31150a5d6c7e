#pragma once

#include "ecgmodel/CECG.h"

class CAnnotatedECG;

namespace ZEVO::Harnel {

// One series of an HL7 file, decoded with the code-system vocabularies beside the plugin.
class CHarnelECG final : public CECG
{
public:
    // Binds to the series of component number - 1 (appended when the file has fewer) and decodes
    // it. Decoding errors leave as exceptions; missing vocabularies only cost lead labels.
    CHarnelECG(CAnnotatedECG& annotatedECG, const std::string& path, std::uint16_t number,
               ProgressFunction progress);
    ~CHarnelECG() override = default;
};

} // namespace ZEVO::Harnel
