/*
 * Generates the member functions of an element class from its table macro TESSARK_<Class>, which
 * takes five macros, one for each kind of row: single children, repeating children, other members,
 * fixed statements and a child order. An operation expands the table with a working macro in the
 * slots it needs and TESSARK_IGNORE in the others, so a row added to the table reaches the
 * operations that use its kind. The count, list and lookup functions combine the class's own rows
 * with the result of Base. Constructors, Clean and assignment all come to Settle, which gives
 * members their names, flags and fixed values.
 */
#pragma once

// Definitions of the operations that TESSARK_ELEMENT declares, expanded from the class's table
// (see TessarkElement.h). Included only by the .cpp files of the element classes.

#include "hl7model/TessarkElement.h"

#include <initializer_list>
#include <string>

// std::string has clear() but no Clean(), so it needs its own overload. For a string argument both
// overloads match equally well, and the compiler then prefers the one that is not a template.
inline void TessarkCleanValue(std::string& value)
{
    value.clear();
}

// Takes every other member type, which must therefore offer Clean(); a plain number in a table
// would not compile.
template <class T>
void TessarkCleanValue(T& value)
{
    value.Clean();
}

// Puts the single children appended since `start` into the given order.
inline void TessarkReorder(std::vector<CTag*>& childs, std::size_t start, std::initializer_list<CTag*> order)
{
    // Shrinking to start drops what the class has just pushed and keeps the children of its bases
    // in front. With two base children and a, b, c pushed, start is 2 and the size 5; the order c,
    // a, b gives base, base, c, a, b. The order has to name each single child of the class once,
    // because GetSingleChildsNum counts the table rows and not this list.
    childs.resize(start);
    childs.insert(childs.end(), order);
}

// Chooses between the two overloads above by the member's type; any flags in the row are taken by
// the dots and dropped.
#define TESSARK_CLEAN_MEMBER(Type, name, ...) TessarkCleanValue(name);
// Each name is interned once, on first use.
#define TESSARK_NAME_MEMBER(Type, name, ...)                                                      \
    {                                                                                             \
        static const TessarkPredefinedString interned(#name);                                     \
        name.SetTagName(interned);                                                                \
    }
// The string is the member's own identifier, so renaming a member also changes the name set here.
// The braces give each row its own scope, which lets every row declare a static called interned.
// For a repeating child the name goes to SetElementName instead of SetTagName.
#define TESSARK_NAME_MULTI(Type, name, ...)                                                       \
    {                                                                                             \
        static const TessarkPredefinedString interned(#name);                                     \
        name.SetElementName(interned);                                                            \
    }
// The flag names in the table resolve through the using directive for TessarkFlags in the function
// that expands this, so another function using it needs that directive too.
#define TESSARK_FLAG_MEMBER(Type, name, flags) ApplyMemberFlags(name, (flags));
// Runs inside Settle, after names and flags, and so again after each Clean. A comma outside
// parentheses in the statement would split it into two macro arguments.
#define TESSARK_RUN_FIXED(statement) statement;
// Copies by the member type's own assignment operator.
#define TESSARK_ASSIGN_MEMBER(Type, name, ...) name = other.name;
// Each row turns into +1 behind the call to Base: three rows give Base::GetSingleChildsNum() +1 +1
// +1, and no rows leave the base count alone.
#define TESSARK_COUNT(...) +1
// Stores the address of a member, so the list is valid only while the element itself exists.
#define TESSARK_PUSH_SINGLE(Type, name, flags) childs.push_back(&name);
// Rows expand in the order of the table, so the order row belongs after the single children: one
// pushed later would end up in the list a second time.
#define TESSARK_REORDER(...) TessarkReorder(childs, start, {__VA_ARGS__});
// The member's address is the handle that GetChildFromMultiStruct later compares against.
#define TESSARK_PUSH_MULTI(Type, name, flags) handles.push_back(&name);
// A row answers only for its own handle; otherwise control falls to the next row and at last to
// Base. Flags are applied here and not in Settle because the elements of a repeating child may not
// exist until GetOrGrow makes them.
#define TESSARK_SERVE_MULTI(Type, name, flags)                                                    \
    if (handle == &name) {                                                                        \
        Type* element = name.GetOrGrow(static_cast<unsigned>(name.ResolveIndex(index)));          \
        ApplyMemberFlags(*element, (flags));                                                      \
        return element;                                                                           \
    }

// Assignment must test for self first, since Clean would wipe the source. It cleans, copies the
// base and then the members, so copied values replace the fixed ones that Settle has just set. The
// copy constructor relies on this assignment and reaches Settle through its Clean. Clean ends with
// Settle because cleaning the members and the base may remove the names, flags and fixed values
// that an element needs. Members of the third slot are cleaned and copied but get no name and
// appear in no child list.
#define TESSARK_DEFINE_ELEMENT(Class, Base)                                                       \
    Class::Class() { Settle(); }                                                                  \
    Class::Class(const char* name)                                                                \
        : Base(name)                                                                              \
    {                                                                                             \
        Settle();                                                                                 \
    }                                                                                             \
    Class::Class(const Class& other)                                                              \
        : Base(other)                                                                             \
    {                                                                                             \
        *this = other;                                                                            \
    }                                                                                             \
    Class::~Class() = default;                                                                    \
                                                                                                  \
    Class& Class::operator=(const Class& other)                                                    \
    {                                                                                             \
        if (this == &other)                                                                       \
            return *this;                                                                         \
        Clean();                                                                                  \
        Base::operator=(other);                                                                   \
        TESSARK_##Class(TESSARK_ASSIGN_MEMBER, TESSARK_ASSIGN_MEMBER, TESSARK_ASSIGN_MEMBER,      \
                        TESSARK_IGNORE, TESSARK_IGNORE)                                           \
        return *this;                                                                             \
    }                                                                                             \
                                                                                                  \
    void Class::Clean()                                                                           \
    {                                                                                             \
        TESSARK_##Class(TESSARK_CLEAN_MEMBER, TESSARK_CLEAN_MEMBER, TESSARK_CLEAN_MEMBER,         \
                        TESSARK_IGNORE, TESSARK_IGNORE)                                           \
        Base::Clean();                                                                            \
        Settle();                                                                                 \
    }                                                                                             \
                                                                                                  \
    /* A new element's members and base are clean already: it needs only its members' names,  */ \
    /* their flags and its fixed values.                                                      */ \
    void Class::Settle()                                                                          \
    {                                                                                             \
        using namespace TessarkFlags;                                                             \
        TESSARK_##Class(TESSARK_NAME_MEMBER, TESSARK_NAME_MULTI, TESSARK_IGNORE, TESSARK_IGNORE,  \
                        TESSARK_IGNORE)                                                           \
        TESSARK_##Class(TESSARK_FLAG_MEMBER, TESSARK_IGNORE, TESSARK_IGNORE, TESSARK_IGNORE,      \
                        TESSARK_IGNORE)                                                           \
        TESSARK_##Class(TESSARK_IGNORE, TESSARK_IGNORE, TESSARK_IGNORE, TESSARK_RUN_FIXED,        \
                        TESSARK_IGNORE)                                                           \
    }                                                                                             \
                                                                                                  \
    int Class::GetSingleChildsNum()                                                               \
    {                                                                                             \
        return Base::GetSingleChildsNum() TESSARK_##Class(TESSARK_COUNT, TESSARK_IGNORE,          \
                                                          TESSARK_IGNORE, TESSARK_IGNORE,         \
                                                          TESSARK_IGNORE);                        \
    }                                                                                             \
                                                                                                  \
    void Class::GetSingleChilds(std::vector<CTag*>& childs)                                       \
    {                                                                                             \
        Base::GetSingleChilds(childs);                                                            \
        [[maybe_unused]] const std::size_t start = childs.size();                                 \
        TESSARK_##Class(TESSARK_PUSH_SINGLE, TESSARK_IGNORE, TESSARK_IGNORE, TESSARK_IGNORE,      \
                        TESSARK_REORDER)                                                          \
    }                                                                                             \
                                                                                                  \
    int Class::GetMultiChildsNum()                                                                \
    {                                                                                             \
        return Base::GetMultiChildsNum() TESSARK_##Class(TESSARK_IGNORE, TESSARK_COUNT,           \
                                                         TESSARK_IGNORE, TESSARK_IGNORE,          \
                                                         TESSARK_IGNORE);                         \
    }                                                                                             \
                                                                                                  \
    void Class::GetMultiChilds(std::vector<const CMultiStructBase*>& handles)                     \
    {                                                                                             \
        Base::GetMultiChilds(handles);                                                            \
        TESSARK_##Class(TESSARK_IGNORE, TESSARK_PUSH_MULTI, TESSARK_IGNORE, TESSARK_IGNORE,       \
                        TESSARK_IGNORE)                                                           \
    }                                                                                             \
                                                                                                  \
    CTag* Class::GetChildFromMultiStruct(const CMultiStructBase* handle, int index)               \
    {                                                                                             \
        using namespace TessarkFlags;                                                             \
        TESSARK_##Class(TESSARK_IGNORE, TESSARK_SERVE_MULTI, TESSARK_IGNORE, TESSARK_IGNORE,      \
                        TESSARK_IGNORE)                                                           \
        return Base::GetChildFromMultiStruct(handle, index);                                      \
    }
