// Pages drawn by us and by pdftoppm at screen resolution, compared in ink (see InkComparison.h):
// the corpus's first pages, and a page of our own that shows the comparison sees a missing word.
#include "support/Corpus.h"
#include "support/InkComparison.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace pdf;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Passed both to pdftoppm's -r and to our renderer, so both pictures are drawn at one resolution.
constexpr int kDpi = 96;

// First pages where we knowingly differ from pdftoppm, and why. Kept as a list so that a file
// named twice is caught (a map's initializer drops the second reason silently).
const std::pair<const char*, const char*> kKnownDifferenceList[] = {
    {"annots-many-types-pdfbox.pdf",
     "the first Square annotation of the third column, which pdftoppm draws almost "
     "invisible, has its red border here (not yet explained)"},
    {"cjk-gbk-fontname-nonembedded.pdf",
     "pdftoppm reads the GBK bytes of the Chinese-named fonts one by one and "
     "shows wrong characters; we read them through GBK-EUC-H"},
    {"form-libreoffice.pdf",
     "the field values have no appearance streams: pdftoppm makes them, we draw appearance "
     "streams only"},
    {"pageboxes-origin-form-cid.pdf", "non-embedded TrueType text with Identity encoding and no /ToUnicode: "
                                      "pdftoppm draws wrong glyphs, we cannot map the CIDs and draw none"},
    {"xref-stream-objstm-pdflatex-outline.pdf", "links without appearance streams: pdftoppm draws their "
                                                "/Border in their /C colour, we draw no link borders"},
    {"img-jpx-smaskindata.pdf",
     "the image layer paints a JPEG 2000 image that pdftoppm and mutool leave blank"},
    {"shading1-function.pdf",
     "pdftoppm stops on a type error in the checkerboard's calculator function (mod of "
     "floored reals) and paints it black; mutool and we draw the checkerboard"},
    {"img-jpx-cmyk.pdf", "the JPEG 2000 CMYK colours convert lighter in the image layer"},
};
// Built from the list; the first test compares the two sizes, which differ only when a file name
// appears twice.
const std::map<std::string, std::string> kKnownDifferences(std::begin(kKnownDifferenceList),
                                                           std::end(kKnownDifferenceList));

// Files whose first page pdftoppm does not draw, and why.
const std::map<std::string, std::string> kReferenceCannotDraw = {
    {"enc-aes128-r4-user-foo.pdf", "pdftoppm refuses the password that opens the file"},
    {"enc-aes256-r5-user-foo.pdf", "pdftoppm refuses the password that opens the file"},
};

// The corpus's PDF files, and how many of them both sides draw.
constexpr int kCorpusFiles = 78;
// The corpus minus the two files pdftoppm cannot draw: 78 - 2 = 76.
constexpr int kCompared = 76;

// Rereads MANIFEST.tsv on each call and returns the fifth tab-separated column of the row whose
// first column is the name; no such row, a row of fewer than five columns or an unreadable
// manifest gives an empty password.
std::string passwordOf(const fs::path& corpus, const std::string& name) {
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        if (cols.size() > 4 && cols[0] == name) return cols[4];
    }
    return {};
}

// Single-quotes text for the shell, turning each ' into '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// command -v exits 0 only when the shell finds pdftoppm; its output is discarded.
bool havePdftoppm() {
    return std::system("command -v pdftoppm >/dev/null 2>&1") == 0;
}

// One directory per process, named after the pid, made on construction and removed with its
// contents on destruction.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("calv-render-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// pdftoppm's picture of the first page (crop box), or false when it does not draw one.
bool referencePicture(const fs::path& file, const std::string& password, const fs::path& dir, RgbImage& out) {
    fs::path ref = dir / "ref";
    // With -singlefile pdftoppm writes <ref>.ppm; deleting it first keeps an earlier file's
    // picture from being read as this one's.
    fs::remove(ref.string() + ".ppm");
    // -f 1 -l 1 draws only the first page and -cropbox uses the crop box; -upw passes the user
    // password only when there is one, and each path is shell-quoted.
    std::string cmd = "pdftoppm -r " + std::to_string(kDpi) + " -f 1 -l 1 -singlefile -cropbox " +
                      (password.empty() ? "" : "-upw " + quote(password) + " ") + quote(file.string()) + " " +
                      quote(ref.string()) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && readPpm(ref.string() + ".ppm", out);
}

// Renders page index 0 at kDpi and converts the ARGB bitmap, using its stride, into the RGB
// picture that compareInk takes.
RgbImage ourPicture(PdfDocument& doc) {
    PdfRenderParameters params;
    params.dpi = kDpi;
    PdfRenderResult ours = renderPage(doc, 0, params);
    return fromArgb(ours.bitmap.pixels.data(), ours.bitmap.width, ours.bitmap.height, ours.bitmap.stride);
}

std::string describe(const InkDifference& d) {
    char text[240];
    // snprintf stops at the 240-byte buffer, so a longer message is cut short; the shares are
    // fractions printed as percentages.
    std::snprintf(
        text, sizeof text,
        "missed %.2f%% of %ld ink pixels, extra %.2f%% of %ld; worst squares: missed %d of %d, extra %d "
        "of %d",
        d.missedShare() * 100, d.referenceInk, d.extraShare() * 100, d.ourInk, d.worstMissed.unmatched,
        d.worstMissed.ink, d.worstExtra.unmatched, d.worstExtra.ink);
    return text;
}

TEST(CorpusRendering, FirstPagesMatchAnEstablishedRenderer) {
    fs::path corpus = CALV_CORPUS_DIR;
    if (!fs::exists(corpus / "MANIFEST.tsv")) CALV_CORPUS_UNAVAILABLE() << "no corpus at " << corpus;
    if (!havePdftoppm()) CALV_CORPUS_UNAVAILABLE() << "pdftoppm is not installed";
    TempDir tmp;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    // Sorted so files are visited and reported in a fixed order.
    std::sort(files.begin(), files.end());
    // A name listed twice collapses to one map entry, leaving the map smaller than the list.
    ASSERT_EQ(kKnownDifferences.size(), std::size(kKnownDifferenceList)) << "a file is listed twice";
    EXPECT_EQ(int(files.size()), kCorpusFiles);
    const bool verbose = std::getenv("CALV_CORPUS_VERBOSE") != nullptr;
    int compared = 0;
    std::set<std::string> seen;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        const std::string password = passwordOf(corpus, name);
        const bool known = kKnownDifferences.count(name) > 0;
        const bool refused = kReferenceCannotDraw.count(name) > 0;
        // seen collects the exception entries that name real corpus files, for the count check at
        // the end.
        if (known || refused) seen.insert(name);

        PdfDocument doc;
        try {
            // The manifest's password is offered on the first attempt only, and nothing at all for
            // a file without one, so a rejected password is never retried.
            doc.loadFromFile(file.string(), [&](int attempt, std::string& pw) {
                if (attempt > 1 || password.empty()) return false;
                pw = password;
                return true;
            });
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": cannot open: " << e.what();
            continue;
        }
        RgbImage ours = ourPicture(doc);
        RgbImage reference;
        // Only files in kReferenceCannotDraw may go undrawn by pdftoppm; either way the file is
        // not compared.
        if (!referencePicture(file, password, tmp.path, reference)) {
            if (!refused) ADD_FAILURE() << name << ": pdftoppm does not draw it";
            continue;
        }
        // A listed file that pdftoppm now draws is reported, yet still compared and counted.
        if (refused) ADD_FAILURE() << name << ": pdftoppm draws it now; take it off kReferenceCannotDraw";
        ++compared;
        // A one-pixel difference in either dimension is allowed; anything larger is reported and
        // skips the ink comparison.
        if (std::abs(ours.width - reference.width) > 1 || std::abs(ours.height - reference.height) > 1) {
            ADD_FAILURE() << name << ": size " << ours.width << "x" << ours.height << ", reference "
                          << reference.width << "x" << reference.height;
            continue;
        }
        InkDifference d = compareInk(reference, ours);
        if (verbose) std::printf("%-50s %s\n", name.c_str(), describe(d).c_str());
        // passes({}) uses the default thresholds; the known list is held both ways, so a listed
        // file that now matches fails the test just as an unlisted file that differs does.
        if (d.passes({}) && known)
            ADD_FAILURE() << name << ": matches pdftoppm now; take it off kKnownDifferences";
        else if (!d.passes({}) && !known)
            ADD_FAILURE() << name << ": differs from pdftoppm: " << describe(d);
    }
    // compared counts the files both sides drew, including any later rejected for size.
    EXPECT_EQ(compared, kCompared);
    EXPECT_EQ(seen.size(), kKnownDifferences.size() + kReferenceCannotDraw.size())
        << "an exception names a file the corpus does not have";
}

// The file with every occurrence of a keyword deleted (not where it is part of a longer word,
// except that "xref" goes from "startxref" too).
std::string withoutKeyword(std::string data, const std::string& word) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const bool inWords = word == "xref";
    // After an erase the search restarts at the same index, as the following bytes have moved into
    // place; a match inside a longer word is stepped over instead. Alone means no ASCII letter on
    // either side, so digits, spaces or delimiters still count; "startxref" loses its "xref" only
    // because inWords is set.
    for (size_t at = data.find(word); at != std::string::npos; at = data.find(word, at)) {
        const bool alone = (at == 0 || !isLetter(data[at - 1])) &&
                           (at + word.size() >= data.size() || !isLetter(data[at + word.size()]));
        if (alone || inWords)
            data.erase(at, word.size());
        else
            at += word.size();
    }
    return data;
}

// Damage the repair has to see through: every corpus file with each keyword deleted, or with its
// offsets shifted, draws its first pages exactly as the intact file does.
TEST(CorpusRendering, DamagedCopiesDrawAsTheIntactFiles) {
    fs::path corpus = CALV_CORPUS_DIR;
    if (!fs::exists(corpus / "MANIFEST.tsv")) CALV_CORPUS_UNAVAILABLE() << "no corpus at " << corpus;
    // Only the first two pages are compared, or fewer when the document is shorter.
    constexpr int kPages = 2;
    // A junk line after the first "endobj" past the middle shifts every later offset.
    auto junkInTheMiddle = [](const std::string& bytes) {
        // The search starts halfway through the bytes; with no "endobj" past there, the copy is
        // left undamaged.
        size_t at = bytes.find("endobj", bytes.size() / 2);
        if (at == std::string::npos) return bytes;
        // Steps past the six letters of "endobj" so the junk line follows the keyword rather than
        // splitting it.
        at += 6;
        return bytes.substr(0, at) + "\n% a line that is no part of the file\n" + bytes.substr(at);
    };
    const std::pair<const char*, std::function<std::string(const std::string&)>> damages[] = {
        {"without endobj", [](const std::string& b) { return withoutKeyword(b, "endobj"); }},
        {"without endstream", [](const std::string& b) { return withoutKeyword(b, "endstream"); }},
        {"without xref", [](const std::string& b) { return withoutKeyword(b, "xref"); }},
        {"with junk before the header", [](const std::string& b) { return "junk before the header\n" + b; }},
        {"with junk between objects in the middle", junkInTheMiddle},
    };
    int files = 0;
    for (auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        const std::string name = entry.path().filename().string();
        const std::string password = passwordOf(corpus, name);
        auto passwords = [password](int attempt, std::string& pw) {
            if (attempt > 1 || password.empty()) return false;
            pw = password;
            return true;
        };
        std::ifstream in(entry.path(), std::ios::binary);
        // The whole file is read into memory, so every damage works on a copy.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PdfDocument intact;
        try {
            intact.loadFromMemory(bytes, passwords);
        } catch (const std::exception&) {
            continue; // the open tests list what does not open
        }
        // Only intact files that opened are counted, so the final check against kCorpusFiles needs
        // every corpus file to open.
        ++files;
        PdfRenderParameters params;
        // The same parameters render the damaged copies, so the bitmaps can be compared pixel for
        // pixel.
        params.dpi = 36;
        std::vector<PdfBitmap> expected;
        for (int i = 0; i < std::min(kPages, intact.pageCount()); ++i)
            expected.push_back(renderPage(intact, i, params).bitmap);
        for (const auto& [what, damage] : damages) {
            SCOPED_TRACE(name + " " + what);
            PdfDocument damaged;
            try {
                damaged.loadFromMemory(damage(bytes), passwords);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cannot open: " << e.what();
                continue;
            }
            // An ASSERT here ends the whole test, not only this damage.
            ASSERT_EQ(damaged.pageCount(), intact.pageCount());
            for (size_t i = 0; i < expected.size(); ++i) {
                const PdfBitmap page = renderPage(damaged, int(i), params).bitmap;
                // Exact equality: both dimensions and every pixel value must match.
                EXPECT_TRUE(page.width == expected[i].width && page.height == expected[i].height &&
                            page.pixels == expected[i].pixels)
                    << "page " << i + 1 << " differs";
            }
        }
    }
    EXPECT_EQ(files, kCorpusFiles);
}

// A page of our own: lines of words in Helvetica, each word placed on its own.
struct WordPage {
    std::string colour = "0 g";
    int skipWord = -1;    // this word is left out
    int shiftedLine = -1; // this line is drawn 5 pixels lower
    bool blank = false;
};

std::string wordPagePdf(const WordPage& page) {
    static const char* words[] = {"Prices", "follow", "the",  "quantities", "of",    "each", "item",
                                  "in",     "the",    "bill", "and",        "their", "rates"};
    std::string content;
    if (!page.blank) {
        content = page.colour + "\n";
        int n = 0;
        for (int line = 0; line < 30; ++line) {
            // Lines start at y 740 and step 22 points down; 3.75 points at 96 dpi is 3.75 x 96 /
            // 72 = 5 pixels.
            double x = 50, y = 740 - line * 22 - (line == page.shiftedLine ? 3.75 : 0);
            // n numbers the 180 words across the page as line x 6 + w, while the word list repeats
            // every 13.
            for (int w = 0; w < 6; ++w, ++n) {
                const char* word = words[(line * 6 + w) % 13];
                // Each word has its own BT, Td and ET, so leaving one out moves no other word.
                if (n != page.skipWord)
                    content += "BT /F1 11 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" +
                               word + ") Tj ET\n";
                x += 80;
            }
        }
    }
    // Objects become 1 0 obj to 5 0 obj by position, which the references 2 0 R to 5 0 R depend
    // on; /Length is the content's exact byte count.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before "N 0 obj" is written, since an xref entry points at an
        // object's first byte.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // One subsection from object 0 with objects.size() + 1 entries; entry 0 is the free-list head
    // with generation 65535.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // A 10-digit offset, a 5-digit generation, "n" and " \n" make the fixed 20-byte xref
        // entry.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // /Size counts entry 0 as well; startxref gives the byte offset of the xref keyword.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The comparison the corpus test makes passes our page against pdftoppm's picture of the same
// page, and fails it against pictures that lack a word, show another colour, move a line or
// are blank.
TEST(CorpusRendering, ComparisonSeesAMissingWordAColourAndAShiftedLine) {
    if (!havePdftoppm()) CALV_CORPUS_UNAVAILABLE() << "pdftoppm is not installed";
    TempDir tmp;
    fs::path file = tmp.path / "words.pdf";
    std::ofstream(file, std::ios::binary) << wordPagePdf({});
    RgbImage reference;
    // The reference is pdftoppm's picture of the unaltered page, and every case is compared with
    // it.
    ASSERT_TRUE(referencePicture(file, "", tmp.path, reference));
    struct Case {
        const char* name;
        WordPage page;
        bool passes;
    };
    WordPage withoutWord, red, shifted, blank;
    withoutWord.skipWord = 100; // "bill", in the middle of the page
    red.colour = "0.8 0 0 rg";
    shifted.shiftedLine = 12;
    blank.blank = true;
    const Case cases[] = {
        {"same page", {}, true},      {"one word removed", withoutWord, false},
        {"red text", red, false},     {"one line 5 pixels lower", shifted, false},
        {"blank page", blank, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        doc.loadFromMemory(wordPagePdf(c.page));
        InkDifference d = compareInk(reference, ourPicture(doc));
        if (std::getenv("CALV_CORPUS_VERBOSE")) std::printf("%-50s %s\n", c.name, describe(d).c_str());
        // Only the unaltered page may pass.
        EXPECT_EQ(d.passes({}), c.passes) << describe(d);
    }
}

} // namespace
