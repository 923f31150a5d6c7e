#pragma once

// Default answers of the virtual operations of CTag, for the classes that have nothing to say
// for a group of them. Used inside a class body, in its protected section.

#define TESSARK_NO_TEXT                                                                           \
    bool HasText() override { return false; }                                                     \
    std::string* GetText() override { return nullptr; }

#define TESSARK_NO_TYPE_DEFINITION                                                                \
    bool HasTypeDefinition() override { return false; }                                           \
    std::string* GetTypeDefinition() override { return nullptr; }

#define TESSARK_NO_ATTRIBUTES                                                                     \
    void GetAttributes(CTagAttributeList&) override {}                                            \
    int GetAttributesNum() override { return 0; }

#define TESSARK_NO_SINGLE_CHILDS                                                                  \
    int GetSingleChildsNum() override { return 0; }                                               \
    void GetSingleChilds(std::vector<CTag*>&) override {}

#define TESSARK_NO_MULTI_CHILDS                                                                   \
    int GetMultiChildsNum() override { return 0; }                                                \
    void GetMultiChilds(std::vector<const CMultiStructBase*>&) override {}                        \
    CTag* GetChildFromMultiStruct(const CMultiStructBase*, int) override { return nullptr; }

// Construction (none, by element name, by copy), destruction, assignment and Clean: what every
// class of the tree declares.
#define TESSARK_TAG_LIFECYCLE(Class)                                                              \
public:                                                                                           \
    Class();                                                                                      \
    explicit Class(const char* name);                                                             \
    Class(const Class& other);                                                                    \
    ~Class() override;                                                                            \
    Class& operator=(const Class& other);                                                         \
    void Clean();

// The operations every RIM base class declares: constructors, assignment, Clean, and the default
// answers of a tag whose only content is its structural codes (reported as attributes).
#define TESSARK_RIM_BASE(Class)                                                                   \
    TESSARK_TAG_LIFECYCLE(Class)                                                                  \
                                                                                                  \
protected:                                                                                        \
    TESSARK_NO_TEXT                                                                               \
    TESSARK_NO_TYPE_DEFINITION                                                                    \
    void GetAttributes(CTagAttributeList& attributes) override;                                   \
    int GetAttributesNum() override;                                                              \
    TESSARK_NO_SINGLE_CHILDS                                                                      \
    TESSARK_NO_MULTI_CHILDS                                                                       \
                                                                                                  \
public:
