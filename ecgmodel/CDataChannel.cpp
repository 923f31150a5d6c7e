#include "ecgmodel/CDataChannel.h"

namespace ZEVO {

template class CDataChannel<short>;

} // namespace ZEVO
