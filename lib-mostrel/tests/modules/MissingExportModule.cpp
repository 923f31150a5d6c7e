// A library that looks like a module library but exports no GetExportedClass.
#include "lib-mostrel/CDllModule.h"

extern "C" __attribute__((visibility("default"))) int GetExportedClassMissing()
{
    return 0;
}
