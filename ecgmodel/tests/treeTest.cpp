#include "ecgmodel/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ZEVO::tree;
using Tree = tree<std::string>;

namespace {

std::string PreOrder(const Tree& t)
{
    std::string out;
    for (Tree::iterator it = t.begin(); it != t.end(); ++it)
        out += *it;
    return out;
}

// A(B(C), D), E(F)
Tree Sample(Tree::iterator* b = nullptr)
{
    Tree t;
    auto a = t.insert(t.end(), "A");
    auto bb = t.append_child(a, "B");
    t.append_child(bb, "C");
    t.append_child(a, "D");
    auto e = t.insert(t.end(), "E");
    t.append_child(e, "F");
    if (b != nullptr)
        *b = bb;
    return t;
}

} // namespace

TEST(tree, PreOrderVisitsNodeChildrenThenSibling)
{
    const Tree t = Sample();
    EXPECT_EQ(PreOrder(t), "ABCDEF");
    EXPECT_EQ(t.size(), 6u);
    EXPECT_FALSE(t.empty());

    std::string top;
    for (Tree::sibling_iterator s = t.begin(); s != t.end(); ++s)
        top += *s;
    EXPECT_EQ(top, "AE");

    std::string children;
    for (auto c = t.begin(t.begin()); c != t.end(t.begin()); ++c)
        children += *c;
    EXPECT_EQ(children, "BD");
}

TEST(tree, DecrementWalksBackwards)
{
    const Tree t = Sample();
    std::string out;
    Tree::iterator it = t.end();
    do {
        --it;
        out += *it;
    } while (it != t.begin());
    EXPECT_EQ(out, "FEDCBA");
}

TEST(tree, ParentDepthAndChildren)
{
    Tree::iterator b;
    const Tree t = Sample(&b);
    EXPECT_EQ(*Tree::parent(b), "A");
    EXPECT_FALSE(t.is_valid(Tree::parent(t.begin())));
    EXPECT_EQ(Tree::depth(b), 1);
    EXPECT_EQ(Tree::depth(t.begin()), 0);
    EXPECT_EQ(Tree::number_of_children(t.begin()), 2u);
    EXPECT_EQ(t.size(t.begin()), 4u);
}

TEST(tree, InsertBeforeSiblingKeepsFirstChild)
{
    Tree::iterator b;
    Tree t = Sample(&b);
    t.insert(b, "X");
    EXPECT_EQ(PreOrder(t), "AXBCDEF");
    t.insert(t.begin(), "0");
    EXPECT_EQ(PreOrder(t), "0AXBCDEF");
}

TEST(tree, EraseRemovesSubtreeAndReturnsFollower)
{
    Tree::iterator b;
    Tree t = Sample(&b);
    Tree::iterator next = t.erase(b);
    EXPECT_EQ(*next, "D");
    EXPECT_EQ(PreOrder(t), "ADEF");

    // Erasing while walking, as the users of an annotation set do.
    for (Tree::iterator it = t.begin(); it != t.end();) {
        if (*it == "D" || *it == "E")
            it = t.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(PreOrder(t), "A");
    next = t.erase(t.begin());
    EXPECT_EQ(next, t.end());
    EXPECT_TRUE(t.empty());
}

TEST(tree, CopyIsIndependentWithSameShape)
{
    Tree source = Sample();
    Tree copy(source);
    *copy.begin() = "Z";
    copy.erase_children(copy.begin());
    EXPECT_EQ(PreOrder(source), "ABCDEF");
    EXPECT_EQ(PreOrder(copy), "ZEF");

    copy = source;
    EXPECT_EQ(PreOrder(copy), "ABCDEF");
    EXPECT_EQ(*Tree::parent(++copy.begin()), "A");
    copy = copy;
    EXPECT_EQ(copy.size(), 6u);
}

TEST(tree, SkipChildrenPassesOverSubtree)
{
    const Tree t = Sample();
    Tree::iterator it = t.begin();
    it.skip_children();
    ++it;
    EXPECT_EQ(*it, "E");
}

TEST(tree, DeepNestingIsWalkedCopiedAndFreedWithoutRecursion)
{
    Tree t;
    Tree::iterator at = t.insert(t.end(), "r");
    for (int i = 0; i < 200000; ++i)
        at = t.append_child(at, "n");
    EXPECT_EQ(t.size(), 200001u);
    Tree copy(t);
    EXPECT_EQ(copy.size(), 200001u);
    EXPECT_EQ(Tree::depth(at), 200000);
    t.clear();
    EXPECT_TRUE(t.empty());
}

// A reader keeps what it worked out from a tree while the tree's stamp stays: every change of the
// shape renews it, a copy has its own, and reading it or walking the tree changes nothing.
TEST(tree, EveryChangeOfTheShapeRenewsTheStamp)
{
    Tree::iterator b;
    Tree t = Sample(&b);
    const auto stamp = t.stamp();
    EXPECT_EQ(t.stamp(), stamp) << "asking again";
    EXPECT_EQ(PreOrder(t), "ABCDEF");
    EXPECT_EQ(t.stamp(), stamp) << "after a walk";
    const Tree copy(t);
    EXPECT_NE(copy.stamp(), stamp);
    EXPECT_EQ(t.stamp(), stamp) << "after being copied";

    const std::vector<std::pair<const char*, std::function<void(Tree&)>>> changes = {
        {"append_child", [&](Tree& x) { x.append_child(b, "G"); }},
        {"insert", [&](Tree& x) { x.insert(b, "H"); }},
        {"erase", [&](Tree& x) { x.erase(b); }},
        {"erase_children", [](Tree& x) { x.erase_children(x.begin()); }},
        {"assignment", [&copy](Tree& x) { x = copy; }},
        {"clear", [](Tree& x) { x.clear(); }},
    };
    std::vector<std::uint64_t> seen{stamp, copy.stamp()};
    for (const auto& [name, change] : changes) {
        change(t);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), t.stamp()), 0) << name << " gives a stamp never given before";
        seen.push_back(t.stamp());
    }
}
