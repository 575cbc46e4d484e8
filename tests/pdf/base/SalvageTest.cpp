// Damaged files whose page tree is gone: files cut short and files whose page tree root is missing
// or no dictionary open with the pages that are left. The large cases are made at test time from
// the sample manual, rewritten so that each page's objects come in page order (as many producers
// write them) and then cut.
#include "PdfTestFileBuilder.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace pdf;
using pdftest::PdfTestFileBuilder;

namespace {

namespace fs = std::filesystem;

// ---- small hand-made files: which pages come back, in which order, with what ----------------

struct SalvageCase {
    const char* name;
    std::function<std::string()> build;
    std::vector<float> widths;  // media box width of each recovered page, in order; empty: refused
    std::vector<int> rotations; // of each page; empty: not checked
};

void PrintTo(const SalvageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string page(const std::string& parent, int width, const std::string& extra = {}) {
    return "<< /Type /Page /Parent " + parent + " /Contents 90 0 R " +
           (width ? "/MediaBox [0 0 " + std::to_string(width) + " 100] " : std::string()) + extra + " >>";
}

const SalvageCase kSalvageCases[] = {
    {"CutBeforeTheTreeTakesPagesInFileOrder",
     [] {
         PdfTestFileBuilder b;
         b.stream(90, "0 0 m 10 10 l S");
         b.object(5, page("2 0 R", 101));
         b.object(3, page("2 0 R", 102));
         b.object(4, page("2 0 R", 103));
         b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         std::string d = b.data();
         return d.substr(0, d.find("2 0 obj"));
     },
     {101, 102, 103},
     {}},
    {"SurvivingNodeGivesOrderAndInheritance",
     // Node 6 survives (its parent 2 is cut off): its kids come in its order and inherit its
     // media box and rotation; page 8, whose parent is gone, keeps its own place in the file.
     [] {
         PdfTestFileBuilder b;
         b.stream(90, "0 0 m 10 10 l S");
         b.object(8, page("7 0 R", 150));
         b.object(4, page("6 0 R", 0));
         b.object(3, page("6 0 R", 0));
         b.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 120 100] "
                     "/Rotate 90 >>");
         b.object(9, page("2 0 R", 160));
         b.object(2, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 4 >>");
         std::string d = b.data();
         return d.substr(0, d.find("2 0 obj"));
     },
     {150, 120, 120, 160},
     {0, 90, 90, 0}},
    {"RootNotADictionary",
     [] {
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.object(2, "[3 0 R 4 0 R]");
         b.stream(90, "0 0 m 10 10 l S");
         b.object(3, page("2 0 R", 103));
         b.object(4, page("2 0 R", 104));
         b.xrefTable("/Root 1 0 R");
         return b.data();
     },
     {103, 104},
     {}},
    {"RootMissing",
     [] {
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.stream(90, "0 0 m 10 10 l S");
         b.object(4, page("2 0 R", 104));
         b.object(3, page("2 0 R", 103));
         b.xrefTable("/Root 1 0 R");
         return b.data();
     },
     {104, 103},
     {}},
    {"UntypedPagesAndDefaultBox",
     // Pages that lost /Type are recognised by /Contents with /Parent or /MediaBox; a page with no
     // media box anywhere takes the commonest one. An annotation with /Contents and /Parent is no
     // page.
     [] {
         PdfTestFileBuilder b;
         b.stream(90, "0 0 m 10 10 l S");
         b.object(3, "<< /Parent 2 0 R /Contents 90 0 R /MediaBox [0 0 130 100] >>");
         b.object(4, "<< /Parent 2 0 R /Contents 90 0 R >>");
         b.object(5, "<< /Contents 90 0 R /MediaBox [0 0 130 100] >>");
         b.object(6, "<< /Subtype /Popup /Parent 7 0 R /Contents (note) >>");
         b.object(7, "<< /Contents (a string) /Parent 2 0 R >>");
         b.object(8, page("2 0 R", 0, "/MediaBox [0 0 140 100]"));
         return b.data();
     },
     {130, 130, 130, 140},
     {}},
    {"PageRemovedFromSurvivingParentStaysOut",
     [] {
         PdfTestFileBuilder b;
         b.stream(90, "0 0 m 10 10 l S");
         b.object(3, page("2 0 R", 103));
         b.object(4, page("2 0 R", 104)); // removed: node 2 no longer lists it
         b.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
         b.object(5, page("2 0 R", 105));
         return b.data();
     },
     {103, 105},
     {}},
    {"LoopOfNodesEnds",
     [] {
         PdfTestFileBuilder b;
         b.stream(90, "0 0 m 10 10 l S");
         b.object(2, "<< /Type /Pages /Parent 6 0 R /Kids [6 0 R 3 0 R] /Count 1 >>");
         b.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R 4 0 R] /Count 1 >>");
         b.object(3, page("6 0 R", 103));
         b.object(4, page("6 0 R", 104));
         return b.data();
     },
     {103, 104},
     {}},
    {"NoPageObjectsAtAll",
     [] {
         PdfTestFileBuilder b;
         b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.stream(90, "0 0 m 10 10 l S");
         return b.data();
     },
     {},
     {}},
};

class Salvage : public ::testing::TestWithParam<SalvageCase> {};

TEST_P(Salvage, RecoversThePagesThatAreLeft) {
    const auto& c = GetParam();
    PdfDocument doc;
    if (c.widths.empty()) {
        try {
            doc.loadFromMemory(c.build());
            FAIL() << "opened with " << doc.pageCount() << " pages";
        } catch (const PdfException& e) {
            EXPECT_STREQ(e.what(), kInvalidPdfMessage);
        }
        return;
    }
    ASSERT_NO_THROW(doc.loadFromMemory(c.build()));
    EXPECT_TRUE(doc.wasRepaired());
    EXPECT_TRUE(doc.pageTreeRebuilt());
    ASSERT_EQ(doc.pageCount(), int(c.widths.size()));
    for (int i = 0; i < doc.pageCount(); ++i) {
        EXPECT_EQ(doc.page(i)->mediaBox().width(), c.widths[size_t(i)]) << "page " << i;
        if (!c.rotations.empty()) {
            EXPECT_EQ(doc.page(i)->rotation(), c.rotations[size_t(i)]) << "page " << i;
        }
        EXPECT_EQ(doc.page(i)->contentData(), "0 0 m 10 10 l S ") << "page " << i;
    }
}

// What the reader shows is what a save writes: the rebuilt pages, in their order, with the boxes and
// rotation they had from the tree that is gone, under a page tree of their own.
TEST_P(Salvage, SavedCopyHoldsThePagesShown) {
    const auto& c = GetParam();
    if (c.widths.empty()) return;
    PdfDocument doc;
    doc.loadFromMemory(c.build());
    PdfMemoryOutputStream out;
    ASSERT_NO_THROW(saveDocument(doc, out));
    PdfDocument copy;
    copy.loadFromMemory(out.data());
    EXPECT_FALSE(copy.wasRepaired());
    EXPECT_FALSE(copy.pageTreeRebuilt());
    ASSERT_EQ(copy.pageCount(), int(c.widths.size()));
    for (int i = 0; i < copy.pageCount(); ++i) {
        EXPECT_EQ(copy.page(i)->mediaBox().width(), c.widths[size_t(i)]) << "page " << i;
        if (!c.rotations.empty()) {
            EXPECT_EQ(copy.page(i)->rotation(), c.rotations[size_t(i)]) << "page " << i;
        }
        EXPECT_EQ(copy.page(i)->contentData(), "0 0 m 10 10 l S ") << "page " << i;
    }
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
        fs::path file =
            fs::path(::testing::TempDir()) / ("calv-salvage-save-" + std::to_string(::getpid()) + ".pdf");
        std::ofstream(file, std::ios::binary) << out.data();
        auto check = testsupport::runProcess("qpdf --check '" + file.string() + "' 2>&1");
        EXPECT_EQ(check.exitCode, 0) << check.output;
        fs::remove(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Salvage, ::testing::ValuesIn(kSalvageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Salvage, IntactTreeIsNotRebuilt) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >>"); // unlisted: not a page
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_FALSE(doc.wasRepaired());
    EXPECT_FALSE(doc.pageTreeRebuilt());
}

// ---- the sample manual, rewritten in page order and cut -----------------------------------

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path sampleManual() {
    for (auto& e : fs::directory_iterator(fs::path(CALV_SOURCE_DIR) / "samples" / "manual"))
        if (e.path().extension() == ".pdf") return e.path();
    return {};
}

std::string deflateFlushed(const std::vector<std::string>& parts, std::vector<size_t>& partEnds) {
    z_stream zs{};
    deflateInit(&zs, 6);
    std::string out;
    for (auto& p : parts) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
        zs.avail_in = uInt(p.size());
        do {
            char buf[16384];
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, Z_FULL_FLUSH);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
        partEnds.push_back(out.size());
    }
    char buf[64];
    zs.next_in = nullptr;
    zs.avail_in = 0;
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    deflate(&zs, Z_FINISH);
    out.append(buf, sizeof buf - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

// The manual with its objects reordered: for each page its dictionary, then its content stream,
// its annotations and a share of the other objects; the page tree, catalog and information last.
// With objectStreams, the page dictionaries of every five pages go into one Flate object stream
// (flushed after each object, so a cut inside it keeps the objects before the cut) written after
// those pages' other objects.
struct RewrittenManual {
    std::string data;
    std::vector<int32_t> pageNumbers; // in page order
    std::vector<size_t> pageEnds;     // file offset where each page dictionary is complete
    // objectStreams: per object stream, its data's file offset and where each page's dictionary
    // ends inside the compressed data.
    std::vector<std::pair<size_t, std::vector<size_t>>> streams;
    int totalPages = 0;
};

RewrittenManual rewriteManual(bool objectStreams) {
    RewrittenManual out;
    std::string original = readFile(sampleManual());
    PdfDocument doc;
    doc.loadFromMemory(original);
    PdfObjectScanner scanner(original);
    // The body text of every object: between "obj" and its "endobj".
    std::map<int32_t, std::string> bodies;
    std::vector<int32_t> fileOrder;
    const auto& objects = scanner.objects();
    size_t xref = original.rfind("\nxref");
    for (size_t i = 0; i < objects.size(); ++i) {
        size_t start = original.find("obj", objects[i].offset) + 3;
        size_t end = i + 1 < objects.size() ? objects[i + 1].offset : xref;
        std::string_view slice = std::string_view(original).substr(start, end - start);
        bodies[objects[i].number] = std::string(slice.substr(0, slice.rfind("endobj")));
        fileOrder.push_back(objects[i].number);
    }
    std::set<int32_t> placed;
    std::vector<int32_t> last = {doc.trailer()->getReferenceNumber("Root"),
                                 doc.catalog()->dictionary()->getReferenceNumber("Pages"),
                                 doc.trailer()->getReferenceNumber("Info")};
    placed.insert(last.begin(), last.end());
    std::vector<std::vector<int32_t>> ownObjects;
    for (int i = 0; i < doc.pageCount(); ++i) {
        auto dict = doc.page(i)->dictionary();
        out.pageNumbers.push_back(dict->number());
        placed.insert(dict->number());
        std::vector<int32_t> own;
        if (int32_t c = dict->getReferenceNumber("Contents"); c != kUndefined) {
            own.push_back(c);
            auto stream = doc.repository().getDictionary(c);
            if (int32_t len = stream->getReferenceNumber("Length"); len != kUndefined) own.push_back(len);
        }
        if (auto annots = dict->getArray("Annots"))
            for (size_t k = 0; k < annots->count(); ++k)
                if (auto r = annots->raw(k); r && r->asReference()) own.push_back(r->number());
        for (int32_t n : own)
            placed.insert(n);
        ownObjects.push_back(own);
    }
    std::vector<int32_t> rest;
    for (int32_t n : fileOrder)
        if (!placed.count(n)) rest.push_back(n);
    out.totalPages = doc.pageCount();

    PdfTestFileBuilder b("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    int32_t nextNumber = doc.repository().maxObjectNumber() + 1;
    size_t restAt = 0;
    const int kPerStream = 5;
    for (int first = 0; first < out.totalPages; first += objectStreams ? kPerStream : 1) {
        int end = std::min(out.totalPages, first + (objectStreams ? kPerStream : 1));
        for (int i = first; i < end; ++i) {
            if (!objectStreams) {
                b.object(out.pageNumbers[size_t(i)], bodies[out.pageNumbers[size_t(i)]]);
                out.pageEnds.push_back(b.data().size());
            }
            for (int32_t n : ownObjects[size_t(i)])
                b.object(n, bodies[n]);
            size_t share = rest.size() * size_t(i + 1) / size_t(out.totalPages);
            for (; restAt < share; ++restAt)
                b.object(rest[restAt], bodies[rest[restAt]]);
        }
        if (!objectStreams) continue;
        std::string header, body;
        std::vector<std::string> parts;
        for (int i = first; i < end; ++i) {
            std::string text = bodies[out.pageNumbers[size_t(i)]] + "\n";
            header += std::to_string(out.pageNumbers[size_t(i)]) + " " + std::to_string(body.size()) + " ";
            body += text;
            parts.push_back(text);
        }
        parts.insert(parts.begin(), header);
        std::vector<size_t> partEnds;
        std::string compressed = deflateFlushed(parts, partEnds);
        partEnds.erase(partEnds.begin());
        size_t before = b.data().size();
        b.stream(nextNumber, compressed,
                 "/Type /ObjStm /Filter /FlateDecode /N " + std::to_string(end - first) + " /First " +
                     std::to_string(header.size()));
        size_t dataAt = b.data().find(">>\nstream\n", before) + 10;
        out.streams.emplace_back(dataAt, partEnds);
        b.registerCompressed(
            nextNumber, std::vector<int>(out.pageNumbers.begin() + first, out.pageNumbers.begin() + end));
        ++nextNumber;
    }
    for (int32_t n : last)
        if (n != kUndefined) b.object(n, bodies[n]);
    std::string trailer =
        "/Root " + std::to_string(last[0]) + " 0 R /Info " + std::to_string(last[2]) + " 0 R";
    if (objectStreams)
        b.xrefStream(nextNumber, trailer);
    else
        b.xrefTable(trailer);
    out.data = b.data();
    return out;
}

class ManualSalvage : public ::testing::Test {
protected:
    void SetUp() override {
        if (sampleManual().empty()) GTEST_SKIP() << "no sample manual in samples/manual";
    }

    // Opens the bytes, checks the pages are the first `expected` of the manual in order, and
    // draws each at a small size: the pages that were read whole show ink.
    static void expectFirstPages(const std::string& bytes, const RewrittenManual& m, int expected,
                                 const std::string& what) {
        PdfDocument doc;
        ASSERT_NO_THROW(doc.loadFromMemory(bytes)) << what;
        EXPECT_TRUE(doc.wasRepaired()) << what;
        EXPECT_TRUE(doc.pageTreeRebuilt()) << what;
        ASSERT_EQ(doc.pageCount(), expected) << what;
        PdfRenderParameters params;
        params.dpi = 18;
        for (int i = 0; i < doc.pageCount(); ++i) {
            EXPECT_EQ(doc.page(i)->objectNumber(), m.pageNumbers[size_t(i)]) << what << " page " << i;
            EXPECT_NEAR(doc.page(i)->mediaBox().width(), 595.3, 0.1) << what << " page " << i;
            auto r = renderPage(doc, i, params);
            EXPECT_TRUE(r.error.empty()) << what << " page " << i << ": " << r.error;
            ASSERT_FALSE(r.bitmap.isNull());
            size_t ink = 0;
            for (size_t k = 0; k + 3 < r.bitmap.pixels.size(); k += 4)
                ink += r.bitmap.pixels[k] < 200;
            // Every page of the manual has text; the one cut inside its content may have little.
            if (i + 1 < doc.pageCount()) {
                EXPECT_GT(ink, 0u) << what << " page " << i;
            }
        }
    }
};

TEST_F(ManualSalvage, CutsKeepThePagesBeforeTheCut) {
    auto m = rewriteManual(false);
    {
        PdfDocument whole;
        whole.loadFromMemory(m.data);
        ASSERT_EQ(whole.pageCount(), m.totalPages);
        ASSERT_FALSE(whole.wasRepaired());
    }
    for (int percent : {30, 50, 70, 90}) {
        size_t cut = m.data.size() * size_t(percent) / 100;
        int expected =
            int(std::count_if(m.pageEnds.begin(), m.pageEnds.end(), [&](size_t e) { return e <= cut; }));
        ASSERT_GT(expected, 0) << percent;
        ASSERT_LT(expected, m.totalPages) << percent;
        expectFirstPages(m.data.substr(0, cut), m, expected, std::to_string(percent) + " %");
    }
}

TEST_F(ManualSalvage, CutInsideAnObjectStreamKeepsItsFirstObjects) {
    auto m = rewriteManual(true);
    {
        PdfDocument whole;
        whole.loadFromMemory(m.data);
        ASSERT_EQ(whole.pageCount(), m.totalPages);
        ASSERT_FALSE(whole.wasRepaired());
    }
    ASSERT_GE(m.streams.size(), 3u);
    // In the third object stream, just after its second page dictionary.
    auto& [dataAt, ends] = m.streams[2];
    expectFirstPages(m.data.substr(0, dataAt + ends[1]), m, 2 * 5 + 2, "object stream");
}

TEST_F(ManualSalvage, DamagedTreeRootKeepsAllPages) {
    std::string original = readFile(sampleManual());
    PdfDocument doc;
    doc.loadFromMemory(original);
    int32_t root = doc.catalog()->dictionary()->getReferenceNumber("Pages");
    RewrittenManual m;
    for (int i = 0; i < doc.pageCount(); ++i)
        m.pageNumbers.push_back(doc.page(i)->dictionary()->number());
    std::string header = std::to_string(root) + " 0 obj";
    size_t at = original.find("\n" + header) + 1;
    struct {
        const char* what;
        std::string replacement;
    } damages[] = {
        {"root is a number", header + "\n42 "}, // the dictionary's text follows as garbage
        {"root is gone", std::to_string(root) + " 0 xbj"},
    };
    for (auto& d : damages) {
        std::string damaged = original;
        damaged.replace(at, header.size(), d.replacement);
        expectFirstPages(damaged, m, doc.pageCount(), d.what);
    }
}

TEST_F(ManualSalvage, InfoReportsTheRecoveredPages) {
    auto m = rewriteManual(false);
    size_t cut = m.data.size() / 2;
    int expected =
        int(std::count_if(m.pageEnds.begin(), m.pageEnds.end(), [&](size_t e) { return e <= cut; }));
    auto path = fs::path(::testing::TempDir()) / "manual-cut-50.pdf";
    std::ofstream(path, std::ios::binary) << m.data.substr(0, cut);
    auto r = testsupport::runCli("info '" + path.string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    std::string n = std::to_string(expected);
    EXPECT_NE(r.output.find("pages: " + n + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("repaired: yes (page tree rebuilt, " + n + " pages recovered)\n"),
              std::string::npos)
        << r.output;
}

} // namespace
