// Every corpus file that opens is saved and checked: qpdf finds no errors in the copy, our
// engine, mutool and pdftoppm count the same pages as in the original, our renderer draws the
// copy's first pages like the original's, and pdftotext extracts the same text from the first pages. Files
// that knowingly fail a check are listed with the reason.
#include "support/ProcessRunner.h"

#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace pdf;
namespace fs = std::filesystem;
using testsupport::runProcess;

namespace {

// A low resolution keeps drawing pages of every corpus file cheap while still showing changes in
// layout.
constexpr double kDpi = 36;
// Only the first three pages are drawn and the first ten pages' text compared, which bounds the
// time spent on long files.
constexpr int kPagesRendered = 3;
constexpr int kPagesText = 10;
constexpr int kChannelTolerance = 64;  // as the render tests: a channel off by more differs
constexpr double kMaxDifferent = 0.01; // at most this share of differing pixels

// Checks a copy knowingly fails, and why: "check name" -> reason.
const std::map<std::string, std::map<std::string, std::string>> kKnownFailures = {
    {"report-govdocs-179p.pdf",
     {{"qpdf", "page 101's content stream is damaged Flate data in the original (qpdf reports the same "
               "error there); its bytes are copied unchanged"}}},
    {"damaged-fuzzed-xref-stream.pdf",
     {{"qpdf", "a stream's ASCII85 data is damaged in the original and copied unchanged: qpdf warns"}}},
    {"damaged-govdocs-392154-lzw-form.pdf",
     {{"qpdf", "a content stream of the original has stray ')' tokens, copied unchanged: qpdf warns"}}},
    {"enc-aes128-r4-user-foo.pdf",
     {{"pdftoppm", "pdftoppm refuses the password, as it does for the original"}}},
    {"enc-aes256-r5-user-foo.pdf",
     {{"pdftoppm", "pdftoppm refuses the password, as it does for the original"}}},
    {"form-signed.pdf",
     {{"text", "the copy is saved with its signature removed, and the signature's visible text with it"},
      {"render", "the copy is saved with its signature removed, and the signature's appearance with it"}}},
};

// Single-quotes an argument for the shell. An embedded quote closes the quoted part, adds an
// escaped quote and reopens, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Maps file name to password from MANIFEST.tsv, with the name in column 0 and the password in
// column 4. Rows without a fifth column or with an empty one are left out, so a name that is
// absent means no password; a missing manifest gives an empty map.
std::map<std::string, std::string> manifestPasswords(const fs::path& corpus) {
    std::map<std::string, std::string> out;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        if (cols.size() > 4 && !cols[4].empty()) out[cols[0]] = cols[4];
    }
    return out;
}

// Reads the number after the first "Pages: " in mutool info's output; 7 is the length of that
// label. If the label is absent, for example when mutool cannot open the file, the result is -1,
// which never equals a page count and shows up in the failure message.
int mutoolPages(const std::string& file, const std::string& password) {
    auto r = runProcess("mutool info " + (password.empty() ? "" : "-p " + quote(password) + " ") +
                        quote(file) + " 2>/dev/null");
    auto at = r.output.find("Pages: ");
    return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + 7);
}

// True when pdftoppm draws page `count` of the file and has no page after it (at 1 dpi, cheap).
bool pdftoppmHasPages(const std::string& file, const std::string& password, int count, const fs::path& tmp) {
    // Each call draws one page into an emptied folder; exactly one image file there means the page
    // was drawn.
    auto draws = [&](int page) {
        fs::path dir = tmp / "ppm";
        fs::remove_all(dir);
        fs::create_directories(dir);
        runProcess("pdftoppm -r 1 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   (password.empty() ? "" : "-upw " + quote(password) + " ") + quote(file) + " " +
                   quote((dir / "p").string()) + " >/dev/null 2>&1");
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 1;
    };
    // Page count drawn and page count + 1 not drawn together pin the exact count: with 5 pages,
    // draws(5) must be true and draws(6) false.
    return draws(count) && !draws(count + 1);
}

// Text of the first kPagesText pages, sent to standard output by the "-" target; -q and the
// discarded stderr leave only text to compare.
std::string pdftotext(const std::string& file, const std::string& password) {
    return runProcess("pdftotext -q -l " + std::to_string(kPagesText) + " " +
                      (password.empty() ? "" : "-upw " + quote(password) + " ") + quote(file) +
                      " - 2>/dev/null")
        .output;
}

// The share of pixels of b that have no pixel within the tolerance in a's 3 x 3 neighbourhood.
double differingShare(const PdfBitmap& a, const PdfBitmap& b) {
    // Bitmaps whose sizes differ by more than one pixel in either direction count as wholly
    // different; a one-pixel difference is tolerated by comparing only the overlap.
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1) return 1;
    int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    // An empty overlap has nothing that can differ, so the share is 0.
    if (w <= 0 || h <= 0) return 0;
    auto pixel = [](const PdfBitmap& bm, int x, int y) {
        uint32_t p;
        // Four bytes per pixel, with rows stride bytes apart; memcpy reads the pixel without
        // assuming alignment.
        std::memcpy(&p, bm.pixels.data() + size_t(y) * bm.stride + size_t(x) * 4, 4);
        return p;
    };
    size_t different = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixel(b, x, y);
            bool matched = false;
            // A pixel of b matches when any in-bounds pixel of a within one step, diagonals
            // included, is close in all four 8-bit channels. A one-pixel shift in the copy's
            // rendering is therefore not counted.
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    int rx = x + dx, ry = y + dy;
                    if (rx < 0 || ry < 0 || rx >= w || ry >= h) continue;
                    uint32_t q = pixel(a, rx, ry);
                    matched = true;
                    // Each channel may differ by at most kChannelTolerance: 200 against 150 (a
                    // difference of 50) passes, while 200 against 70 (a difference of 130) does
                    // not.
                    for (int s = 0; s < 32 && matched; s += 8)
                        matched = std::abs(int((p >> s) & 255) - int((q >> s) & 255)) <= kChannelTolerance;
                }
            if (!matched) ++different;
        }
    }
    // The share is taken over the overlap area: 12 unmatched pixels in a 100 x 120 overlap give
    // 0.001.
    return double(different) / (double(w) * h);
}

TEST(CorpusSave, EveryFileRoundTrips) {
    // CALV_CORPUS_DIR in the environment points a build at another copy of the corpus.
    fs::path corpus = std::getenv("CALV_CORPUS_DIR") ? std::getenv("CALV_CORPUS_DIR") : CALV_CORPUS_DIR;
    // Skipped, not failed, when there is no corpus or any of the four command-line tools is
    // missing.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    for (const char* tool : {"qpdf", "mutool", "pdftoppm", "pdftotext"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    // The process id keeps parallel runs from sharing saved copies.
    fs::path tmp = fs::temp_directory_path() / ("calv-corpus-save-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    auto passwords = manifestPasswords(corpus);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    // Sorted so files are checked, and failures reported, in a stable order.
    std::sort(files.begin(), files.end());

    int saved = 0;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        const std::string password = passwords.count(name) ? passwords[name] : std::string();
        auto known =
            kKnownFailures.count(name) ? kKnownFailures.at(name) : std::map<std::string, std::string>{};
        // Reports a failed check unless kKnownFailures lists that check for this file; listed
        // checks that pass are not reported either.
        auto check = [&](const std::string& what, bool ok, const std::string& detail) {
            if (!ok && !known.count(what)) ADD_FAILURE() << name << ": " << what << ": " << detail;
        };
        PdfDocument original;
        try {
            // The callback offers the manifest password once. A second attempt, or a file without
            // a password, returns false and ends the open with an exception.
            original.loadFromFile(file.string(), [&](int attempt, std::string& pw) {
                if (attempt > 1 || password.empty()) return false;
                pw = password;
                return true;
            });
        } catch (const std::exception&) {
            continue; // the open tests list what does not open
        }
        const std::string out = (tmp / name).string();
        PdfSaveOptions options;
        // Signed corpus files can only be written anew with their signatures removed; without this
        // option their save would throw.
        options.allowSignatureRemoval = true;
        try {
            saveDocument(original, out, options);
        } catch (const std::exception& e) {
            check("save", false, e.what());
            continue;
        }
        // Counts files that saved, so a corpus where nothing opens or saves still fails at the
        // end.
        ++saved;
        // Ends in a space so the quoted file name that follows stays a separate word on qpdf's
        // command line.
        const std::string pw = password.empty() ? "" : "--password=" + quote(password) + " ";
        auto qpdf = runProcess("qpdf --check " + pw + quote(out) + " 2>&1");
        check("qpdf", qpdf.exitCode == 0,
              "qpdf --check exit " + std::to_string(qpdf.exitCode) + ": " + qpdf.output.substr(0, 300));

        PdfDocument copy;
        try {
            copy.loadFromFile(out, [&](int attempt, std::string& p) {
                if (attempt > 1 || password.empty()) return false;
                p = password;
                return true;
            });
        } catch (const std::exception& e) {
            check("reopen", false, e.what());
            continue;
        }
        // The copy must reopen without our engine falling back to repair.
        check("repair", !copy.wasRepaired(), "our engine had to repair the copy");
        const int pages = original.pageCount();
        check("pages", copy.pageCount() == pages,
              "ours " + std::to_string(copy.pageCount()) + " of " + std::to_string(pages));
        int mutool = mutoolPages(out, password);
        check("mutool", mutool == pages, "mutool " + std::to_string(mutool) + " of " + std::to_string(pages));
        check("pdftoppm", pdftoppmHasPages(out, password, pages, tmp),
              "pdftoppm does not find exactly " + std::to_string(pages) + " pages");

        // At most three pages are drawn, and none when the copy's page count differs, since page i
        // might then be missing or be another page.
        for (int i = 0; i < std::min(pages, kPagesRendered) && copy.pageCount() == pages; ++i) {
            PdfRenderParameters params;
            params.dpi = kDpi;
            auto before = renderPage(original, i, params);
            auto after = renderPage(copy, i, params);
            double share = differingShare(before.bitmap, after.bitmap);
            check("render", share <= kMaxDifferent,
                  "page " + std::to_string(i + 1) + ": " + std::to_string(share * 100) +
                      "% of the pixels differ");
        }
        // The copy is compared with the original file's text, so it must reproduce what pdftotext
        // reads from the source.
        check("text", pdftotext(file.string(), password) == pdftotext(out, password),
              "pdftotext extracts other text from the copy");
        // Each copy is deleted after its checks, so the folder holds at most one saved file at a
        // time.
        fs::remove(out);
    }
    fs::remove_all(tmp);
    EXPECT_GT(saved, 0);
}

} // namespace
