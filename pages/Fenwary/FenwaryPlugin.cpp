// Fenwary.so: the study-tree page, created by the main window through GetExportedClass.
#include "core/CExportedClass.h"
#include "pages/Fenwary/CFenwary.h"

using ZEVO::Fenwary::CFenwary;

ZEVO_EXPORT_CLASS(CFenwary)
