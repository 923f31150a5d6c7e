#include "ecgmodel/CECGDocument.h"

namespace ZEVO {

CECGDocument::CECGDocument(const char* formatName, const std::string& path, ProgressFunction progress)
    : m_formatName(formatName != nullptr ? formatName : "")
    , m_path(path)
    , m_progress(std::move(progress))
{
}

} // namespace ZEVO
