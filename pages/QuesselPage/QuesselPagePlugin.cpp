// QuesselPage.so: the serial-comparison page, created by the main window through GetExportedClass.
#include "core/CExportedClass.h"
#include "pages/QuesselPage/CQuesselPage.h"

using ZEVO::QuesselPage::CQuesselPage;

ZEVO_EXPORT_CLASS(CQuesselPage)
