/*
 * Tests page-tree reading on small files built with PdfTestFileBuilder and opened with
 * loadFromMemory. A table-driven suite checks inherited and normalised page boxes, rotation and
 * user unit. Other tests check page counting over malformed trees and whether the tree was
 * rebuilt, how resource dictionaries are shared and inherited, and how content streams are joined
 * and survive packing. The last test has two threads read every page at once from object streams.
 */
#include "../base/PdfTestFileBuilder.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pdf;
using pdftest::PdfTestFileBuilder;

namespace {

// A document whose tree is: 1 catalog -> 2 root node (rootExtra) -> 3 inner node (nodeExtra)
// -> 4 page (pageExtra).
std::string treeFile(const std::string& rootExtra, const std::string& nodeExtra,
                     const std::string& pageExtra) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + rootExtra + " >>");
    b.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 " + nodeExtra + " >>");
    b.object(4, "<< /Type /Page /Parent 3 0 R " + pageExtra + " >>");
    b.object(5, "<< /Font << /F1 6 0 R >> >>");
    b.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

// Holds the expected effective values for one tree. The art box has no field because it is
// expected to equal the crop box.
struct TreeCase {
    const char* name;
    const char* rootExtra;
    const char* nodeExtra;
    const char* pageExtra;
    PdfRectangle media, crop, bleed, trim;
    int rotation;
    double userUnit;
};

// gtest calls this to print a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

const PdfRectangle kLetter{0, 0, 612, 792};
// Expected for any box that nothing in the tree sets, and for the trim box when no /TrimBox is
// given, whereas the bleed box falls back to the crop box.
const PdfRectangle kZero{};

// Worked cases: the crop box [-10 100 700 900] clipped to [0 0 612 792] gives [0 100 612 792], and
// a crop box disjoint from the media box falls back to the media box. [0 792 612 0] is reordered
// to [0 0 612 792], and a three-number array is ignored so the inherited box stays. For rotation,
// 450 gives 90 and -90 gives 270; 45 is not a multiple of 90 and gives 0. 2147483647 leaves 127
// after dividing by 360, also not a multiple of 90, so it gives 0.
const TreeCase kTreeCases[] = {
    {"MediaBoxInheritedFromRoot", "/MediaBox [0 0 612 792]", "", "", kLetter, kLetter, kLetter, kZero, 0, 1},
    {"OwnMediaBoxWins",
     "/MediaBox [0 0 612 792]",
     "",
     "/MediaBox [0 0 100 200]",
     {0, 0, 100, 200},
     {0, 0, 100, 200},
     {0, 0, 100, 200},
     kZero,
     0,
     1},
    {"RootCropBoxDoesNotApplyToPages", "/MediaBox [0 0 612 792] /CropBox [10 10 20 20]", "", "", kLetter,
     kLetter, kLetter, kZero, 0, 1},
    {"CropBoxLargerThanMediaIsClipped",
     "/MediaBox [0 0 612 792]",
     "",
     "/CropBox [-10 100 700 900]",
     kLetter,
     {0, 100, 612, 792},
     {0, 100, 612, 792},
     kZero,
     0,
     1},
    {"DisjointCropBoxFallsBackToMedia", "/MediaBox [0 0 612 792]", "", "/CropBox [700 800 900 900]", kLetter,
     kLetter, kLetter, kZero, 0, 1},
    {"UpsideDownBoxIsOrdered", "", "", "/MediaBox [0 792 612 0]", kLetter, kLetter, kLetter, kZero, 0, 1},
    {"ShortBoxArrayIsNotSet", "/MediaBox [0 0 612 792]", "", "/MediaBox [0 0 5]", kLetter, kLetter, kLetter,
     kZero, 0, 1},
    {"BleedAndTrimInherited",
     "/MediaBox [0 0 612 792]",
     "/BleedBox [1 2 3 4] /TrimBox [5 6 7 8]",
     "",
     kLetter,
     kLetter,
     {1, 2, 3, 4},
     {5, 6, 7, 8},
     0,
     1},
    {"RotationFromInnerNode", "/Rotate 90", "/Rotate 180", "", kZero, kZero, kZero, kZero, 180, 1},
    {"OwnRotationWins", "/Rotate 90", "", "/Rotate 0", kZero, kZero, kZero, kZero, 0, 1},
    {"Rotate450Is90", "", "", "/Rotate 450", kZero, kZero, kZero, kZero, 90, 1},
    {"RotateMinus90Is270", "", "", "/Rotate -90", kZero, kZero, kZero, kZero, 270, 1},
    {"Rotate45DrawsUnrotated", "", "", "/Rotate 45", kZero, kZero, kZero, kZero, 0, 1},
    {"HugeRotateDoesNotOverflow", "", "", "/Rotate 2147483647", kZero, kZero, kZero, kZero, 0, 1},
    {"UserUnitInherited", "/UserUnit 2", "", "", kZero, kZero, kZero, kZero, 0, 2},
};

// An empty fixture, needed so TEST_P can take TreeCase parameters.
class PageTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PageTree, EffectiveAttributes) {
    const auto& c = GetParam();
    PdfDocument doc;
    doc.loadFromMemory(treeFile(c.rootExtra, c.nodeExtra, c.pageExtra));
    ASSERT_EQ(doc.pageCount(), 1);
    auto* page = doc.page(0);
    EXPECT_EQ(page->mediaBox(), c.media);
    EXPECT_EQ(page->cropBox(), c.crop);
    EXPECT_EQ(page->bleedBox(), c.bleed);
    EXPECT_EQ(page->artBox(), c.crop);
    EXPECT_EQ(page->trimBox(), c.trim);
    EXPECT_EQ(page->rotation(), c.rotation);
    EXPECT_EQ(page->userUnit(), c.userUnit);
    EXPECT_EQ(page->objectNumber(), 4);
    EXPECT_EQ(page->index(), 0);
}

// Names each instance after its case, so a filter or a failure shows "OwnMediaBoxWins" and not an
// index.
INSTANTIATE_TEST_SUITE_P(Inheritance, PageTree, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In the shared objects, 4 is a page without /Type under node 2, and nodes 5 and 6 list each
// other, with 6 also listing page 3. A /Count that disagrees with the pages actually found is
// ignored. A missing kid or one that is not a reference is skipped without a rebuild, while a
// duplicate, a loop, a node listing itself or an untyped kid makes the pages be rebuilt.
TEST(PageTreeShape, CountsPagesFoundNotCount) {
    struct {
        const char* name;
        const char* tree; // object 2
        int pages;        // -1: unreadable
        bool rebuilt;     // the tree was unreadable and the pages were rebuilt from the page objects
    } cases[] = {
        {"rootIsAPage", "<< /Type /Page /MediaBox [0 0 10 10] >>", 1, false},
        {"rootWithoutKids", "<< /Type /Pages /Count 3 >>", 0, false},
        // A page listed twice is shown once.
        {"samePageTwice", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 1 >>", 1, true},
        {"kidsWithNonReferences", "<< /Type /Pages /Kids [3 0 R 42 (x) << /Type /Page >>] /Count 9 >>", 1,
         false},
        // Node 2 gives its untyped kid 4; page 3 comes through node 6, which no node lists.
        {"kidWithoutType", "<< /Type /Pages /Kids [4 0 R] >>", 2, true},
        {"kidIsMissingObject", "<< /Type /Pages /Kids [3 0 R 77 0 R] >>", 1, false},
        {"loopThroughKids", "<< /Type /Pages /Kids [5 0 R] >>", 1, true},
        {"nodeListsItself", "<< /Type /Pages /Kids [2 0 R 3 0 R] >>", 1, true},
    };
    for (auto& c : cases) {
        PdfTestFileBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, c.tree);
        b.object(3, "<< /Type /Page /Parent 2 0 R >>");
        b.object(4, "<< /Parent 2 0 R /MediaBox [0 0 1 1] >>");
        b.object(5, "<< /Type /Pages /Kids [6 0 R] >>");
        b.object(6, "<< /Type /Pages /Kids [5 0 R 3 0 R] >>");
        b.xrefTable("/Root 1 0 R");
        PdfDocument doc;
        // A negative page count means the file must fail to open with the invalid-PDF message.
        if (c.pages < 0) {
            try {
                doc.loadFromMemory(b.data());
                ADD_FAILURE() << c.name << " opened with " << doc.pageCount() << " pages";
            } catch (const PdfException& e) {
                EXPECT_STREQ(e.what(), kInvalidPdfMessage) << c.name;
            }
            continue;
        }
        ASSERT_NO_THROW(doc.loadFromMemory(b.data())) << c.name;
        EXPECT_EQ(doc.pageCount(), c.pages) << c.name;
        EXPECT_EQ(doc.pageTreeRebuilt(), c.rebuilt) << c.name;
    }
}

TEST(PageResources, SharedPerDictionaryAndInherited) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Resources 7 0 R >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Resources 8 0 R >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Resources 8 0 R >>");
    b.object(5, "<< /Type /Page /Parent 2 0 R >>");
    b.object(6, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X1 10 0 R >> >> >>");
    b.object(7, "<< /Font << /F1 9 0 R >> >>");
    b.object(8, "<< /Font << /F2 9 0 R >> >>");
    b.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.stream(10, "0 0 m 1 1 l S", "/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5]");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    ASSERT_EQ(doc.pageCount(), 4);
    // Pages 0 and 1 name the same dictionary 8, so they get the same resources object, while page
    // 2 inherits 7 from the root node.
    EXPECT_EQ(doc.page(0)->resources(), doc.page(1)->resources());
    EXPECT_NE(doc.page(0)->resources(), doc.page(2)->resources());
    ASSERT_NE(doc.page(2)->resources(), nullptr);
    EXPECT_NE(doc.page(2)->resources()->lookup("Font", "F1"), nullptr);
    // Page 2's inherited dictionary has only F1, and F2 exists only in dictionary 8.
    EXPECT_EQ(doc.page(2)->resources()->lookup("Font", "F2"), nullptr);
    EXPECT_EQ(doc.page(0)->resources()->lookup("Font", "F2"), doc.page(1)->resources()->lookup("Font", "F2"));
    EXPECT_EQ(doc.page(0)->resources()->lookup("Nothing", "F2"), nullptr);

    // Page 3's inline resources resolve X1 to stream 10 itself.
    auto xobject = doc.page(3)->resources()->lookup("XObject", "X1");
    ASSERT_NE(xobject, nullptr);
    ASSERT_NE(xobject->asStream(), nullptr);
    EXPECT_EQ(xobject->asStream()->number(), 10);
}

TEST(PageContents, JoinedInOrderAndPackedAway) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 99 0 R 7 0 R] /Annots [8 0 R] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.object(5, "<< /Type /Page /Parent 2 0 R /Contents << >> >>");
    b.stream(6, "q 1 0 0 1 0 0 cm");
    b.stream(7, "Q");
    b.object(8, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 9 0 R >>");
    b.object(9, "<< /Type /Filespec /F (a.txt) /EF << /F 10 0 R >> >>");
    b.stream(10, "attached", "/Type /EmbeddedFile");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    auto* page = doc.page(0);
    // Each stream is followed by one space when joined. The missing object 99 in the array is
    // skipped.
    EXPECT_EQ(page->contentData(), "q 1 0 0 1 0 0 cm Q ");
    EXPECT_EQ(doc.page(1)->contentData(), "q 1 0 0 1 0 0 cm ");
    // A /Contents that is a dictionary rather than a stream gives empty content.
    EXPECT_EQ(doc.page(2)->contentData(), "");
    ASSERT_NE(page->annotations(), nullptr);
    EXPECT_EQ(page->annotations()->count(), 1u);
    page->pack();
    // Packing drops only the page's own built data: the attachment its annotation shares stays.
    auto fileSpec = doc.repository().getDictionary(9);
    ASSERT_NE(fileSpec, nullptr);
    EXPECT_EQ(fileSpec->getDictionary("EF")->getStream("F")->decodedData(), "attached");
    // Reading again after pack() gives the same joined text.
    EXPECT_EQ(page->contentData(), "q 1 0 0 1 0 0 cm Q ");
    EXPECT_EQ(page->annotations()->getDictionary(0)->getName("Subtype"), "FileAttachment");
}

// Many pages, their trees and contents inside object streams, read from two threads at once.
TEST(DocumentThreads, TwoThreadsReadAllPages) {
    const int kPages = 60;
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    std::vector<std::pair<int, std::string>> compressed;
    for (int i = 0; i < kPages; ++i) {
        // Pages are objects 100 to 159 and their contents 300 to 359.
        int page = 100 + i, content = 300 + i;
        kids += std::to_string(page) + " 0 R ";
        // Odd pages share one indirect resource dictionary (read lazily by whichever thread is
        // first), even pages have their own.
        std::string resources = i % 2 ? "4 0 R" : "<< /Font << /F1 3 0 R >> >>";
        compressed.emplace_back(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content) +
                                          " 0 R /Resources " + resources + " >>");
        b.stream(content, "BT /F1 12 Tf (page " + std::to_string(i) + ") Tj ET", "", "/Length 5 0 R");
    }
    b.object(5, "1"); // wrong on purpose: every stream is found through "endstream"
    // The page-tree root, the pages and the shared resources each live in an object stream, which
    // only a cross-reference stream can point to, hence xrefStream.
    b.objectStream(50, {{2, "<< /Type /Pages /Kids [" + kids + "] >>"}});
    b.objectStream(51, compressed);
    b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.objectStream(52, {{4, "<< /Font << /F1 3 0 R >> >>"}});
    b.xrefStream(60, "/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    ASSERT_EQ(doc.pageCount(), kPages);
    std::atomic<int> mismatches{0};
    // One thread goes forward and the other backward, so they meet midway and can reach the same
    // page at once. Each page is used under its own recursive lock, and every seventh page is
    // packed, so a later read by the other thread has to build it again. The counter is atomic
    // because both threads increment it.
    auto reader = [&](bool forward) {
        for (int k = 0; k < kPages; ++k) {
            int i = forward ? k : kPages - 1 - k;
            auto* page = doc.page(i);
            std::lock_guard<std::recursive_mutex> lock(page->lock());
            // The trailing space comes from joining the content streams.
            if (page->contentData() != "BT /F1 12 Tf (page " + std::to_string(i) + ") Tj ET ") ++mismatches;
            auto font = page->resources()->lookup("Font", "F1");
            if (!font || font->asDictionary()->getName("BaseFont") != "Courier") ++mismatches;
            if (k % 7 == 0) page->pack();
        }
    };
    std::thread t1(reader, true), t2(reader, false);
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
