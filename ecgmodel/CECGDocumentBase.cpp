#include "ecgmodel/CECGDocumentBase.h"

namespace ZEVO {

CECGDocumentBase::CECGDocumentBase()
{
    reserve(1);
}

CECGDocumentBase::~CECGDocumentBase()
{
    // Members go before bases: without this the annotated ECG would be destroyed while the
    // ECGs still point into its series.
    clear();
}

} // namespace ZEVO
