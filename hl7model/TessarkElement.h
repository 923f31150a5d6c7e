#pragma once

// The machinery behind the element classes of the annotated-ECG tree. Each element class is
// described once, by a table macro named TESSARK_<Class> that lists, in declaration order:
//
//   SINGLE(Type, name, flags)  a single child: a member `Type name;` written as element "name";
//                              flags (below) are set on it by Clean
//   MULTI(Type, name, flags)   a repeated child: `CMultiStruct<Type> name;` whose elements are
//                              named "name"; flags are set on each element it hands out through
//                              GetChildFromMultiStruct
//   VALUE(Type, name)          a plain member that is no child (emptied by Clean, copied by
//                              assignment)
//   FIXED(statement)           a step of Clean after the members are named, the base is cleaned
//                              and the member flags are set: the fixed codes of the class and the
//                              few settings that reach into a member ("trialSite.id.SetMandatory")
//   ORDER(&child, ...)         the output order of the single children where it differs from
//                              the declaration order
//
// The class itself is declared as
//
//   class CSomething : public CAct {
//       TESSARK_ELEMENT(CSomething, CAct)
//   };
//
// and defined in a .cpp with TESSARK_DEFINE_ELEMENT(CSomething, CAct) (TessarkElementDefine_p.h).
// Single children are written in declaration order (or ORDER), then the elements of each repeated
// child in declaration order; a class with an order of its own overrides GetChildsInSpecialOrder.

#include "hl7model/CMultiStruct.h"
#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"

#include <vector>

// Settings that the owner of a member gives it in its Clean. Every field left at its default
// keeps the member's own default.
struct TessarkMemberFlags {
    bool mandatory = false;
    int idType = -1;     // CID id type
    int vocabulary = -1; // CCode vocabulary domain
    int extensible = -1; // CCode: 0 closed, 1 open
    bool textOnly = false;
    int hl7Type = -1; // 5 TS for a quantity; 7 IVL_TS for an interval (its bounds become TS)
};

constexpr TessarkMemberFlags operator|(TessarkMemberFlags a, const TessarkMemberFlags& b)
{
    a.mandatory = a.mandatory || b.mandatory;
    a.textOnly = a.textOnly || b.textOnly;
    if (b.idType >= 0)
        a.idType = b.idType;
    if (b.vocabulary >= 0)
        a.vocabulary = b.vocabulary;
    if (b.extensible >= 0)
        a.extensible = b.extensible;
    if (b.hl7Type >= 0)
        a.hl7Type = b.hl7Type;
    return a;
}

// The words of the member tables.
namespace TessarkFlags {
inline constexpr TessarkMemberFlags NONE{};
inline constexpr TessarkMemberFlags MANDATORY{.mandatory = true};
inline constexpr TessarkMemberFlags CLOSED{.extensible = 0};
inline constexpr TessarkMemberFlags OPEN{.extensible = 1};
inline constexpr TessarkMemberFlags TEXT_ONLY{.textOnly = true};
inline constexpr TessarkMemberFlags TS{.hl7Type = 5};
inline constexpr TessarkMemberFlags IVL_TS{.hl7Type = 7};
constexpr TessarkMemberFlags ID_TYPE(int type) { return TessarkMemberFlags{.idType = type}; }
constexpr TessarkMemberFlags VOCAB(int domain) { return TessarkMemberFlags{.vocabulary = domain}; }
// A structural code without a value.
inline constexpr const char* none = nullptr;
} // namespace TessarkFlags

class CID;
class CCode;
class CQuantityInterval;

// Sets the flags on a member; the overloads reach the bits of the data types.
void ApplyMemberFlags(CTag& member, const TessarkMemberFlags& flags);
void ApplyMemberFlags(CID& member, const TessarkMemberFlags& flags);
void ApplyMemberFlags(CCode& member, const TessarkMemberFlags& flags);
void ApplyMemberFlags(CQuantityInterval& member, const TessarkMemberFlags& flags);

#define TESSARK_IGNORE(...)
#define TESSARK_DECLARE_SINGLE(Type, name, flags) Type name;
#define TESSARK_DECLARE_MULTI(Type, name, flags) CMultiStruct<Type> name;
#define TESSARK_DECLARE_VALUE(Type, name) Type name;

// The body of an element class: its public operations and members, in table order, and the
// overridden questions of CTag. Leaves the class in its public section.
#define TESSARK_ELEMENT(Class, Base)                                                              \
    TESSARK_TAG_LIFECYCLE(Class)                                                                  \
                                                                                                  \
    TESSARK_##Class(TESSARK_DECLARE_SINGLE, TESSARK_DECLARE_MULTI, TESSARK_DECLARE_VALUE,         \
                    TESSARK_IGNORE, TESSARK_IGNORE)                                               \
                                                                                                  \
private:                                                                                          \
    void Settle();                                                                                \
                                                                                                  \
protected:                                                                                        \
    int GetSingleChildsNum() override;                                                            \
    void GetSingleChilds(std::vector<CTag*>& childs) override;                                    \
    int GetMultiChildsNum() override;                                                             \
    void GetMultiChilds(std::vector<const CMultiStructBase*>& handles) override;                  \
    CTag* GetChildFromMultiStruct(const CMultiStructBase* handle, int index) override;            \
                                                                                                  \
public:
