// Lintaro.so: the detail page, created by the main window through GetExportedClass.
#include "core/CExportedClass.h"
#include "pages/Lintaro/CLintaro.h"

using ZEVO::Lintaro::CLintaro;

ZEVO_EXPORT_CLASS(CLintaro)
