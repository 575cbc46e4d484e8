// Fonts for written text: lookup and fallback, names, widths, glyph codes, and the embedded subset
// read back by the reference tools after a save.
#include "../base/PdfTestFileBuilder.h"
#include "support/ProcessRunner.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/fonts/PdfEditableFont.h"
#include "pdf/fonts/platform/PdfFontProgram.h"
#include "pdf/graphics/PdfCommandConstructor.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace pdf;
using testsupport::runProcess;

namespace {

// Builds a one-page document in memory: catalog 1, page tree 2 and page 3, a 400 by 200 page with
// no content or resources, which writeAndSave later fills in through object number 3.
void openBlank(PdfDocument& doc) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] >>");
    b.xrefTable("/Root 1 0 R");
    doc.loadFromMemory(b.data());
}

// Family names handed to searchFontData; cases that need one skip when it is not installed.
constexpr const char* kCjkFamily = "Noto Sans CJK SC";
constexpr const char* kLatinFamily = "DejaVu Sans";

// Writes lines of text, each with its own font, onto page 1 and saves the document.
void writeAndSave(PdfDocument& doc, const std::vector<std::pair<PdfEditableFontData*, std::string>>& lines,
                  const fs::path& out) {
    auto& repo = doc.repository();
    // Object 3 is the page built by openBlank.
    Ref<PdfDictionary> page = repo.getDictionary(3);
    PdfCommandConstructor c(nullptr, &repo);
    // Baselines start at y 150 and move down 40 per line, so two lines sit at 150 and 110 on the
    // 200-high page.
    double y = 150;
    for (const auto& [font, text] : lines) {
        c.beginText();
        c.setTextFont(font->font(), 18);
        c.startTextLineWithOffsets(20, y);
        // processString turns the UTF-8 text into the font's glyph codes and records its
        // characters for the subset.
        c.showText(font->processString(text));
        c.endText();
        y -= 40;
    }
    auto content = makeRef<PdfStream>();
    content->setDecodedData(c.commands());
    page->setReference("Contents", repo.addObject(content));
    // The constructor collects each font given to setTextFont, so the page gets its resources only
    // after all lines are written.
    page->set("Resources", c.resources());
    // Runs before saving so each font's subset, widths and ToUnicode map include the characters
    // just written.
    PdfFontProvider::of(doc).updateFonts();
    saveDocument(doc, out.string());
}

// searchFontData returns null when the family is missing, unlike findFontData, which falls back to
// another font; PdfFontProvider::of needs a document, so a blank one is opened just for the
// lookup.
bool installed(const char* family) {
    PdfDocument doc;
    openBlank(doc);
    return PdfFontProvider::of(doc).searchFontData(family, kFontRegular) != nullptr;
}

} // namespace

TEST(EditableFontTest, NamesFollowFamilyAndStyle) {
    if (!installed(kLatinFamily)) GTEST_SKIP() << kLatinFamily << " is not installed";
    PdfDocument doc;
    openBlank(doc);
    auto& fonts = PdfFontProvider::of(doc);
    struct Row {
        uint8_t style;
        const char* name;
    } rows[] = {{kFontRegular, "DejaVuSans"},
                {kFontBold, "DejaVuSans,Bold"},
                {kFontItalic, "DejaVuSans,Italic"},
                {kFontBold | kFontItalic, "DejaVuSans,BoldItalic"}};
    for (const Row& row : rows) {
        PdfEditableFontData* font = fonts.searchFontData(kLatinFamily, row.style);
        ASSERT_NE(font, nullptr) << row.name;
        EXPECT_EQ(font->fontName(), row.name);
        // The base font name puts the six-letter subset tag CALVPD+ before the font name, which
        // drops the family's space and adds the style after a comma.
        EXPECT_EQ(font->baseFontName(), std::string("CALVPD+") + row.name);
        EXPECT_EQ(font->font()->getName("BaseFont"), std::string("CALVPD+") + row.name);
    }
    // The same family and style is one font of the document.
    EXPECT_EQ(fonts.searchFontData(kLatinFamily, kFontBold), fonts.searchFontData(kLatinFamily, kFontBold));
}

TEST(EditableFontTest, FallbackFamilies) {
    struct Row {
        const char* name;
        uint8_t pitchAndFamily;
        const char* family;
    } rows[] = {
        {"Helvetica", 0, "Arial"},         {"TimesNewRoman,Bold", 0, "TimesNewRoman"},
        {"Courier-Oblique", 0, "Courier"}, {"Garamond", 16, "Times New Roman"},
        {"Consolas", 1, "Courier New"},    {"Arial Narrow", 16, "Arial"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PdfFontProvider::fallbackFamily(row.name, row.pitchAndFamily), row.family) << row.name;

    // Nothing of these names is installed here: a font is still found, never a crash.
    PdfDocument doc;
    openBlank(doc);
    auto& fonts = PdfFontProvider::of(doc);
    // searchFontData looks up only the family asked for, while findFontData falls back, even for
    // an empty family name.
    EXPECT_EQ(fonts.searchFontData("No Such Family 42", kFontRegular), nullptr);
    EXPECT_NE(fonts.findFontData("No Such Family 42", kFontRegular), nullptr);
    EXPECT_NE(fonts.findFontData("", kFontBold), nullptr);
}

TEST(EditableFontTest, WidthAddsSpacings) {
    if (!installed(kLatinFamily)) GTEST_SKIP() << kLatinFamily << " is not installed";
    PdfDocument doc;
    openBlank(doc);
    PdfEditableFontData* font = PdfFontProvider::of(doc).searchFontData(kLatinFamily, kFontRegular);
    ASSERT_NE(font, nullptr);
    // DejaVu Sans advances from its hmtx at 2048 units/em: "a" 1255, space 651, "b" 1300
    // (read with a separate table dump).
    const double a = 1255 * 1000.0 / 2048, space = 651 * 1000.0 / 2048, b = 1300 * 1000.0 / 2048;
    EXPECT_NEAR(font->textWidth("a b", 10), (a + space + b) / 100, 1e-9);
    // The fourth argument, 3, is added once for the inner space of "a b", while the trailing space
    // of "a " adds nothing.
    EXPECT_NEAR(font->textWidth("a b", 10, 0, 3), (a + space + b) / 100 + 3, 1e-9);
    EXPECT_NEAR(font->textWidth("a ", 10, 0, 3), (a + space) / 100, 1e-9);
    // The fifth argument, 50, halves the glyph widths to (a + b) / 200, and the third argument
    // adds 1 for each of the two characters, unscaled.
    EXPECT_NEAR(font->textWidth("ab", 10, 1, 0, 50), (a + b) / 200 + 2, 1e-9);
    EXPECT_EQ(font->textWidth("", 10), 0);
    EXPECT_EQ(font->textWidth("ab", 0), 0);
}

TEST(EditableFontTest, SubsetGrowsWithWrittenCharacters) {
    if (!installed(kLatinFamily)) GTEST_SKIP() << kLatinFamily << " is not installed";
    PdfDocument doc;
    openBlank(doc);
    PdfEditableFontData* font = PdfFontProvider::of(doc).searchFontData(kLatinFamily, kFontRegular);
    ASSERT_NE(font, nullptr);
    // DejaVu Sans glyph indexes: a 68, b 69, c 70.
    EXPECT_EQ(font->processString("ab"), std::string("\0\x44\0\x45", 4));
    // updateFont folds the pending characters into the subset, and hasNewCharacters stays false
    // until a string brings an unseen character, here c.
    font->updateFont();
    EXPECT_FALSE(font->hasNewCharacters());
    font->processString("bc");
    EXPECT_TRUE(font->hasNewCharacters());
    font->updateFont();
    ASSERT_EQ(font->characterSet().size(), 3u);
    Ref<PdfDictionary> cid = font->font()->getArray("DescendantFonts")->getDictionary(0);
    ASSERT_TRUE(cid);
    EXPECT_EQ(cid->getName("Subtype"), "CIDFontType2");
    Ref<PdfArray> w = cid->getArray("W");
    ASSERT_TRUE(w);
    // W holds one run: the first glyph index, 68, then the widths of glyphs 68 to 70 in
    // thousandths of an em, so 612.8 and 634.8 round to 613 and 635.
    ASSERT_EQ(w->count(), 2u);
    EXPECT_EQ(w->getInteger(0), 68);
    EXPECT_EQ(w->getArray(1)->toDoubles(), (std::vector<double>{613, 635, 550}));
    // The ToUnicode stream maps each glyph code back to its character.
    std::string cmap = font->font()->getStream("ToUnicode")->decodedData();
    for (const char* entry : {"<0044> <0061>", "<0045> <0062>", "<0046> <0063>"})
        EXPECT_NE(cmap.find(entry), std::string::npos) << entry << " in\n" << cmap;
    // Not asked to join the subset: nothing new.
    font->processString("xyz", false);
    EXPECT_FALSE(font->hasNewCharacters());
}

// Chinese (CFF outlines) and Latin (TrueType outlines) written, saved, and read back by peers.
TEST(EditableFontTest, WrittenTextIsEmbeddedAsSubsetAndExtracts) {
    if (!installed(kCjkFamily) || !installed(kLatinFamily)) GTEST_SKIP() << "fonts not installed";
    if (runProcess("command -v pdffonts pdftotext >/dev/null").exitCode != 0)
        GTEST_SKIP() << "no poppler tools";
    // The process id keeps concurrent runs from sharing one directory.
    const fs::path dir = fs::temp_directory_path() / ("calv_editable_font_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "written.pdf";
    {
        PdfDocument doc;
        openBlank(doc);
        auto& fonts = PdfFontProvider::of(doc);
        PdfEditableFontData* cjk = fonts.searchFontData(kCjkFamily, kFontRegular);
        PdfEditableFontData* latin = fonts.searchFontData(kLatinFamily, kFontRegular);
        ASSERT_TRUE(cjk && latin);
        EXPECT_TRUE(cjk->isCff());
        EXPECT_TRUE(cjk->canShow("用户手册 Calvarix 2025"));
        writeAndSave(doc, {{cjk, "用户手册 Calvarix 2025"}, {latin, "Calvarix 2025"}}, out);
    }
    // tr squeezes the column padding of pdffonts so each row can be matched as single-spaced text;
    // the leading newline in each match anchors it to the start of a row.
    auto fontsList = runProcess("pdffonts " + out.string() + " | tr -s ' '");
    // name, type, encoding, embedded, subset, /ToUnicode
    EXPECT_NE(fontsList.output.find("\nCALVPD+NotoSansCJKSC CID Type 0C (OT) Identity-H yes yes yes"),
              std::string::npos)
        << fontsList.output;
    EXPECT_NE(fontsList.output.find("\nCALVPD+DejaVuSans CID TrueType Identity-H yes yes yes"),
              std::string::npos)
        << fontsList.output;
    // With - as the output name, pdftotext writes the extracted text to standard output.
    auto text = runProcess("pdftotext " + out.string() + " -");
    EXPECT_NE(text.output.find("用户手册 Calvarix 2025\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\nCalvarix 2025\n"), std::string::npos) << text.output;
    // Subsets, not whole programs: one Noto Sans CJK face alone is over 16 MB.
    EXPECT_LT(fs::file_size(out), 200000u);
    fs::remove_all(dir);
}

// Programs that cannot be embedded as written fonts are refused, never a crash.
TEST(EditableFontTest, UnusableProgramsAreRefused) {
    // Empty data and plain text are rejected as font programs.
    EXPECT_EQ(PdfFontProgram::fromMemory(""), nullptr);
    EXPECT_EQ(PdfFontProgram::fromMemory("not a font at all, only text"), nullptr);
    EXPECT_EQ(PdfFontProgram::fromMemory(std::string("\0\1\0\0\0\x0C", 6) + std::string(200, '\xFF')),
              nullptr);
    EXPECT_EQ(PdfFontProgram::fromFile("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ(PdfFontProgram::fromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 7),
              nullptr); // no face 7
}
