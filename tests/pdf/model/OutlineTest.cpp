/*
 * Checks how outline trees are read through PdfNavigationStore: entries, open or closed counts,
 * colours, style flags, destinations and actions. It also checks that loops and shared subtrees
 * are cut, that nesting depth is capped, and that a malformed first entry makes the read fail. The
 * bookmark list is checked as a mirror of the tree that rebuilds it when edited. The two shape
 * helpers flatten a tree or list into one string, so each case compares a single value.
 */
#include "NavigationFixture.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfBookmark.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfOutline.h"

#include <gtest/gtest.h>

using namespace pdf;
using navtest::Objects;
using navtest::openNavigation;

namespace {

// Points the catalog at object 20, the outline root in every test here.
const std::string kOutlinesEntry = "/Outlines 20 0 R";

// Counts: 24 is closed (/Count 0), so 21 shows 2; 22 has no /Count and is closed; 23 has no
// children and stays open whatever its /Count says; the root shows 3 + 1 + 1.
const Objects kTree = {
    {20, "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 5 >>"},
    {21,
     "<< /Title (One) /Parent 20 0 R /Next 22 0 R /First 24 0 R /Last 25 0 R /Count 2 /Dest [3 0 R /Fit] >>"},
    {22,
     "<< /Title (Two) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R /First 26 0 R /Last 26 0 R /C [1 0 0.5] /F 3 "
     "/A << /S /URI /URI (http://x) >> >>"},
    {23, "<< /Title <FEFF00DF> /Parent 20 0 R /Prev 22 0 R /Count -1 /F 1 /C [1 0] /Dest (chap) >>"},
    {24, "<< /Title (One.a) /Parent 21 0 R /Next 25 0 R /Count 0 /First 27 0 R /Last 27 0 R >>"},
    {25, "<< /Title (One.b) /Parent 21 0 R /Prev 24 0 R >>"},
    {26, "<< /Title (Two.a) /Parent 22 0 R >>"},
    {27, "<< /Title (deep) /Parent 24 0 R >>"},
};

// "One(One.a(deep),One.b),Two(Two.a)": titles in tree order with children in parentheses.
std::string shape(const PdfOutlineItem& item) {
    std::string text;
    // Follows first() then next() until null, recursing into each entry with children, so an entry
    // without children gives an empty string.
    for (PdfOutline* e = item.first(); e; e = e->next()) {
        if (!text.empty()) text += ",";
        text += e->title();
        if (e->hasChildren()) text += "(" + shape(*e) + ")";
    }
    return text;
}

// Gives the same format as the tree overload, so the bookmark list and the outline tree are
// compared with the same expected string.
std::string shape(const PdfBookmarkList& list) {
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        if (!text.empty()) text += ",";
        text += list.item(i)->title;
        if (list.item(i)->children().count()) text += "(" + shape(list.item(i)->children()) + ")";
    }
    return text;
}

} // namespace

TEST(Outline, ReadsEntriesCountsColoursAndFlags) {
    // The /Dests name tree maps "chap" to the third page, which the third entry's named /Dest
    // resolves through.
    auto doc =
        openNavigation(kTree, kOutlinesEntry + " /Names << /Dests << /Names [(chap) [5 0 R /Fit]] >> >>");
    PdfOutlines* root = PdfNavigationStore::of(*doc).outlines();
    ASSERT_TRUE(root);
    EXPECT_EQ(shape(*root), "One(One.a(deep),One.b),Two(Two.a),ß");
    EXPECT_FALSE(root->isClosed());
    EXPECT_EQ(root->count(), 5);

    auto top = root->children();
    ASSERT_EQ(top.size(), 3u);
    PdfOutline *one = top[0], *two = top[1], *three = top[2];
    EXPECT_FALSE(one->isClosed());
    EXPECT_EQ(one->count(), 2);
    // One.a has /Count 0 and one child, so it is closed and counts 1.
    EXPECT_TRUE(one->first()->isClosed());
    EXPECT_EQ(one->first()->count(), 1);
    // Two has a child but no /Count, so it is read as closed.
    EXPECT_TRUE(two->isClosed());
    EXPECT_EQ(two->count(), 1);
    EXPECT_FALSE(three->isClosed());
    // The third entry's /Count -1 does not close it, because it has no children; its count is 0.
    EXPECT_EQ(three->count(), 0);

    ASSERT_TRUE(two->color());
    // /F 3 sets both style bits, so Two is bold and italic, while the third entry's /F 1 makes it
    // italic only.
    EXPECT_EQ(*two->color(), (PdfOutlineColor{1, 0, 0.5f}));
    EXPECT_TRUE(two->isBold());
    EXPECT_TRUE(two->isItalic());
    EXPECT_FALSE(three->color()); // two numbers are no colour
    EXPECT_FALSE(three->isBold());
    EXPECT_TRUE(three->isItalic());
    EXPECT_FALSE(one->isBold() || one->isItalic() || one->color());

    EXPECT_EQ(one->actualDestination()->target().pageIndex, 0);
    EXPECT_EQ(two->action()->uri(), "http://x");
    // Two has only an /A action, so it has no destination of its own.
    EXPECT_FALSE(two->actualDestination());
    EXPECT_EQ(three->actualDestination()->target().pageIndex, 2); // named "chap"
    EXPECT_EQ(three->prev(), two);
    EXPECT_EQ(one->first()->parent(), one);
}

TEST(Outline, LoopsAndSharedSubtreesAreCutWhereTheyMeetAnEntryReadBefore) {
    struct Case {
        const char* name;
        Objects objects;
        std::string shape;
    };
    const std::string root = "<< /First 21 0 R /Count 1 >>";
    // Each cycle ends at the first entry already read, and that entry is not shown again. In
    // FirstLeadsBackToAnAncestor, B's /First back to A and C's /First to the root are both
    // dropped. In SharedSubtreeReadOnce, S and T appear under A and B gets no children. A
    // non-dictionary /Next ends the sibling chain.
    const Case cases[] = {
        {"NextComesBackToAnEarlierEntry",
         {{20, root},
          {21, "<< /Title (A) /Next 22 0 R >>"},
          {22, "<< /Title (B) /Next 23 0 R >>"},
          {23, "<< /Title (C) /Next 21 0 R >>"}},
         "A,B,C"},
        {"NextIsItself", {{20, root}, {21, "<< /Title (A) /Next 21 0 R >>"}}, "A"},
        {"NextIsTheRoot", {{20, root}, {21, "<< /Title (A) /Next 20 0 R >>"}}, "A"},
        {"FirstIsOwnDictionary", {{20, root}, {21, "<< /Title (A) /First 21 0 R /Count 1 >>"}}, "A"},
        {"FirstLeadsBackToAnAncestor",
         {{20, root},
          {21, "<< /Title (A) /First 22 0 R /Next 23 0 R >>"},
          {22, "<< /Title (B) /First 21 0 R >>"},
          {23, "<< /Title (C) /First 20 0 R >>"}},
         "A(B),C"},
        {"SharedSubtreeReadOnce",
         {{20, root},
          {21, "<< /Title (A) /First 23 0 R /Next 22 0 R >>"},
          {22, "<< /Title (B) /First 23 0 R >>"},
          {23, "<< /Title (S) /First 24 0 R >>"},
          {24, "<< /Title (T) >>"}},
         "A(S(T)),B"},
        {"RootFirstIsRoot", {{20, "<< /First 20 0 R >>"}}, ""},
        {"EntriesThatAreNoDictionaries",
         {{20, root}, {21, "<< /Title (A) /Next 22 0 R >>"}, {22, "(x)"}},
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case opens its own document, so nothing read in one case carries into the next.
        auto doc = openNavigation(c.objects, kOutlinesEntry);
        PdfOutlines* outlines = PdfNavigationStore::of(*doc).outlines();
        ASSERT_TRUE(outlines);
        EXPECT_EQ(shape(*outlines), c.shape);
    }
}

TEST(Outline, NestingIsBounded) {
    // 500 levels, each entry the only child of the one before.
    Objects objects{{20, "<< /First 21 0 R >>"}};
    // Builds objects 21 to 520. The last one's /First names object 521, which does not exist.
    for (int i = 0; i < 500; ++i)
        objects.push_back({21 + i, "<< /Title (e) /First " + std::to_string(22 + i) + " 0 R /Count 1 >>"});
    auto doc = openNavigation(objects, kOutlinesEntry);
    PdfOutlines* outlines = PdfNavigationStore::of(*doc).outlines();
    ASSERT_TRUE(outlines);
    // The tree stops at kMaxDepth entries, and the deeper ones are dropped.
    EXPECT_EQ(outlines->itemCount(), size_t(PdfOutlines::kMaxDepth));
}

TEST(Outline, FirstChildWithPrevIsAnErrorAndLeavesTheTreeUnread) {
    auto doc = openNavigation({{20, "<< /First 21 0 R /Count 1 >>"},
                               {21, "<< /Title (A) /Prev 22 0 R >>"},
                               {22, "<< /Title (B) >>"}},
                              kOutlinesEntry);
    auto& store = PdfNavigationStore::of(*doc);
    // A failed read is not remembered; each call to outlines() reads again and throws again.
    for (int attempt = 0; attempt < 2; ++attempt) { // the next request tries again
        try {
            store.outlines();
            ADD_FAILURE() << "no error";
        } catch (const PdfException& e) {
            EXPECT_STREQ(e.what(), kInvalidPdfMessage);
        }
    }
    // bookmarks() is called outside the try, so after the failed outline read it gives an empty
    // list rather than throwing.
    EXPECT_EQ(store.bookmarks().count(), 0);
}

TEST(Bookmark, ListMirrorsTheTreeAndRebuildsItWhenChanged) {
    auto doc = openNavigation(kTree, kOutlinesEntry);
    auto& store = PdfNavigationStore::of(*doc);
    PdfBookmarkList& list = store.bookmarks();
    EXPECT_EQ(shape(list), "One(One.a(deep),One.b),Two(Two.a),ß");
    // Item 1 is Two, whose /F 3 shows up as bold in the bookmark too.
    EXPECT_TRUE(list.item(1)->bold);
    EXPECT_EQ(list.item(1)->action->uri(), "http://x");

    // A bookmark to a page of this document joins; the tree is rebuilt with every entry open.
    auto added = std::make_unique<PdfBookmark>();
    added->title = "Added";
    // Builds the destination from One's own /Dest array, [3 0 R /Fit], found through the catalog's
    // Outlines and First entries.
    added->destinationInfo = makeRef<PdfDestinationInfo>(store.createDestination(Ref<PdfBase>(
        doc->catalog()->dictionary()->getDictionary("Outlines")->getDictionary("First")->get("Dest"))));
    list.add(std::move(added));
    PdfOutlines* rebuilt = store.outlines();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(shape(*rebuilt), "One(One.a(deep),One.b),Two(Two.a),ß,Added");
    // Two was closed in the file but is open in the rebuilt tree.
    EXPECT_FALSE(rebuilt->children()[1]->isClosed());
    EXPECT_EQ(rebuilt->count(), 8); // One 4, Two 2, ß 1, Added 1
    EXPECT_EQ(rebuilt->children()[3]->actualDestination()->target().pageIndex, 0);

    // One whose destination is a page of another document is refused.
    auto other = openNavigation({{10, "[4 0 R /Fit]"}});
    auto foreign = std::make_unique<PdfBookmark>();
    foreign->destinationInfo =
        makeRef<PdfDestinationInfo>(PdfNavigationStore::of(*other).destinationByNumber(10));
    try {
        list.item(0)->children().add(std::move(foreign));
        ADD_FAILURE() << "no error";
    } catch (const PdfException& e) {
        EXPECT_STREQ(e.what(),
                     "The bookmark destination can't be linked to the page in a different document.");
    }
    // The refused add leaves One's two children as they were.
    EXPECT_EQ(list.item(0)->children().count(), 2);

    list.clear();
    // Once the list is cleared, outlines() gives null instead of an empty tree.
    EXPECT_EQ(store.outlines(), nullptr);
}
