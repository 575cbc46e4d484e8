/*
 * Checks how destination arrays, and the dictionaries, go-to actions and names that lead to them,
 * become page targets. Each test builds a small document with openNavigation from pairs of object
 * number and source text. It then gets that document's PdfNavigationStore and looks destinations
 * up by object number or by name. A page given as a plain number only becomes a page index once
 * resolvePage is called. In the expected values, object 3 is page index 0, object 4 is index 1 and
 * object 5 is index 2.
 */
#include "NavigationFixture.h"

#include "pdf/base/PdfException.h"

#include <gtest/gtest.h>

using namespace pdf;
using navtest::openNavigation;

namespace {

// Expected value for a coordinate or zoom that the array leaves unset.
constexpr float U = kUnsetCoordinate;

} // namespace

TEST(Destination, ArraysOfEveryKind) {
    struct Case {
        const char* name;
        std::string array;
        PdfTargetMode mode;
        int32_t page;
        float x, y, zoom;
        double width, height;
    };
    // FitRSwapsCorners: /FitR 300 400 100 200 gives left 100 (the smaller x), top 400 (the larger
    // y), width 300 - 100 = 200 and height 400 - 200 = 200. XyzOneNumberIsTheTop: a single number
    // after /XYZ is read as the top, and a zoom of 0 stays unset.
    const Case cases[] = {
        {"XyzFull", "[3 0 R /XYZ 72 720 1.5]", PdfTargetMode::XYZ, 0, 72, 720, 1.5f, 0, 0},
        {"XyzOneNumberIsTheTop", "[3 0 R /XYZ 700]", PdfTargetMode::XYZ, 0, U, 700, U, 0, 0},
        {"XyzTwoNumbersNoZoom", "[3 0 R /XYZ 10 20]", PdfTargetMode::XYZ, 0, 10, 20, U, 0, 0},
        {"XyzNullsAreUnset", "[3 0 R /XYZ null null null]", PdfTargetMode::XYZ, 0, U, U, U, 0, 0},
        {"XyzZoomZeroIsUnset", "[3 0 R /XYZ 1 2 0]", PdfTargetMode::XYZ, 0, 1, 2, U, 0, 0},
        {"XyzNonNumbersAreUnset", "[3 0 R /XYZ (a) /b 2]", PdfTargetMode::XYZ, 0, U, U, 2, 0, 0},
        {"NoKindIsXyz", "[5 0 R]", PdfTargetMode::XYZ, 2, U, U, U, 0, 0},
        {"KindAsString", "[5 0 R (Fit)]", PdfTargetMode::Fit, 2, U, U, U, 0, 0},
        {"Fit", "[3 0 R /Fit]", PdfTargetMode::Fit, 0, U, U, U, 0, 0},
        {"FitB", "[3 0 R /FitB]", PdfTargetMode::FitBBox, 0, U, U, U, 0, 0},
        {"FitHTop", "[3 0 R /FitH 300]", PdfTargetMode::FitHorizontally, 0, U, 300, U, 0, 0},
        {"FitHNoValue", "[3 0 R /FitH]", PdfTargetMode::FitHorizontally, 0, U, U, U, 0, 0},
        {"FitHFiveElementsTakesThird", "[3 0 R /FitH 300 1 2]", PdfTargetMode::FitHorizontally, 0, U, 300, U,
         0, 0},
        {"FitBHTop", "[3 0 R /FitBH 40]", PdfTargetMode::FitBBoxHorizontally, 0, U, 40, U, 0, 0},
        {"FitVLeft", "[3 0 R /FitV 50]", PdfTargetMode::FitVertically, 0, 50, U, U, 0, 0},
        {"FitBVLeft", "[3 0 R /FitBV 60]", PdfTargetMode::FitBBoxVertically, 0, 60, U, U, 0, 0},
        {"FitRSwapsCorners", "[3 0 R /FitR 300 400 100 200]", PdfTargetMode::FitRectangle, 0, 100, 400, U,
         200, 200},
        {"FitRTooShortIsZero", "[3 0 R /FitR 1 2]", PdfTargetMode::FitRectangle, 0, 0, 0, U, 0, 0},
        {"PageAsNumber", "[2 /Fit]", PdfTargetMode::Fit, 2, U, U, U, 0, 0},
        {"UnknownPageReference", "[99 0 R /Fit]", PdfTargetMode::Fit, -1, U, U, U, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = openNavigation({{10, c.array}});
        Ref<PdfDestination> dest = PdfNavigationStore::of(*doc).destinationByNumber(10);
        ASSERT_TRUE(dest);
        // Without this call, a page given as a number, as in [2 /Fit], gets no page index;
        // TopIsLimitedToTheCropBoxOfAResolvedPage shows the same for the top.
        dest->resolvePage(true);
        PdfTarget t = dest->target();
        EXPECT_EQ(t.mode, c.mode);
        EXPECT_EQ(t.pageIndex, c.page);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.zoom, c.zoom);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
    }
}

TEST(Destination, OneValueKindsRefuseOtherLengthsAndOddArraysGiveNone) {
    // FitH, FitV, FitBH and FitBV with four or six elements throw the invalid-PDF error, although
    // FitHFiveElementsTakesThird above accepts five.
    for (const char* array :
         {"[3 0 R /FitH 1 2]", "[3 0 R /FitV 1 2 3 4]", "[3 0 R /FitBH 1 2]", "[3 0 R /FitBV 1 2]"}) {
        SCOPED_TRACE(array);
        auto doc = openNavigation({{10, array}});
        try {
            PdfNavigationStore::of(*doc).destinationByNumber(10);
            ADD_FAILURE() << "no error";
        } catch (const PdfException& e) {
            EXPECT_STREQ(e.what(), kInvalidPdfMessage);
        }
    }
    // An empty array, an unknown kind and a non-array give no destination instead of an error.
    for (const char* array : {"[]", "[3 0 R /Zoom 2]", "(not an array)"}) {
        SCOPED_TRACE(array);
        auto doc = openNavigation({{10, array}});
        EXPECT_FALSE(PdfNavigationStore::of(*doc).destinationByNumber(10));
    }
}

TEST(Destination, TopIsLimitedToTheCropBoxOfAResolvedPage) {
    // Page 4 (index 1) is 500 high; page numbers only become pages for internal jumps.
    auto doc =
        openNavigation({{10, "[4 0 R /XYZ 0 720 0]"}, {11, "[4 0 R /FitH 450]"}, {12, "[1 /FitBH 720]"}});
    auto& store = PdfNavigationStore::of(*doc);
    // 720 is above the 500-unit crop box of page index 1, so the top is limited to 500; 450 fits
    // and is kept.
    EXPECT_EQ(store.destinationByNumber(10)->target().y, 500);
    EXPECT_EQ(store.destinationByNumber(11)->target().y, 450);

    Ref<PdfDestination> byNumber = store.destinationByNumber(12);
    EXPECT_EQ(byNumber->target().y, 720); // not resolved to a page yet
    // Resolving turns page number 1 into page index 1 and then applies the same limit, so 720
    // becomes 500.
    byNumber->resolvePage(true);
    PdfTarget t = byNumber->target();
    EXPECT_EQ(t.pageIndex, 1);
    EXPECT_EQ(t.y, 500);
}

TEST(Destination, SharedByObjectNumberAndActionsGiveTheirDestination) {
    auto doc = openNavigation(
        {{10, "[5 0 R /Fit]"}, {11, "<< /S /GoTo /D 10 0 R >>"}, {12, "<< /D [3 0 R /Fit] >>"}});
    auto& store = PdfNavigationStore::of(*doc);
    Ref<PdfDestination> a = store.destinationByNumber(10);
    // The store hands out one shared object per object number, so the pointers compare equal.
    EXPECT_EQ(a, store.destinationByNumber(10));
    EXPECT_EQ(store.destinationByNumber(11), a); // the go-to action's /D is the same number
    ASSERT_TRUE(store.destinationByNumber(12));  // a dictionary gives its /D
    EXPECT_EQ(store.destinationByNumber(12)->pageIndex(), 0);
}

TEST(Destination, NamedDestinationsFromTheNameTreeAndTheDestsDictionary) {
    auto doc =
        openNavigation({{10, "<< /Kids [11 0 R] >>"},
                        {11, "<< /Limits [(alpha) (beta)] /Names [(alpha) [5 0 R /Fit] (beta) 12 0 R] >>"},
                        {12, "<< /D [4 0 R /FitH 10] >>"},
                        {13, "<< /old [3 0 R /XYZ 1 2 3] /both [3 0 R /Fit] >>"},
                        {20, "(beta)"}},
                       "/Names << /Dests 10 0 R >> /Dests 13 0 R");
    // alpha is found through the name tree's /Kids down to its leaf, beta through a reference to a
    // dictionary with /D, and old only in the catalog's /Dests dictionary.
    auto& store = PdfNavigationStore::of(*doc);
    struct Case {
        const char* name;
        int32_t page;
        PdfTargetMode mode;
    } cases[] = {{"alpha", 2, PdfTargetMode::Fit},
                 {"beta", 1, PdfTargetMode::FitHorizontally},
                 {"old", 0, PdfTargetMode::XYZ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = makeRef<PdfDestinationInfo>(std::string(c.name));
        Ref<PdfDestination> dest = info->destination(&store, true);
        ASSERT_TRUE(dest);
        EXPECT_EQ(dest->target().pageIndex, c.page);
        EXPECT_EQ(dest->target().mode, c.mode);
        EXPECT_EQ(info->destination(&store, true), dest); // looked up once and kept
    }
    // A name found in neither place gives no destination.
    EXPECT_FALSE(makeRef<PdfDestinationInfo>(std::string("missing"))->destination(&store, true));

    // A /Dest that refers to a string names a destination.
    auto owner = makeRef<PdfDictionary>();
    // Object 20 holds the string (beta), so this /Dest reference resolves to a named destination,
    // not to an array.
    owner->set("Dest", makeRef<PdfReference>(20, 0));
    Ref<PdfDestinationInfo> viaReference = store.destinationInfo(*owner, "Dest");
    ASSERT_TRUE(viaReference);
    EXPECT_EQ(viaReference->name(), "beta");
    EXPECT_EQ(viaReference->destination(&store, true)->target().pageIndex, 1);
}
