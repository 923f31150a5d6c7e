#pragma once

#include "ecgmodel/CECG.h"
#include "hl7model/CAnnotatedECG.h"

#include <memory>
#include <vector>

namespace ZEVO {

// The ECGs of an opened file (the vector, in file order) and its header data. The rhythm
// ECGs work on series of m_annotatedECG.
class CECGDocumentBase : public std::vector<std::shared_ptr<CECG>>
{
public:
    // No ECGs (room for one), an empty annotated ECG.
    CECGDocumentBase();

    // Releases the ECGs before the annotated ECG whose series they work on.
    virtual ~CECGDocumentBase();

    CAnnotatedECG m_annotatedECG;
};

} // namespace ZEVO
