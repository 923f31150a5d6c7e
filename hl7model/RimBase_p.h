#pragma once

// Constructors and destructor shared by the five RIM base classes: no codes until the element
// class's Clean gives them, and the class's HL7 type code. A copy takes the flags, then assigns.
#define TESSARK_DEFINE_RIM_CONSTRUCTORS(Class, typeCode)                                          \
    Class::Class() { SetHL7TYpe(typeCode); }                                                      \
    Class::Class(const char* name)                                                                \
        : CTag(name)                                                                              \
    {                                                                                             \
        SetHL7TYpe(typeCode);                                                                     \
    }                                                                                             \
    Class::Class(const Class& other)                                                              \
        : CTag(other)                                                                             \
    {                                                                                             \
        *this = other;                                                                            \
    }                                                                                             \
    Class::~Class() = default;
