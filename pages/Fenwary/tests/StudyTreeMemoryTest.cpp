// Where the study tree's rows take their memory from.
#include "ecgmodel/CECG.h"
#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/StudyTreeModel.h"
#include "pages/Fenwary/tests/AllocationCount.h"
#include "pages/Fenwary/tests/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include <string>
#include <vector>

using namespace ZEVO::Fenwary;

// A study's rows, their captions and their lists of children come from the tree's own memory,
// not from the C library's heap, where the window's other blocks live: freed there, tens of MB of
// them would leave free memory in thousands of pieces among those blocks, which goes back to the
// system only by a walk of the heap under its lock, while the window waits. A reset lets the rows
// go between the window's events; then a tree filled again takes nothing from the heap either.
TEST(StudyTreeMemory, RowsTakeNothingFromTheHeapBeforeOrAfterAReset)
{
    ZEVO::Fenwary::Test::TestApplication();
    StudyTreeModel model;
    // 200 rows, each with a caption longer than a string holds in place and 4 rows below it: only
    // the rows' own memory, as the rows keep no document.
    std::vector<std::string> captions;
    for (int row = 0; row < 200; ++row)
        captions.push_back("A trial with a name longer than a string holds in place, number " + std::to_string(row));
    const auto fill = [&model, &captions] {
        model.Reset(ItemStruct(Root), ItemStruct(Placeholder));
        for (int row = 0; row < 200; ++row) {
            const QModelIndex trial = model.Insert(ItemStruct(Root), model.Root(), row);
            model.SetText(trial, captions[static_cast<std::size_t>(row)]);
            for (int child = 0; child < 4; ++child)
                model.Insert(ItemStruct(Root), trial, child);
        }
    };
    fill();
    ASSERT_EQ(model.rowCount(model.Root()), 201);
    const std::uint64_t allocations = ZEVO::Fenwary::Test::AllocationsOf(fill);
    // Once more, with the rows the resets let go of freed meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::uint64_t again = ZEVO::Fenwary::Test::AllocationsOf(fill);
    ASSERT_EQ(model.rowCount(model.Root()), 201);
    ASSERT_EQ(model.Text(model.index(7, 0, model.Root())),
              "A trial with a name longer than a string holds in place, number 7");
    EXPECT_LT(allocations, 100u) << "for 1,000 rows";
    EXPECT_LT(again, 100u) << "for 1,000 rows";
}

// A set whose beats were not made in their order (their nodes' addresses do not rise along the
// set) finds the row of each beat from the beat, as a row below it asks for its parent: the
// beats' positions are kept in the order of their addresses, and each is found there.
TEST(StudyTreeMemory, ASetOutOfAddressOrderFindsTheRowOfEachBeat)
{
    ZEVO::Fenwary::Test::TestApplication();
    ZEVO::CECG ecg("/out-of-order.xml", nullptr, 1, ZEVO::ProgressFunction{});
    ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"), 200, 500, 0);
    ZEVO::CECGAnnotationSet& set = *ecg.AddAnnotationSet();
    std::mt19937 random(17);
    constexpr int Beats = 300;
    for (int beat = 0; beat < Beats; ++beat) {
        auto qrs = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(ZEVO::AnnotationType::QRS_WAVE));
        qrs->x1 = static_cast<float>(beat);
        // Each beat goes before a top-level beat drawn at random, or last.
        auto at = set.begin();
        for (int skip = static_cast<int>(random() % static_cast<unsigned>(beat + 1)); skip > 0 && at != set.end(); --skip)
            at = ZEVO::CECGAnnotationSet::pre_order_iterator(at.node->next_sibling ? at.node->next_sibling : set.end().node);
        const auto made = set.insert(at, qrs);
        set.append_child(made, std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(ZEVO::AnnotationType::R_MAX)));
    }
    std::vector<const void*> addresses;
    for (const auto* top = set.begin().node; top != set.end().node; top = top->next_sibling)
        addresses.push_back(top);
    ASSERT_EQ(addresses.size(), static_cast<std::size_t>(Beats));
    ASSERT_FALSE(std::is_sorted(addresses.begin(), addresses.end())) << "the beats' addresses rise along the set";

    StudyTreeModel model;
    model.Reset(ItemStruct(Root), ItemStruct(Placeholder));
    const QModelIndex setRow = model.Insert(ItemStruct(AnnotationSetRow), model.Root(), 0);
    ASSERT_TRUE(model.ShowAnnotations(setRow, set, ecg));
    ASSERT_EQ(model.rowCount(setRow), Beats);
    for (int beat = 0; beat < Beats; ++beat) {
        const QModelIndex row = model.index(beat, 0, setRow);
        ASSERT_EQ(model.rowCount(row), 1) << beat;
        EXPECT_EQ(model.parent(model.index(0, 0, row)), row) << beat;
    }
}
