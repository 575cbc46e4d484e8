/*
 * Builds small PDF files in memory with PdfTestFileBuilder, many of them damaged on purpose by
 * text edits, and opens them through PdfDocument or PdfDocumentRepository to check what the loader
 * recovers. A parameterised suite over kOpenCases covers the forms of cross-reference data
 * (tables, streams, hybrids, incremental updates) and their breakages, checking page count,
 * whether the repair scan ran, and the first page's width. Cases that must fail expect the
 * invalid-file message. The other tests cover stream lengths, shared file bytes, which definition
 * wins during repair, absent numbers, lazy loading and fuzzer inputs. The edits rely on the exact
 * text the builder writes, such as " 00000 n" and "/W [1 4 2]".
 */
#include "PdfTestFileBuilder.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pdf;
using pdftest::PdfTestFileBuilder;

namespace {

// The page every simple case uses: object 3 under tree 2, 200 wide, the width most cases expect
// for page 1.
const char* kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

// Only the first match is edited, and no match leaves the text as it was. If the builder's output
// changes, a damaged-file case can silently turn into an undamaged one.
std::string replaceFirst(std::string s, const std::string& from, const std::string& to) {
    auto p = s.find(from);
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

// Edits the last match, which in these files is the newest trailer.
std::string replaceLast(std::string s, const std::string& from, const std::string& to) {
    auto p = s.rfind(from);
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

// Moves every in-use entry of the (single) classic table by delta bytes.
std::string shiftEntryOffsets(const std::string& d, int delta) {
    // Everything before the first "xref\n", the object bodies, is kept as it is. The file must
    // hold that keyword, since without it substr(npos) throws std::out_of_range.
    auto p = d.find("xref\n");
    std::string head = d.substr(0, p), tail = d.substr(p);
    // Each in-use entry of generation 0 ends in " 00000 n", and its offset is the ten digits
    // before that. Free entries such as "0000000000 65535 f" are left alone.
    for (size_t q = tail.find(" 00000 n"); q != std::string::npos; q = tail.find(" 00000 n", q + 1)) {
        long long v = std::stoll(tail.substr(q - 10, 10));
        char buf[32];
        // Ten zero-padded digits keep each entry its width, so the table stays readable. With
        // delta 5, an entry of 0000000015 becomes 0000000020.
        std::snprintf(buf, sizeof buf, "%010lld", v + delta);
        tail.replace(q - 10, 10, buf);
    }
    return head + tail;
}

// The baseline file: catalog and page tree from addCatalogAndTree, page 3, and a classic table
// whose trailer names object 1 as root. Most damaged cases are text edits of this file.
std::string classic() {
    PdfTestFileBuilder b;
    pdftest::addCatalogAndTree(b, "3 0 R");
    b.object(3, kPage);
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

struct OpenCase {
    const char* name;
    // A builder function rather than bytes, so each case builds its file only when it runs.
    std::function<std::string()> build;
    int pages; // -1: the open fails with the invalid-file message
    bool repaired;
    float mediaWidth; // of page 1 (0: not checked)
};

// gtest calls this to print a parameter, so a failure shows the case name instead of the struct's
// raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

const OpenCase kOpenCases[] = {
    {"ClassicTable", classic, 1, false, 200},
    {"XRefStream",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         b.xrefStream(4, "/Root 1 0 R");
         return b.data();
     },
     1, false, 200},
    {"XRefStreamWithoutTypeField",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         // Type field width 0: every entry is an in-use object. Object 0 is then unreadable
         // and simply absent.
         std::string data;
         for (int n = 0; n <= 4; ++n) {
             // Offsets for objects 1 to 3; objects 0 and 4, the stream itself, get 0.
             int64_t off = n >= 1 && n <= 3 ? b.offsetOf(n) : 0;
             // Four bytes per offset, most significant first: an offset of 300 gives 0, 0, 1, 44.
             for (int s = 24; s >= 0; s -= 8)
                 data.push_back(char((off >> s) & 0xFF));
         }
         // Object 4 begins at the current end, and finish is given that offset.
         int64_t at = int64_t(b.data().size());
         // /W [0 4 0] means no type column, four offset bytes and no generation column, for
         // objects 0 to 4.
         b.stream(4, data, "/Type /XRef /W [0 4 0] /Size 5 /Root 1 0 R");
         b.finish(at);
         return b.data();
     },
     1, false, 200},
    {"ObjectStreams",
     [] {
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         // Objects 2 to 4 exist only inside object stream 10, so the page tree is reached through
         // compressed entries. Page 4 is 300 wide, but only page 1 is checked.
         b.objectStream(10, {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                             {3, kPage},
                             {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}});
         b.xrefStream(11, "/Root 1 0 R");
         return b.data();
     },
     2, false, 200},
    {"HybridTableWithXRefStm",
     [] {
         // The table lists only the plain objects; the page lives in an object stream that only
         // the additional cross-reference stream knows.
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.objectStream(10, {{3, kPage}});
         // The false leaves the file unfinished so a classic table can follow. The returned offset
         // of stream 11 goes into /XRefStm.
         int64_t stm = b.xrefStream(11, "", false);
         std::string& d = b.data();
         int64_t at = int64_t(d.size());
         // One subsection of three entries: free object 0, then objects 1 and 2.
         d += "xref\n0 3\n0000000000 65535 f \n";
         char line[32];
         for (int n = 1; n <= 2; ++n) {
             std::snprintf(line, sizeof line, "%010lld 00000 n \n", (long long)b.offsetOf(n));
             d += line;
         }
         // /Size 12 counts objects 0 to 11, so it covers the numbers of the object stream and the
         // cross-reference stream.
         d += "trailer\n<< /Size 12 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>\n";
         b.finish(at);
         return d;
     },
     1, false, 200},
    {"IncrementalUpdateNewestWins",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         // The first table's offset, which the new section names through /Prev.
         int64_t first = b.xrefTable("/Root 1 0 R");
         // Object 3 is written again, 500 wide, after the first table; offsetOf(3) now gives this
         // newer copy.
         b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 100] >>");
         std::string& d = b.data();
         int64_t at = int64_t(d.size());
         char line[64];
         // A subsection of one entry, object 3 only; the other objects come from the older table
         // through /Prev. The expected width of 500 shows the newer entry wins.
         std::snprintf(line, sizeof line, "xref\n3 1\n%010lld 00000 n \n", (long long)b.offsetOf(3));
         d += line;
         d += "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(first) + " >>\n";
         b.finish(at);
         return d;
     },
     1, false, 500},
    {"HeaderMissingRepairs", [] { return replaceFirst(classic(), "%PDF-1.7", "%XYZ-1.7"); }, 1, true, 200},
    {"JunkBeforeHeader", [] { return std::string(100, 'J') + "\n" + classic(); }, 1, false, 200},
    {"StartXRefOffByAFewBytes",
     [] {
         std::string d = classic();
         // 10 is the length of "startxref\n", so p is where the offset digits begin.
         auto p = d.rfind("startxref\n") + 10;
         int64_t v = std::stoll(d.substr(p));
         // The offset now points seven bytes before the table, yet the case expects no repair.
         return d.substr(0, p) + std::to_string(v - 7) + "\n%%EOF\n";
     },
     1, false, 200},
    {"XRefStreamOffsetOffByAFewBytes",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         int64_t at = b.xrefStream(4, "/Root 1 0 R", false);
         // finish gets an offset nine bytes past the start of stream 4, not the start itself.
         b.finish(at + 9);
         return b.data();
     },
     1, false, 200},
    {"StartXRefFarOffRepairs",
     [] {
         std::string d = classic();
         auto p = d.rfind("startxref\n") + 10;
         // 20 points near the start of the file, far from any table, so the case expects the
         // repair scan to rebuild the table.
         return d.substr(0, p) + "20\n%%EOF\n";
     },
     1, true, 200},
    {"StartXRefPastTheEndRepairs",
     [] {
         std::string d = classic();
         auto p = d.rfind("startxref\n") + 10;
         // An offset beyond the end of the file, too large for 32 bits.
         return d.substr(0, p) + "999999999999\n%%EOF\n";
     },
     1, true, 200},
    {"EntryOffsetsWrongObjectsFoundBySearch", [] { return shiftEntryOffsets(classic(), 5); }, 1, false, 200},
    {"NoXRefNoTrailerCatalogFoundByScan",
     [] {
         std::string d = classic();
         // Cutting at "xref\n" drops the table, the trailer and startxref, leaving only the
         // objects.
         return d.substr(0, d.find("xref\n"));
     },
     1, true, 200},
    {"XRefKeywordMissingRepairs", [] { return replaceFirst(classic(), "xref\n0 4", "\n0 4"); }, 1, true, 200},
    {"SubsectionWronglyStartingAtOne", [] { return replaceFirst(classic(), "xref\n0 4\n", "xref\n1 4\n"); },
     1, false, 200},
    {"TrailingGarbageAfterEof", [] { return classic() + std::string(500, 'x') + "\n"; }, 1, false, 200},
    {"PrevPointsToItself",
     [] {
         std::string d = classic();
         // at is where startxref's digits begin, so off is the table's own offset.
         auto at = d.rfind("startxref\n") + 10;
         std::string off = d.substr(at, d.find('\n', at) - at);
         // A /Prev equal to the table's own offset makes a loop of one section. The trailer lies
         // after the table, so lengthening it moves no offset.
         return replaceLast(d, "/Root 1 0 R", "/Root 1 0 R /Prev " + off);
     },
     1, false, 200},
    {"PrevLoopBetweenTwoSections",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         // "PREV2" reserves five bytes of the trailer so the later replacement moves no offset.
         int64_t first = b.xrefTable("/Root 1 0 R /Prev PREV2");
         std::string& d = b.data();
         int64_t second = int64_t(d.size());
         // A second section holding only free object 0, whose /Prev names the first section. The
         // first section's /Prev will name this one, closing a loop of two.
         d += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R /Prev " +
              std::to_string(first) + " >>\n";
         b.finish(second);
         std::string prev = std::to_string(second);
         // Pads the offset to five bytes with spaces to fit the placeholder: 612 becomes "612  ".
         prev.resize(5, ' ');
         return replaceFirst(d, "PREV2", prev);
     },
     1, false, 200},
    {"ObjectStreamContainingItself",
     [] {
         // Object 10 is listed as compressed inside itself: through the cross-reference data its
         // objects cannot be reached, and opening ends without recursing. The page tree then
         // lacks its kid, so the repair scan runs and finds the stream and its page in the file.
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.objectStream(10, {{3, kPage}, {10, "<< >>"}});
         b.xrefStream(11, "/Root 1 0 R");
         return b.data();
     },
     1, true, 200},
    {"AbsurdXRefStreamSize",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         b.xrefStream(4, "/Root 1 0 R");
         // 2147483647 is the largest 32-bit signed int; the case still expects one page and no
         // repair. The edit needs the builder to have written "/Size 5".
         return replaceFirst(b.data(), "/Size 5", "/Size 2147483647");
     },
     1, false, 200},
    {"XRefStreamWidthsSumToZeroRepairs",
     [] {
         PdfTestFileBuilder b;
         pdftest::addCatalogAndTree(b, "3 0 R");
         b.object(3, kPage);
         b.xrefStream(4, "/Root 1 0 R");
         // Zero widths make every entry zero bytes long, so no entry can be read and the repair
         // scan runs. The edit needs the builder to have written "/W [1 4 2]".
         return replaceFirst(b.data(), "/W [1 4 2]", "/W [0 0 0]");
     },
     1, true, 200},
    {"AbsurdObjectStreamCount",
     [] {
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         // The stream holds two objects. The last argument, 2000000000, is the absurd count the
         // case is named for, and both objects are still expected to be read.
         b.objectStream(10, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, kPage}}, "", "2000000000");
         b.xrefStream(11, "/Root 1 0 R");
         return b.data();
     },
     1, false, 200},
    {"ObjectStreamHeaderWithABrokenHexString",
     [] {
         // The third pair of the header is a hex string of non-hex digits: the pairs before it
         // still give their objects.
         const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.objectStream(10, {{2, pages}, {3, kPage}, {4, "<< >>"}});
         b.xrefStream(11, "/Root 1 0 R");
         // The header pair for object 4 is its number and its offset inside the stream, with each
         // member followed by one byte. 41 bytes of pages, 1, 55 bytes of kPage and 1 give "4 98".
         const std::string pair = "4 " + std::to_string(pages.size() + 1 + std::string(kPage).size() + 1);
         // "<zz>" has the same four bytes as "4 98", so nothing after it moves; the loader meets a
         // hex string of non-hex digits where a number should be.
         return replaceFirst(b.data(), pair + " ", "<" + std::string(pair.size() - 2, 'z') + "> ");
     },
     1, false, 200},
    {"AbsurdPageCount", [] { return replaceFirst(classic(), "/Count 1", "/Count 2147483647"); }, 1, false,
     200},
    {"TrailerWithoutRootFindsCatalog", [] { return replaceLast(classic(), "/Root 1 0 R", ""); }, 1, true,
     200},
    {"NoCatalogAnywhereRebuildsPages",
     [] {
         // With no /Root and the catalog's type misspelt, no catalog can be named, yet one page
         // 200 wide is still expected.
         return replaceFirst(replaceLast(classic(), "/Root 1 0 R", ""), "/Type /Catalog", "/Type /Katalog");
     },
     1, true, 200},
    {"NotAPdf", [] { return std::string("hello, this is plain text\n"); }, -1, false, 0},
    {"Empty", [] { return std::string(); }, -1, false, 0},
    {"HeaderOnly", [] { return std::string("%PDF-1.4\n"); }, -1, false, 0},
};

// A parameterised fixture with no state of its own.
class DocumentOpening : public ::testing::TestWithParam<OpenCase> {};

TEST_P(DocumentOpening, OpensWithExpectedPagesAndRepairState) {
    const auto& c = GetParam();
    PdfDocument doc;
    // A negative page count means the open must throw with exactly kInvalidPdfMessage.
    if (c.pages < 0) {
        try {
            doc.loadFromMemory(c.build());
            // FAIL returns from the test, so the state checks below run only after an exception.
            FAIL() << "opened";
        } catch (const PdfEncryptionException&) {
            // Caught ahead of the general PdfException handler, so a password error fails the case
            // instead of being compared with the invalid-file message.
            FAIL() << "password error";
        } catch (const PdfException& e) {
            EXPECT_STREQ(e.what(), kInvalidPdfMessage);
        }
        // A failed load leaves the document unloaded with no pages.
        EXPECT_FALSE(doc.isLoaded());
        EXPECT_EQ(doc.pageCount(), 0);
        return;
    }
    ASSERT_NO_THROW(doc.loadFromMemory(c.build()));
    EXPECT_EQ(doc.pageCount(), c.pages);
    EXPECT_EQ(doc.wasRepaired(), c.repaired);
    // A width of 0 skips this check; only the failing cases use it.
    if (c.mediaWidth > 0) {
        ASSERT_NE(doc.page(0), nullptr);
        EXPECT_EQ(doc.page(0)->mediaBox().width(), c.mediaWidth);
    }
}

// Test names come from the case names, which gtest requires to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(XRefForms, DocumentOpening, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// However a content stream's /Length is given, its data is found: through a reference resolved
// during the load (the stated bytes run past a look-alike of the end keyword), naming the stream
// itself (no length: the data ends at the keyword), or through a chain of references far longer
// than any real file has, which must end without exhausting the stack.
// Objects 1 to 3 of a one-page file: catalog, page tree, and a 200 x 100 page with `pageExtra`
// in its dictionary.
void onePage(PdfTestFileBuilder& b, const std::string& pageExtra = {}) {
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + pageExtra + " >>");
}

TEST(DocumentRepository, StreamLengthsFindTheirData) {
    struct Case {
        const char* name;
        std::function<void(PdfTestFileBuilder&)> contents; // object 4 and what it needs
        const char* data;
    };
    const Case cases[] = {
        {"by reference",
         [](PdfTestFileBuilder& b) {
             // "BT endstream-looking ET" is 23 bytes, the value of object 5, so the length is
             // right only once the reference is resolved.
             b.stream(4, "BT endstream-looking ET", "", "/Length 5 0 R");
             b.object(5, "23");
         },
         "BT endstream-looking ET "},
        {"naming itself", [](PdfTestFileBuilder& b) { b.stream(4, "0 0 m 10 10 l S", "", "/Length 4 0 R"); },
         "0 0 m 10 10 l S "},
        {"chain of 5000 references",
         [](PdfTestFileBuilder& b) {
             // Stream 4+i takes its length from object 5+i, so the last stream, 5003, points at
             // object 5004, which does not exist.
             for (int i = 0; i < 5000; ++i)
                 b.stream(4 + i, "q Q", "", "/Length " + std::to_string(5 + i) + " 0 R");
         },
         "q Q "},
        // The keyword "endstream" lost: the data ends with the object, not at the next stream's
        // "endstream" (object 5) or at the end of the file.
        {"endstream lost, the length right",
         [](PdfTestFileBuilder& b) {
             // 15 is exactly the length of "0 0 m 10 10 l S"; the text holds no endstream, so only
             // the object's end closes the data.
             b.object(4, "<< /Length 15 >>\nstream\n0 0 m 10 10 l S");
             b.stream(5, "q Q");
         },
         "0 0 m 10 10 l S "},
        {"endstream lost, the length too long",
         [](PdfTestFileBuilder& b) {
             // 999 runs past the object, into object 5 and beyond.
             b.object(4, "<< /Length 999 >>\nstream\n0 0 m 10 10 l S");
             b.stream(5, "q Q");
         },
         "0 0 m 10 10 l S "},
        {"endstream lost, no length",
         [](PdfTestFileBuilder& b) {
             b.object(4, "<< >>\nstream\n0 0 m 10 10 l S");
             b.object(5, "<< >>\nstream\nq Q");
         },
         "0 0 m 10 10 l S "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFileBuilder b;
        onePage(b, "/Contents 4 0 R");
        c.contents(b);
        b.xrefTable("/Root 1 0 R");
        PdfDocument doc;
        ASSERT_NO_THROW(doc.loadFromMemory(b.data()));
        EXPECT_EQ(doc.pageCount(), 1);
        // None of these cases needs the repair scan.
        EXPECT_FALSE(doc.wasRepaired());
        // Each expected text is the stream data followed by one space.
        EXPECT_EQ(doc.page(0)->contentData(), c.data);
    }
}

// Streams keep their bytes where the file holds them, and keep that buffer alive.
TEST(DocumentRepository, StreamsShareTheFileBytes) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.stream(4, "0 0 m 10 10 l S");
    b.xrefTable("/Root 1 0 R");
    // Declared outside the block so it outlives the repository.
    Ref<PdfStream> stream;
    {
        PdfDocumentRepository repository(b.data());
        // The table is read first so getStream can locate object 4.
        repository.readCrossReferences();
        stream = repository.getStream(4);
        ASSERT_TRUE(stream);
        const std::string& file = repository.data();
        // Both ends of rawData lie inside the repository's buffer, so the stream points into the
        // file bytes instead of holding a copy.
        EXPECT_GE(stream->rawData().data(), file.data());
        EXPECT_LE(stream->rawData().data() + stream->rawData().size(), file.data() + file.size());
    }
    // The repository is gone; the stream still reads its bytes, and new bytes are its own.
    EXPECT_EQ(stream->rawData(), "0 0 m 10 10 l S");
    EXPECT_EQ(stream->decodedData(), "0 0 m 10 10 l S");
    // The new data replaces the view and belongs to the stream.
    stream->setRawData("q Q");
    EXPECT_EQ(stream->rawData(), "q Q");
}

// Without cross-reference data the scan rebuilds the table: of several definitions of a number
// the last in the file wins, an object in an object stream counting where its stream is.
TEST(DocumentRepository, RepairTakesTheNewestDefinitionOfAnObject) {
    struct Case {
        const char* name;
        std::function<void(PdfTestFileBuilder&)> objects; // object 5 (and what holds it)
        const char* value;
    };
    const Case cases[] = {
        {"in the file, then in a later object stream",
         [](PdfTestFileBuilder& b) {
             b.object(5, "<< /V (old) >>");
             b.objectStream(6, {{5, "<< /V (new) >>"}});
         },
         "new"},
        {"in two object streams",
         [](PdfTestFileBuilder& b) {
             b.objectStream(6, {{5, "<< /V (old) >>"}});
             b.objectStream(7, {{8, "<< >>"}, {5, "<< /V (new) >>"}});
         },
         "new"},
        {"in an object stream, then in the file",
         [](PdfTestFileBuilder& b) {
             b.objectStream(6, {{5, "<< /V (old) >>"}});
             b.object(5, "<< /V (new) >>");
         },
         "new"},
        {"in a later object stream that is itself replaced",
         [](PdfTestFileBuilder& b) {
             b.object(5, "<< /V (new) >>");
             b.objectStream(6, {{5, "<< /V (lost) >>"}});
             // Object 6 is defined again, and this time it is no stream, so the value inside the
             // old stream no longer counts and the earlier direct definition stays.
             b.object(6, "<< /Gone true >>");
         },
         "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFileBuilder b;
        onePage(b);
        c.objects(b); // no cross-reference data: the file is repaired
        PdfDocument doc;
        ASSERT_NO_THROW(doc.loadFromMemory(b.data()));
        EXPECT_TRUE(doc.wasRepaired());
        EXPECT_EQ(doc.pageCount(), 1);
        // getDictionary(5) gives the definition that won, and its /V tells which one it was.
        auto five = doc.repository().getDictionary(5);
        ASSERT_TRUE(five);
        EXPECT_EQ(five->getString("V"), c.value);
    }
}

TEST(DocumentRepository, FreeUnknownAndMismatchedNumbersGiveNone) {
    PdfTestFileBuilder b;
    pdftest::addCatalogAndTree(b, "3 0 R");
    b.object(3, kPage);
    b.object(5, "(five)");
    b.xrefTable("/Root 1 0 R");
    // Object 4 is free in the table; object 5's entry names generation 0 but the file has it
    // under number 6 only after the edit below.
    std::string d = replaceFirst(b.data(), "5 0 obj", "6 0 obj");
    PdfDocument doc;
    doc.loadFromMemory(d);
    auto& repo = doc.repository();
    // Null is expected for a free entry, a mismatched number, a number past the table and a
    // negative number.
    EXPECT_EQ(repo.getObject(4), nullptr);
    EXPECT_EQ(repo.getObject(5), nullptr);
    EXPECT_EQ(repo.getObject(99), nullptr);
    EXPECT_EQ(repo.getObject(-1), nullptr);
    ASSERT_NE(repo.getObject(3), nullptr);
    EXPECT_EQ(repo.getObject(3)->number(), 3);
}

// Direct true and false are shared values; indirect ones keep their own numbers.
TEST(DocumentRepository, IndirectBooleansKeepTheirNumbers) {
    PdfTestFileBuilder b;
    pdftest::addCatalogAndTree(b, "3 0 R");
    b.object(3, "<< /Type /Page /Parent 2 0 R /A true /B true /C 5 0 R /D 6 0 R >>");
    b.object(5, "true");
    b.object(6, "true");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    auto& repo = doc.repository();
    // Both hold true, yet they are separate objects with their own numbers.
    auto five = repo.getObject(5), six = repo.getObject(6);
    ASSERT_TRUE(five && six && five->asBoolean() && six->asBoolean());
    EXPECT_EQ(five->number(), 5);
    EXPECT_EQ(six->number(), 6);
    auto page = repo.getDictionary(3);
    ASSERT_TRUE(page);
    // /A and /B hold direct true, one shared object whose number is kUndefined.
    EXPECT_EQ(page->get("A").get(), page->get("B").get());
    EXPECT_EQ(page->get("A")->number(), kUndefined);
    EXPECT_TRUE(page->get("A")->asBoolean()->value());
}

TEST(DocumentRepository, HeaderVersion) {
    struct {
        const char* header;
        const char* version;
    } cases[] = {{"%PDF-1.0\n", "1.0"}, {"%PDF-1.4\n", "1.4"}, {"%PDF-2.0\n", "1.7"}, {"%PDF-x\n", "1.7"}};
    for (auto& c : cases) {
        // The builder takes the header line to write at the top of the file.
        PdfTestFileBuilder b(c.header);
        pdftest::addCatalogAndTree(b, "3 0 R");
        b.object(3, kPage);
        b.xrefTable("/Root 1 0 R");
        PdfDocument doc;
        doc.loadFromMemory(b.data());
        EXPECT_EQ(doc.version(), c.version) << c.header;
    }
}

TEST(DocumentRepository, ObjectStreamObjectsReadLazilyAndShared) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // No /Count in the tree; the page is found through /Kids.
    b.object(2, "<< /Type /Pages /Kids [3 0 R] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> >>");
    b.objectStream(10,
                   {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, {21, "(twenty-one)"}});
    b.xrefStream(11, "/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    auto& repo = doc.repository();
    auto a = repo.getObject(21);
    auto again = repo.getObject(21);
    ASSERT_NE(a, nullptr);
    // A second lookup returns the same cached object.
    EXPECT_EQ(a.get(), again.get());
    ASSERT_NE(a->asString(), nullptr);
    EXPECT_EQ(a->asString()->bytes(), "twenty-one");
    // The font resolves through the page resources to object 20 inside the object stream.
    auto font = doc.page(0)->resources()->lookup("Font", "F1");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->asDictionary()->getName("BaseFont"), "Helvetica");
    EXPECT_EQ(doc.page(0)->resources()->lookupNumber("Font", "F1"), 20);
}

TEST(DocumentRepository, PasswordPromptWithoutEncryptionIsNotCalled) {
    int calls = 0;
    PdfDocument doc;
    // The callback is the password prompt; this unencrypted file is expected not to call it.
    doc.loadFromMemory(classic(), [&](int, std::string&) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(doc.isEncrypted());
    // Without encryption, every permission bit is set.
    EXPECT_EQ(doc.permissions(), 0xFFFFFFFFu);
}

TEST(DocumentRepository, ChangeListenersHearLoadAndClear) {
    PdfDocument doc;
    int calls = 0;
    // The listener counts change notifications: one for the load and one for clear.
    doc.addChangeListener([&](PdfDocumentChanges) { ++calls; });
    doc.loadFromMemory(classic());
    EXPECT_EQ(calls, 1);
    doc.clear();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(doc.pageCount(), 0);
}

} // namespace

namespace {

TEST(DocumentRepository, OpeningParsesNoContentsOrFonts) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>");
    b.stream(4, "BT ET");
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.object(6, "<< /Font << /F1 5 0 R >> >>");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    auto& repo = doc.repository();
    // Opening reads the page dictionary but not its contents, resources or font.
    EXPECT_TRUE(repo.isLoaded(3));
    for (int n : {4, 5, 6})
        EXPECT_FALSE(repo.isLoaded(n)) << n;
    // Reading the content data loads stream 4 only.
    doc.page(0)->contentData();
    EXPECT_TRUE(repo.isLoaded(4));
    EXPECT_FALSE(repo.isLoaded(5));
    // Looking up the font loads resources dictionary 6 and font 5.
    EXPECT_NE(doc.page(0)->resources()->lookup("Font", "F1"), nullptr);
    EXPECT_TRUE(repo.isLoaded(5));
    EXPECT_TRUE(repo.isLoaded(6));
}

} // namespace

namespace {

TEST(DocumentRepository, ManyLostObjectsFoundThroughOneIndex) {
    // All entries point 5 bytes too far: every object is found by searching, most of them
    // through the header index built once.
    const int kPages = 200;
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    b.object(2, "<< /Type /Pages /Kids [" + kids + "] >>");
    for (int i = 0; i < kPages; ++i)
        b.object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(i + 1) + " 10] >>");
    b.xrefTable("/Root 1 0 R");
    // Every table entry now falls 5 bytes short of its object.
    std::string d = shiftEntryOffsets(b.data(), 5);
    PdfDocument doc;
    doc.loadFromMemory(d);
    ASSERT_EQ(doc.pageCount(), kPages);
    EXPECT_FALSE(doc.wasRepaired());
    // Widths 1 to 200 tell the pages apart, so a page taken from the wrong object would show here.
    for (int i = 0; i < kPages; ++i)
        EXPECT_EQ(doc.page(i)->mediaBox().width(), float(i + 1)) << i;
}

} // namespace

namespace {

TEST(DocumentRepository, FuzzerInputsEndWithTheirOutcome) {
    // Inputs the document fuzzer found; each must end (no hang, no crash) with this outcome.
    struct {
        const char* file;
        int pages; // -1: refused as not a valid PDF
    } cases[] = {
        {"document-nested-unfinished-arrays.pdf", -1}, // broken object streams and nested "[[[[" took seconds
    };
    for (auto& c : cases) {
        // Fuzzer inputs live in the fuzz folder under CALV_FIXTURE_DIR.
        std::string path = std::string(CALV_FIXTURE_DIR) + "/fuzz/" + c.file;
        PdfDocument doc;
        // A negative count means the file must be refused with the invalid-file message; any other
        // count means it must open with that many pages.
        if (c.pages < 0) {
            try {
                doc.loadFromFile(path);
                ADD_FAILURE() << c.file << " opened";
            } catch (const PdfException& e) {
                EXPECT_STREQ(e.what(), kInvalidPdfMessage) << c.file;
            }
        } else {
            ASSERT_NO_THROW(doc.loadFromFile(path)) << c.file;
            EXPECT_EQ(doc.pageCount(), c.pages) << c.file;
        }
    }
}

} // namespace
