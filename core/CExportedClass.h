#pragma once

#include "core/CObject.h"

namespace ZEVO::Core {

// What a module library's GetExportedClass hands out: the class name and the
// function that creates one object of it (the caller owns the object).
struct CExportedClass
{
    const char* m_className;
    CObject* (*m_createObject)();
};

} // namespace ZEVO::Core

// Signature of the export every page or command module library provides.
extern "C" {
typedef const ZEVO::Core::CExportedClass* (*ZevoGetExportedClassFunction)();
}

// Defines the export of a module library for the class CLASS (default-constructible,
// derived from ZEVO::Core::CObject). Use once, at namespace scope, in the library.
#define ZEVO_EXPORT_CLASS(CLASS)                                                                  \
    extern "C" __attribute__((visibility("default"))) const ZEVO::Core::CExportedClass*           \
    GetExportedClass()                                                                            \
    {                                                                                             \
        static const ZEVO::Core::CExportedClass exported{                                         \
            #CLASS, []() -> ZEVO::Core::CObject* { return new CLASS(); }};                       \
        return &exported;                                                                         \
    }
