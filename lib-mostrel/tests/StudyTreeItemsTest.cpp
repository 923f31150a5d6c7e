/*
 * Sends study tree records over a real bus and checks that the receiver gets a whole copy and that
 * reading one as another type fails. Fill and Same are overload sets that give a record
 * recognisable values and compare two of them; Selection adds the message name and a wrong type,
 * and one typed test runs through them all. The pointers in the records are made-up numbers that
 * are never dereferenced, so no real documents are needed. The plain tests at the end pin memory
 * layout, assignment and null payloads.
 */
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CAnnotationSetItem.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CDerivedTimeSessionItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

using namespace ZEVO::Framework;
using ZEVO::Framework::Testing::CRecordingModule;

namespace {

// Addresses above 4 GiB: a record that kept only 32 bits of them would lose the high part.
template <class T>
T* Fake(std::uintptr_t n)
{
    // The factor 16 keeps the addresses distinct and aligned: 1 gives 0x7F1200000010 and 2 gives
    // 0x7F1200000020. The shift needs a 64-bit uintptr_t.
    return reinterpret_cast<T*>((std::uintptr_t{0x7F12} << 32) + n * 16);
}

// Lets the typed test call Fill for the root record too; nothing is set, and Same accepts any two
// roots.
void Fill(CRootItem&) {}

// Records derived from CMultiDocSelectedItem arrive here through the reference to their base and
// need no overload of their own.
void Fill(CMultiDocSelectedItem& item)
{
    item.m_documents = {Fake<ZEVO::CECGDocument>(1), Fake<ZEVO::CECGDocument>(2)};
    item.m_label = "S-01";
}

// The numbers run on from 1 to 9 through this overload and the three below, so a lost or swapped
// field shows up in the comparison.
void Fill(CTimeSessionItem& item)
{
    item.m_pDocument = Fake<ZEVO::CECGDocument>(1);
    item.m_pSeries = Fake<ZEVO::CECG>(2);
    item.m_iSeriesIndex = 3;
}

void Fill(CDerivedTimeSessionItem& item)
{
    // The cast selects the base's overload; a plain Fill(item) would call this function again
    // without end.
    Fill(static_cast<CTimeSessionItem&>(item));
    item.m_pDerivedSeries = Fake<ZEVO::CMedianECG>(4);
    item.m_iDerivedIndex = 5;
}

void Fill(CAnnotationSetItem& item)
{
    Fill(static_cast<CDerivedTimeSessionItem&>(item));
    item.m_pAnnotationSet = Fake<ZEVO::CECGAnnotationSet>(6);
    item.m_iAnnotationSetIndex = 7;
}

void Fill(CAnnotationItem& item)
{
    Fill(static_cast<CAnnotationSetItem&>(item));
    item.m_iAnnotationIndex = 8;
    item.m_pAnnotation = Fake<ZEVO::CECGAnnotation>(9);
}

bool Same(const CRootItem&, const CRootItem&) { return true; }

// The vector and string are compared by value, because their raw bytes hold addresses that differ
// between equal copies.
bool Same(const CMultiDocSelectedItem& a, const CMultiDocSelectedItem& b)
{
    return a.m_documents == b.m_documents && a.m_label == b.m_label;
}

// Takes the session record and what derives from it. Without the enable_if this template would
// also win for the multi-document records, as an exact match beats a conversion to their base.
template <class T>
std::enable_if_t<std::is_base_of_v<CTimeSessionItem, T>, bool> Same(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T>);
    // A byte comparison only works for flat records: padding with stray bytes would make equal
    // records differ.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The selection message of each record and a record type that does not match it.
template <class T> struct Selection;
// Selection itself is only declared, so a type in ItemTypes without a line below does not compile.
#define SELECTION(TYPE, NAME, OTHER)                                                               \
    template <> struct Selection<TYPE>                                                             \
    {                                                                                              \
        static constexpr const char* name = NAME;                                                  \
        using Other = OTHER;                                                                       \
    }
SELECTION(CRootItem, "OnSelectRoot", CTrialCodeItem);
SELECTION(CTrialCodeItem, "OnSelectTrial", CSiteItem);
SELECTION(CSiteItem, "OnSelectSite", CTrialCodeItem);
SELECTION(CSubjectItem, "OnSelectSubjet", CVisitItem);
SELECTION(CVisitItem, "OnSelectVisit", CSubjectItem);
SELECTION(CTimeSessionItem, "OnSelectTimeSession", CDerivedTimeSessionItem);
// The wrong type here is the record's own base, and for CTimeSessionItem it is a derived record.
// any_cast compares exact types, so being related does not help.
SELECTION(CDerivedTimeSessionItem, "OnSelectDerivedTimeSession", CTimeSessionItem);
SELECTION(CAnnotationSetItem, "OnSelectAnnotationSet", CAnnotationItem);
SELECTION(CAnnotationItem, "OnSelectAnnotation", CTimeSessionItem);
#undef SELECTION

template <class T>
class StudyTreeItem : public ::testing::Test
{
};

using ItemTypes = ::testing::Types<CRootItem, CTrialCodeItem, CSiteItem, CSubjectItem, CVisitItem,
                                   CTimeSessionItem, CDerivedTimeSessionItem, CAnnotationSetItem,
                                   CAnnotationItem>;
TYPED_TEST_SUITE(StudyTreeItem, ItemTypes);

} // namespace

// A page sends the record of a selection; the receiver copies it out by the message's type, and
// a record of any other type is refused with the cast error instead of a partial copy.
TYPED_TEST(StudyTreeItem, CrossesTheBusWholeAndRefusesTheWrongType)
{
    std::vector<std::string> journal;
    CRecordingModule tree("TREECTRL", journal), page("Page", journal);
    CCommunicationManager bus;
    bus.RegisterModule(&tree);
    bus.RegisterModule(&page);

    TypeParam sent;
    Fill(sent);
    TypeParam received;
    typename Selection<TypeParam>::Other other;
    // Taken before the send, to show later that the refused cast left its target unchanged.
    const typename Selection<TypeParam>::Other untouched = other;
    std::string castError;
    // Runs inside SendData and fills the test's locals by reference; the checks below rely on
    // delivery being finished when SendData returns.
    page.m_onData = [&](const char*, const char* dataName, boost::any* payload) {
        EXPECT_STREQ(dataName, Selection<TypeParam>::name);
        CModule::GetData(payload, received);
        // The same payload is read a second time, now as the wrong type. The exception is caught
        // here so that it does not travel on into the bus.
        try {
            CModule::GetData(payload, other);
        } catch (const std::runtime_error& e) {
            castError = e.what();
        }
    };
    tree.SendData(Selection<TypeParam>::name, sent);
    // The sender's copy changes after the send; the receiver's copy was taken during delivery.
    TypeParam original = sent;
    sent = TypeParam();

    EXPECT_TRUE(Same(received, original));
    EXPECT_EQ(castError,
              "Cannot cast data to requested type: boost::bad_any_cast: failed conversion using boost::any_cast");
    EXPECT_TRUE(Same(other, untouched));
}

TEST(StudyTreeItems, DefaultRecordsHoldOnlyZeroWords)
{
    const CAnnotationItem item;
    // Nine words: three for the session, and two more each for the derived series, the annotation
    // set and the annotation. The sizes 3, 5 and 7 below follow the same steps.
    static_assert(sizeof(CAnnotationItem) == 9 * sizeof(void*), "flat sequence of pointer-width words");
    const std::uintptr_t zeros[9] = {};
    EXPECT_EQ(std::memcmp(&item, zeros, sizeof item), 0);
    EXPECT_EQ(sizeof(CTimeSessionItem), 3 * sizeof(void*));
    EXPECT_EQ(sizeof(CDerivedTimeSessionItem), 5 * sizeof(void*));
    EXPECT_EQ(sizeof(CAnnotationSetItem), 7 * sizeof(void*));
}

TEST(StudyTreeItems, AssignmentReplacesDocumentsAndLabel)
{
    CSiteItem three;
    three.m_documents = {Fake<ZEVO::CECGDocument>(1), Fake<ZEVO::CECGDocument>(2), Fake<ZEVO::CECGDocument>(3)};
    three.m_label = "S-01";
    CSiteItem five;
    // The target starts longer than the source, so assignment has to shrink it: appending would
    // give 8 documents, and overwriting only the first three would leave 5.
    five.m_documents.assign(5, Fake<ZEVO::CECGDocument>(9));
    five.m_label = "S-99";
    five = three;
    EXPECT_EQ(five.m_documents, three.m_documents);
    EXPECT_EQ(five.m_label, "S-01");
}

TEST(StudyTreeItems, GetDataOfANullPayloadLeavesTheTargetAlone)
{
    CTimeSessionItem item;
    item.m_iSeriesIndex = 4;
    // A null payload neither throws nor resets the target, so the 4 set above survives.
    CModule::GetData(nullptr, item);
    EXPECT_EQ(item.m_iSeriesIndex, 4u);
}
