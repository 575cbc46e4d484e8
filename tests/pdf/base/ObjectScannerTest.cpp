/*
 * Checks PdfObjectScanner, which finds objects by their "N G obj" headers in raw bytes, along with
 * the objects and decode commands of the command-line tool. The scanner lists each header it
 * accepts in file order with a kind name. Its find returns the last object with a given number, so
 * a later revision replaces an earlier one. Stream data is stepped over, so a header inside it is
 * not listed. The last test decodes every current stream of some corpus files and compares the
 * bytes with mutool's output.
 */
#include "FilterTestUtil.h"
#include "PdfTestFileBuilder.h"
#include "support/Corpus.h"

#include "pdf/base/PdfObjectScanner.h"
#include "pdf/base/PdfUtils.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace pdf;

namespace {

// Each object in the sample covers one case. Object 2's data holds a fake header and takes its
// 19-byte length from object 3. Object 5 is empty, and object 6 has an unfinished array. Object
// 7's length names itself, object 12 uses the abbreviated hex filter, and object 1 appears twice.
const std::string kSample = "%PDF-1.4\n"
                            "1 0 obj\n<</Type/Catalog>>\nendobj\n"
                            "2 0 obj\n<</Length 3 0 R>>stream\n4 0 obj fake endobj\nendstream\nendobj\n"
                            "3 0 obj\n19\nendobj\n"
                            "5 0 obj\nendobj\n"
                            "6 0 obj [1 2 endobj\n"
                            "7 0 obj <</Length 7 0 R>>stream\nabc\nendstream endobj\n"
                            "12 0 obj<</Filter/AHx/Length 3>>stream\n41>\nendstream endobj\n"
                            "1 0 obj\n(new)\nendobj\n"
                            "trailer <</Root 1 0 R>>\n";

// One line per found object, in the order the scanner keeps them: number, generation and kind
// name.
std::string listing(const PdfObjectScanner& scanner) {
    std::string out;
    for (auto& o : scanner.objects())
        out += std::to_string(o.number) + " " + std::to_string(o.generation) + " " +
               PdfObjectScanner::kindName(o.object.get()) + "\n";
    return out;
}

TEST(ObjectScanner, ListsTopLevelObjectsAndSkipsStreamData) {
    PdfObjectScanner scanner(kSample);
    EXPECT_EQ(listing(scanner), "1 0 dictionary\n2 0 stream\n3 0 integer\n5 0 null\n6 0 invalid\n7 0 stream\n"
                                "12 0 stream\n1 0 string\n");
    // The length is resolved through a later object; a length naming its own stream is none,
    // so the data is found by its end keyword.
    EXPECT_EQ(scanner.find(2)->asStream()->rawData(), "4 0 obj fake endobj");
    EXPECT_EQ(scanner.find(7)->asStream()->rawData(), "abc");
    // The hex data "41>" decodes to "A".
    EXPECT_EQ(scanner.find(12)->asStream()->decodedData(false), "A");
    // Later revisions win.
    ASSERT_TRUE(scanner.find(1)->asString());
    EXPECT_EQ(scanner.find(1)->asString()->bytes(), "new");
    // The "4 0 obj" inside object 2's stream data is never taken as an object.
    EXPECT_FALSE(scanner.find(4));
}

TEST(ObjectScanner, HeadersNeedWholeNumbersAndTheKeyword) {
    PdfObjectScanner scanner(
        "x1 0 obj 1\nendobj 2 0 objx 3\n 12 3 obj true endobj 4 -1 obj 5 endobj 99999999999 0 obj 1 endobj");
    EXPECT_EQ(listing(scanner), "12 3 boolean\n");
}

using testsupport::runCli;

// The objects and decode commands on a file only a scan can read, and on one whose objects live
// in an object stream, which a scan cannot see (the commands go through the repository).
TEST(ObjectScanner, ObjectsAndDecodeCommands) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    const std::string scanned = (dir / "calv-scan-sample.pdf").string();
    std::ofstream(scanned, std::ios::binary) << kSample;
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.objectStream(10, {{2, "<< /Type /Pages /Kids [4 0 R] >>"}, {3, "(three)"}});
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    b.stream(5, "414243>", "/Filter /ASCIIHexDecode");
    b.xrefStream(11, "/Root 1 0 R");
    const std::string packed = (dir / "calv-objects-objstm.pdf").string();
    std::ofstream(packed, std::ios::binary) << b.data();
    // Status 0 is success and 1 is a failure with a message. Status 2 is a command line without a
    // usable object number, whether missing or not numeric.
    struct Row {
        std::string args;
        int status;
        std::string out;
    } rows[] = {
        {"objects " + scanned, 0,
         "1 0 dictionary\n2 0 stream\n3 0 integer\n5 0 null\n6 0 invalid\n7 0 stream\n12 0 stream\n1 0 "
         "string\n"},
        {"decode " + scanned + " 12", 0, "A"},
        {"decode " + scanned + " 2", 0, "4 0 obj fake endobj"},
        {"decode " + scanned + " 3", 1, "object 3 is not a stream\n"},
        {"decode " + scanned + " 40", 1, "object 40 not found\n"},
        {"decode " + scanned, 2, ""},
        {"decode " + scanned + " x", 2, ""},
        {"objects /nonexistent/file.pdf", 1, "cannot open /nonexistent/file.pdf\n"},
        {"objects " + packed, 0,
         "1 0 dictionary\n2 0 dictionary\n3 0 string\n4 0 dictionary\n5 0 stream\n10 0 stream\n11 0 "
         "stream\n"},
        {"decode " + packed + " 5", 0, "ABC"},
        {"decode " + packed + " 3", 1, "object 3 is not a stream\n"},
    };
    // The packed file is listed in number order and includes objects 2 and 3, which are stored in
    // object stream 10. The scanned file keeps file order and lists both copies of object 1.
    for (auto& r : rows) {
        auto result = runCli(r.args);
        EXPECT_EQ(result.exitCode, r.status) << r.args;
        if (!r.out.empty()) {
            EXPECT_EQ(result.output, r.out) << r.args;
        }
    }
    std::filesystem::remove(scanned);
    std::filesystem::remove(packed);
}

// Streams of third-party files decoded by us and by an independent reader (mutool).
TEST(ObjectScanner, CorpusStreamsDecodeLikeAReferenceTool) {
    const std::string corpus = CALV_CORPUS_DIR;
    if (!std::filesystem::exists(corpus)) CALV_CORPUS_UNAVAILABLE() << "corpus folder absent: " << corpus;
    if (std::system("mutool -v >/dev/null 2>&1") != 0) CALV_CORPUS_UNAVAILABLE() << "mutool not installed";
    int compared = 0;
    for (const char* name : {"filter-ascii85-imagemagick.pdf", "filter-asciihex.pdf",
                             "filter-lzw-imagemagick.pdf", "filter-runlength-image.pdf",
                             "filter-tiff-predictor.pdf", "img-ccitt-endofline.pdf", "annots-line.pdf"}) {
        std::string path = corpus + "/" + name;
        std::ifstream in(path, std::ios::binary);
        // A missing corpus file is skipped here, but it lowers the count checked at the end.
        if (!in) continue;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PdfObjectScanner scanner(data);
        for (auto& o : scanner.objects()) {
            auto* stream = o.object ? o.object->asStream() : nullptr;
            // Only the current object of each number is compared, because the reference tool is
            // asked for the object by its number.
            if (!stream || scanner.find(o.number).get() != o.object.get()) continue;
            std::string ours = stream->decodedData(false);
            std::string command =
                "mutool show -b '" + path + "' " + std::to_string(o.number) + " 2>/dev/null";
            std::string reference = testsupport::runProcess(command).output;
            // Comparing with == keeps binary stream contents out of the failure message, which
            // reports only the two sizes.
            EXPECT_TRUE(ours == reference)
                << name << " object " << o.number << ": " << ours.size() << " bytes vs " << reference.size();
            ++compared;
        }
    }
    // 24 streams in all across the files listed; a file that is absent or decodes fewer streams
    // changes this count.
    EXPECT_EQ(compared, 24);
}

} // namespace
