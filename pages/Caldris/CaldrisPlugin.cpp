// Caldris.so: the graphics page, created by the main window through GetExportedClass.
#include "core/CExportedClass.h"
#include "pages/Caldris/CCaldris.h"

using ZEVO::Caldris::CCaldris;

ZEVO_EXPORT_CLASS(CCaldris)
