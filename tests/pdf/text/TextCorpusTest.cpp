// calvpdf text against pdftotext over the corpus, page by page: the characters of each page are
// compared as a multiset (white space, order and control characters ignored: pdftotext writes
// some unmapped codes as control characters where we write nothing; both sides compatibility-folded, so
// that ligatures and full-width forms compare with their plain letters). Every page that differs
// must have a known reason: either one of the general ones below, recognised from the characters
// that differ, or one listed for the file. The differing pages and their reasons are printed.
#include "support/Corpus.h"
#include "support/ProcessRunner.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/text/unicode/PdfUnicodeText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Multiset = std::map<char32_t, int>;

// Reasons known for whole files, from looking at the pages.
const std::map<std::string, std::string> kKnownFiles = {
    {"cjk-gbk-fontname-nonembedded.pdf", "pdftotext reads the GBK codes of the non-embedded font as Latin-1 "
                                         "(\"£...\"); we give the ideographs shown"},
    {"outlines-links-nameddest-htmldoc.pdf", "a font whose codes have no usable names or map: pdftotext "
                                             "writes the codes as characters (U+0012, U+0098, "
                                             "U+01E1, ...), we write nothing for them"},
    {"thesis-geotopo-117p-mesh.pdf",
     "math fonts whose embedded Type 1 programs carry their own encoding: the font layer reads their codes "
     "through StandardEncoding (\";\" for \",\", \"2\" for \"∈\")"},
    {"shading5-lattice-mesh.pdf", "same as above: a Type 1 font with its own encoding (\":\" for \".\")"},
    {"cjk-lshort-zh-cn-126p.pdf",
     "Greek and math set in fonts with their own encoding (see above); pdftotext also splits some ligatures"},
    {"pageboxes-origin-form-cid.pdf", "Identity-H CID fonts without /ToUnicode: pdftotext reads their text "
                                      "from the embedded TrueType cmap; the "
                                      "font layer gives these glyphs no text"},
    {"form-libreoffice.pdf", "form fields without appearance streams: pdftotext draws their values, we read "
                             "only the appearances present"},
    {"font-std14-all.pdf", "the Symbol and ZapfDingbats pages: pdftotext writes some of their codes as the "
                           "ASCII letters of the codes; "
                           "we write the symbols their glyph names stand for"},
    {"paper-tracemonkey-xref-table.pdf", "the glyph quoteright: pdftotext writes U+0027, we write U+2019 as "
                                         "the glyph list says (with \"?\" glyphs "
                                         "and line-end hyphens as above)"},
    {"form-all-field-types.pdf",
     "the appearance streams of the fields hold more text than pdftotext shows (hidden choice list entries)"},
};

Multiset characters(const std::string& utf8) {
    Multiset m;
    for (char32_t c : pdf::unicode::foldForSearch(pdf::PdfUtils::utf8ToUtf32(utf8), true))
        if (!pdf::unicode::isWhiteSpace(c) && !(c < 0x20 || (c >= 0x7F && c < 0xA0))) ++m[c];
    return m;
}

// Splits the output at form feeds, so n form feeds give n + 1 pages. Text that ends in '\f'
// therefore yields a trailing empty string, and empty text yields a single empty page.
std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    size_t start = 0;
    // Each search resumes just past the previous form feed, so two adjacent form feeds give an
    // empty page between them.
    for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(text.substr(start, ff - start));
    // The remainder after the last form feed is always pushed, even when it is empty.
    pages.push_back(text.substr(start));
    return pages;
}

// The general reasons, recognised from what differs.
std::string generalReason(const Multiset& missing, const Multiset& extra) {
    // True when every key of m is allowed. It is also true for an empty m, which is why both
    // callers add an !empty() check.
    auto only = [](const Multiset& m, std::set<char32_t> allowed) {
        for (auto& [c, n] : m)
            if (!allowed.count(c)) return false;
        return true;
    };
    // The only characters missing from our page are question marks.
    bool questionMarks = only(missing, {U'?'}) && !missing.empty();
    // Our only surplus characters are hyphen forms: hyphen-minus, soft hyphen U+00AD or U+2010.
    bool hyphens = only(extra, {U'-', U'\u00AD', U'\u2010'}) && !extra.empty();
    // Missing '?' is accepted with no surplus or with only hyphens. For example, missing {'?': 3}
    // with extra {'-': 1} gives the combined reason.
    if (questionMarks && (extra.empty() || hyphens))
        return "\"?\" glyphs are no part of any word" + std::string(hyphens ? "; line-end hyphens kept" : "");
    if (missing.empty() && hyphens)
        return "the hyphen of a word split at a line end is kept in the page text (pdftotext joins the "
               "halves)";
    // An empty string means no general reason applies, and the caller then falls back to
    // kKnownFiles.
    return {};
}

// Lists up to 12 distinct code points in ascending code point order for the printed report. The
// counts are ignored.
std::string sample(const Multiset& m) {
    std::u32string s;
    for (auto& [c, n] : m)
        if (s.size() < 12) s.push_back(c);
    return pdf::PdfUtils::utf32ToUtf8(s);
}

} // namespace

// Skips when the corpus or pdftotext is unavailable. It fails on a page-count mismatch, on any
// differing page without a reason, and when no more than 500 pages were compared.
TEST(TextCorpus, AgreesWithPdftotextPageByPage) {
    fs::path dir(CALV_CORPUS_DIR);
    if (!fs::is_directory(dir)) CALV_CORPUS_UNAVAILABLE() << "no corpus at " << dir;
    if (testsupport::runProcess("pdftotext -v 2>&1").exitCode < 0)
        CALV_CORPUS_UNAVAILABLE() << "pdftotext is not installed";
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    // Sorting fixes the order of the files, so the printed report is the same on every run.
    std::sort(files.begin(), files.end());
    int compared = 0, differing = 0;
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        auto ours = testsupport::runCli("text '" + file.string() + "' 2>/dev/null");
        // Files either tool rejects count as neither compared nor differing.
        if (ours.exitCode != 0) continue; // passwords, unreadable files: nothing to compare
        auto theirs = testsupport::runProcess("pdftotext -q '" + file.string() + "' - 2>/dev/null");
        if (theirs.exitCode != 0) continue;
        std::vector<std::string> a = pagesOf(ours.output), b = pagesOf(theirs.output);
        // Only pdftotext's output is trimmed this way, so page counts line up with ours.
        if (!b.empty() && b.back().empty()) b.pop_back(); // pdftotext ends every page with a form feed
        EXPECT_EQ(a.size(), b.size()) << name;
        // Only pages both outputs have are compared; a count mismatch has already been reported
        // above.
        for (size_t p = 0; p < std::min(a.size(), b.size()); ++p) {
            ++compared;
            Multiset x = characters(a[p]), y = characters(b[p]);
            if (x == y) continue;
            Multiset missing, extra;
            // missing holds how many more of each character pdftotext has than we do, and extra
            // the reverse. For example, pdftotext {a: 3} against ours {a: 1, b: 2} gives missing
            // {a: 2} and extra {b: 2}. The count() check keeps operator[] from inserting zeros
            // into x or y.
            for (auto& [c, n] : y)
                if (int d = n - (x.count(c) ? x[c] : 0); d > 0) missing[c] = d;
            for (auto& [c, n] : x)
                if (int d = n - (y.count(c) ? y[c] : 0); d > 0) extra[c] = d;
            ++differing;
            // General reasons are tried first; a file's listed reason is used only when none of
            // them fits.
            std::string reason = generalReason(missing, extra);
            if (reason.empty()) {
                auto known = kKnownFiles.find(name);
                if (known != kKnownFiles.end()) reason = known->second;
            }
            // Printed before the expectation, so every differing page shows up in the log whether
            // or not it has a reason.
            std::cout << name << " page " << p + 1 << ": missing \"" << sample(missing) << "\", extra \""
                      << sample(extra) << "\": " << (reason.empty() ? "NO KNOWN REASON" : reason) << "\n";
            EXPECT_FALSE(reason.empty()) << name << " page " << p + 1 << " differs for no known reason";
        }
    }
    std::cout << compared << " pages compared, " << differing << " differ\n";
    EXPECT_GT(compared, 500);
}
