/*
 * Checks PdfFont, built by create from a font dictionary, across simple, composite and Type3
 * fonts: names and subset tags, widths from Widths, W and standard metrics, vertical metrics, text
 * from ToUnicode and glyph names, CIDToGIDMap, ascent and descent, substitution for broken or
 * missing programs, and GBK byte handling. Most cases run decode over a byte string and check each
 * glyph's width, Unicode text, CID or glyph index. widthsOf and textOf reduce that result to
 * widths in thousandths of an em and to UTF-8 text. Cases that need installed fonts or CMap
 * resources skip when those are absent.
 */
#include "FontTestUtil.h"

#include "pdf/fonts/PdfCMap.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/platform/PdfFontFace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace pdf;
using fonttest::dict;
using fonttest::stream;
using fonttest::utf8;

namespace {

// decode reports widths as fractions of an em, so multiplying by 1000 brings them back to the
// numbers written in the dictionaries.
std::vector<double> widthsOf(const PdfFont& font, std::string_view bytes) {
    std::vector<double> out;
    for (auto& g : font.decode(bytes))
        out.push_back(g.width * 1000);
    return out;
}

std::string textOf(const PdfFont& font, std::string_view bytes) {
    std::u32string text;
    for (auto& g : font.decode(bytes))
        text += g.unicode;
    return utf8(text);
}

} // namespace

TEST(Font, NamesAndSubsetTags) {
    struct Row {
        const char* baseFont;
        const char* tag;
        const char* name;
    } rows[] = {
        {"ABCDEF+Arial,Bold", "ABCDEF", "Arial,Bold"},
        {"abcdef+Arial", "", "abcdef+Arial"},
        {"ABC+Arial", "", "ABC+Arial"},
        {"Helvetica", "", "Helvetica"},
    };
    // Only a prefix of exactly six uppercase letters followed by + counts as a subset tag and is
    // removed from the name; a lowercase or shorter prefix stays part of the name.
    for (const auto& r : rows) {
        auto font = PdfFont::create(
            dict(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + r.baseFont + " >>"));
        ASSERT_TRUE(font) << r.baseFont;
        EXPECT_EQ(font->subsetTag(), r.tag);
        EXPECT_EQ(font->name(), r.name);
    }
    // create refuses a dictionary without Subtype, a TrueType font without BaseFont and a Type0
    // font with no descendant, while a Type3 font needs no BaseFont.
    EXPECT_FALSE(PdfFont::create(dict("<< /Type /Font >>")));
    EXPECT_FALSE(PdfFont::create(dict("<< /Type /Font /Subtype /TrueType >>")));
    EXPECT_FALSE(PdfFont::create(dict("<< /Subtype /Type0 /BaseFont /X /DescendantFonts [] >>")));
    EXPECT_TRUE(
        PdfFont::create(dict("<< /Subtype /Type3 /CharProcs << >> /FontMatrix [0.001 0 0 0.001 0 0] >>")));
}

TEST(Font, SimpleWidthRules) {
    struct Row {
        const char* dictText;
        std::string bytes;
        std::vector<double> widths;
    } rows[] = {
        // /Widths from /FirstChar; codes outside take /MissingWidth
        {"<< /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /Widths [500 600] "
         "/FontDescriptor << /Flags 32 /MissingWidth 250 >> >>",
         "@ABC",
         {250, 500, 600, 250}},
        // /FirstChar beyond 255 and surplus widths are clamped
        {"<< /Subtype /Type1 /BaseFont /Foo /FirstChar 254 /Widths [1 2 3 4] >>", "\xFE\xFF", {1, 2}},
        // the Courier names get 600 for every code without /Widths
        {"<< /Subtype /Type1 /BaseFont /Courier-Bold >>", "Ai ", {600, 600, 600}},
        {"<< /Subtype /TrueType /BaseFont /CourierNew,Italic /FirstChar 32 /LastChar 40 >>", "!", {600}},
    };
    // Row one: '@' is code 64, below FirstChar, and 'C' is 67, past the two widths, so both take
    // MissingWidth 250. Row two: only the widths for 254 and 255 are used, since the rest would
    // fall above 255. The Courier rows have no Widths, and the codes shown get 600.
    for (const auto& r : rows) {
        auto font = PdfFont::create(dict(r.dictText));
        ASSERT_TRUE(font) << r.dictText;
        EXPECT_EQ(widthsOf(*font, r.bytes), r.widths) << r.dictText;
    }
}

TEST(Font, StandardFontsWithoutWidthsUseTheirMetrics) {
    auto helvetica = PdfFont::create(dict("<< /Subtype /Type1 /BaseFont /Helvetica >>"));
    ASSERT_TRUE(helvetica);
    // The widths come from the installed face's metrics, so the case is skipped without one.
    if (!helvetica->face()) GTEST_SKIP() << "no installed face for Helvetica";
    // The published Helvetica widths: A 667, i 222, space 278.
    auto w = widthsOf(*helvetica, "Ai ");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0], 667, 1);
    EXPECT_NEAR(w[1], 222, 1);
    EXPECT_NEAR(w[2], 278, 1);
    // Through /Differences the width follows the glyph: code 65 named B is as wide as B (667)
    // and code 66 named i as narrow as i.
    auto renamed = PdfFont::create(dict("<< /Subtype /Type1 /BaseFont /Helvetica-Bold "
                                        "/Encoding << /Differences [65 /B /i] >> >>"));
    // Code 65 is given glyph B and code 66 glyph i, so the widths follow the glyph names, not the
    // codes; the glyph index check shows the renamed code reaches a real glyph in the face.
    auto wb = widthsOf(*renamed, "AB");
    EXPECT_NEAR(wb[0], 722, 1);
    EXPECT_NEAR(wb[1], 278, 1);
    EXPECT_TRUE(renamed->decode("A")[0].glyphIndex != 0);
}

TEST(Font, CompositeWidthRules) {
    auto font = PdfFont::create(dict(
        "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
        "/BaseFont /F /DW 900 /W [1 [500 600] 5 7 300 2 [999] 70000 [1] -5 -1 1 65534 80000 2] >>] >>"));
    // The W array reads as: CIDs 1 and 2 get 500 and 600; 5 through 7 get 300; the later 2 [999]
    // does not replace 600; 70000 and the negative range are ignored; and 65534 to 80000 is cut at
    // 65535, so only 65534 and 65535 get 2. The remaining CIDs shown take DW 900.
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isComposite());
    struct Row {
        uint32_t cid;
        double width;
    } rows[] = {{0, 900}, {1, 500}, {2, 600},   {3, 900},   {4, 900},    {5, 300},
                {7, 300}, {8, 900}, {65534, 2}, {65535, 2}, {70000, 900}};
    for (const auto& r : rows)
        EXPECT_EQ(font->glyphWidth(r.cid), r.width) << r.cid;
    // /DW 0 falls back to the descriptor's average width.
    auto avg =
        PdfFont::create(dict("<< /Subtype /Type0 /BaseFont /F /DescendantFonts [<< /Subtype /CIDFontType0 "
                             "/BaseFont /F /DW 0 /W [0 [10]] /FontDescriptor << /AvgWidth 450 >> >>] >>"));
    // With /DW 0 the default comes from AvgWidth, 450, while CID 0 keeps its W entry of 10.
    EXPECT_EQ(avg->glyphWidth(0), 10);
    EXPECT_EQ(avg->glyphWidth(5), 450);
}

TEST(Font, IdentityAndVerticalDecoding) {
    auto font = PdfFont::create(dict("<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-V /DescendantFonts "
                                     "[<< /Subtype /CIDFontType2 /BaseFont /F /W [2 [800]] /DW2 [900 -1000] "
                                     "/W2 [3 [-500 400 700]] >>] >>"));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isVertical());
    // Identity-V reads two-byte codes that are the CIDs themselves.
    auto glyphs = font->decode(std::string("\x00\x02\x00\x03\x01", 5)); // the odd last byte is dropped
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].cid, 2u);
    // CID 2 has no W2 entry, so DW2 [900 -1000] applies: vy 900 and vAdvance -1000 in thousandths,
    // with vx half its W width of 800.
    EXPECT_DOUBLE_EQ(glyphs[0].vAdvance, -1.0);
    EXPECT_DOUBLE_EQ(glyphs[0].vx, 0.4); // half the horizontal width
    EXPECT_DOUBLE_EQ(glyphs[0].vy, 0.9);
    // CID 3 has its own W2 triple: vAdvance -500, vx 400 and vy 700 in thousandths.
    EXPECT_DOUBLE_EQ(glyphs[1].vAdvance, -0.5);
    EXPECT_DOUBLE_EQ(glyphs[1].vx, 0.4);
    EXPECT_DOUBLE_EQ(glyphs[1].vy, 0.7);
}

TEST(Font, ToUnicodeAndCidToGidMap) {
    auto d = dict("<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts "
                  "[<< /Subtype /CIDFontType2 /BaseFont /F >>] >>");
    // The bfrange adds the offset to 4E2D, so CID 1 gives U+4E2D and CID 2 gives U+4E2E.
    d->set("ToUnicode", stream("1 beginbfrange <0001> <0002> <4E2D> endbfrange"));
    auto cidFont = d->getArray("DescendantFonts")->getDictionary(0);
    cidFont->set("CIDToGIDMap", stream(std::string("\x00\x00\x00\x07\x00\x09", 6)));
    auto font = PdfFont::create(d);
    ASSERT_TRUE(font);
    EXPECT_EQ(textOf(*font, std::string("\x00\x01\x00\x02", 4)), "中丮");

    // With a program embedded the map picks the glyphs: CID 1 is glyph 7, CID 2 glyph 9. A map of
    // odd length is ignored: the CIDs are the glyph indices.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The whole DejaVu Sans file becomes the descendant's FontFile2, so create finds an embedded
    // TrueType program.
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty()) << "DejaVuSans.ttf (fonts-dejavu-core) is not installed";
    auto descriptor = dict("<< /Type /FontDescriptor /FontName /F /Flags 4 >>");
    descriptor->set("FontFile2", stream(program));
    cidFont->set("FontDescriptor", descriptor);
    struct Row {
        std::string map;
        uint32_t first, second;
    } rows[] = {{std::string("\x00\x00\x00\x07\x00\x09", 6), 7, 9}, {std::string("\x00\x00\x00", 3), 1, 2}};
    // Each row replaces the map and builds the font again, so create reads the new CIDToGIDMap.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.map.size());
        cidFont->set("CIDToGIDMap", stream(r.map));
        auto embedded = PdfFont::create(d);
        ASSERT_TRUE(embedded);
        ASSERT_TRUE(embedded->isEmbedded());
        auto glyphs = embedded->decode(std::string("\x00\x01\x00\x02", 4));
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].glyphIndex, r.first);
        EXPECT_EQ(glyphs[1].glyphIndex, r.second);
    }
}

TEST(Font, Type3MatrixScalesWidthsAndFindsProcedures) {
    auto d =
        dict("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50 70] "
             "/Encoding << /Differences [65 /square /circle] >> /CharProcs << >> /FontBBox [0 0 100 100] >>");
    d->getDictionary("CharProcs")->set("square", stream("0 0 100 100 re f"));
    auto font = PdfFont::create(d);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isType3());
    EXPECT_EQ(font->face(), nullptr);
    // Widths are scaled by the FontMatrix: 50 × 0.01 = 0.5 and 70 × 0.01 = 0.7.
    auto glyphs = font->decode("AB");
    EXPECT_DOUBLE_EQ(glyphs[0].width, 0.5);
    EXPECT_DOUBLE_EQ(glyphs[1].width, 0.7);
    // Code A is named square, which has a procedure; B is named circle, which CharProcs lacks.
    EXPECT_TRUE(font->charProc('A'));
    EXPECT_FALSE(font->charProc('B'));
    EXPECT_DOUBLE_EQ(font->fontMatrix().a, 0.01);
    // A singular matrix gives the default.
    auto bad = PdfFont::create(dict("<< /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /CharProcs << >> >>"));
    EXPECT_DOUBLE_EQ(bad->fontMatrix().a, 0.001);
}

TEST(Font, BrokenProgramsFallBackToSubstitution) {
    std::string truncatedSfnt("\x00\x01\x00\x00\x00\x09\x00\x80\x00\x03\x00\x10", 12);
    struct Row {
        const char* key;
        std::string bytes;
    } rows[] = {
        {"FontFile2", truncatedSfnt},
        {"FontFile2", std::string(5000, '\xFF')},
        {"FontFile", "%!PS-AdobeFont-1.0: Broken\n/FontName /Broken def currentfile eexec \x01\x02"},
        {"FontFile3", std::string("\x01\x00\x04\x01\x00\x05\xFF\xFF\xFF", 9)},
        {"FontFile2", ""},
    };
    // Whatever the damage, the font falls back: it is not embedded, it is flagged as broken, it
    // keeps the 722 width from Widths, and a substitute face supplies a real glyph for A.
    for (const auto& r : rows) {
        auto d = dict("<< /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold /FirstChar 65 /Widths [722] "
                      "/FontDescriptor << /Flags 32 >> >>");
        d->getDictionary("FontDescriptor")->set(r.key, stream(r.bytes));
        auto font = PdfFont::create(d);
        ASSERT_TRUE(font);
        SCOPED_TRACE(std::string(r.key) + " of " + std::to_string(r.bytes.size()) + " bytes");
        EXPECT_FALSE(font->isEmbedded());
        EXPECT_TRUE(font->isProgramBroken());
        EXPECT_EQ(font->glyphWidth('A'), 722);
        ASSERT_NE(font->face(), nullptr) << "no installed substitute (fonts-urw-base35, fonts-liberation2)";
        EXPECT_TRUE(font->isSubstituted());
        EXPECT_NE(font->decode("A")[0].glyphIndex, 0u);
    }
}

TEST(Font, NonEmbeddedCidFontMapsThroughUnicode) {
    if (!std::filesystem::exists(PdfCMap::resourceDirectory() + "/cidToUnicode/Adobe-GB1"))
        GTEST_SKIP() << "CMap resources (poppler-data) are not installed";
    auto font = PdfFont::create(
        dict("<< /Subtype /Type0 /BaseFont /STSong-Light-GBK-EUC-H /Encoding /GBK-EUC-H /DescendantFonts "
             "[<< /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (GB1) "
             "/Supplement 4 >> /FontDescriptor << /Flags 6 /FontName /STSong-Light >> /DW 1000 >>] >>"));
    ASSERT_TRUE(font);
    // The Encoding name is kept; the text comes from mapping the GBK bytes to CIDs and the CIDs to
    // Unicode through the GB1 ordering, with no embedded program.
    EXPECT_EQ(font->encodingName(), "GBK-EUC-H");
    EXPECT_EQ(textOf(*font, "\xD6\xD0\xCE\xC4"), "中文");
    // Glyph indexes need an installed CJK face to map the CIDs onto, so that part is skipped
    // without one.
    if (!font->face()) GTEST_SKIP() << "no installed CJK font";
    for (auto& g : font->decode("\xD6\xD0\xCE\xC4"))
        EXPECT_NE(g.glyphIndex, 0u);
}

TEST(Font, AscentAndDescent) {
    struct Row {
        const char* dictText;
        double ascent, descent;
    } rows[] = {
        {"<< /Subtype /TrueType /BaseFont /F /FontDescriptor << /Ascent 900 /Descent 200 >> >>", 900, -200},
        {"<< /Subtype /TrueType /BaseFont /F /FontDescriptor << /Ascent 0 /Descent -200 "
         "/FontBBox [0 -250 1000 800] >> >>",
         800, -250},
        {"<< /Subtype /TrueType /BaseFont /F /FontDescriptor << /Ascent 2048 /Descent -2048 >> >>", 1000,
         -1000},
        {"<< /Subtype /Type3 /CharProcs << >> /FontBBox [0 -10 100 90] >>", 90, -10},
    };
    // Row one gives a positive Descent that comes back negative; with Ascent 0 both values come
    // from FontBBox; values past 1000 are clamped to 1000 and -1000; a Type3 font uses its
    // FontBBox.
    for (const auto& r : rows) {
        auto font = PdfFont::create(dict(r.dictText));
        ASSERT_TRUE(font) << r.dictText;
        EXPECT_DOUBLE_EQ(font->ascent(), r.ascent) << r.dictText;
        EXPECT_DOUBLE_EQ(font->descent(), r.descent) << r.dictText;
    }
}

TEST(Font, SimpleFontTextFromToUnicodeThenGlyphNames) {
    auto d = dict(
        "<< /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /uni4E2D 66 /x.alt 67 /g123] >> >>");
    d->set("ToUnicode", stream("2 beginbfchar <43> <0043> <0044> <00660066> endbfchar"));
    auto font = PdfFont::create(d);
    ASSERT_TRUE(font);
    // A: glyph name; B: name with a suffix; C: the map; D: a two-byte code in a one-byte map;
    // E: StandardEncoding's name.
    EXPECT_EQ(textOf(*font, "ABCDE"), "中xCffE");
}

TEST(Font, ChineseNamedSimpleFontsReadGbkBytes) {
    if (!std::filesystem::exists(PdfCMap::resourceDirectory() + "/cMap/Adobe-GB1/GBK-EUC-H"))
        GTEST_SKIP() << "CMap resources (poppler-data) are not installed";
    struct Row {
        const char* dictText;
        bool gbk;
    } rows[] = {
        {"<< /Subtype /TrueType /BaseFont /#cb#ce#cc#e5 /Encoding /WinAnsiEncoding /FirstChar 0 /Widths [] "
         ">>",
         true},
        {"<< /Subtype /TrueType /BaseFont /SimSun >>", true},
        {"<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>", false},
        {"<< /Subtype /TrueType /BaseFont /SimSun /Encoding << /Differences [214 /Odieresis] >> >>", false},
    };
    // GBK reading is expected for the first two names, but not for Arial or for SimSun with a
    // Differences array.
    for (const auto& r : rows) {
        auto d = dict(r.dictText);
        // 256 widths of 500 replace any Widths in the row, so a two-byte character's width is the
        // sum of two single-byte widths.
        auto widths = makeRef<PdfArray>();
        for (int i = 0; i < 256; ++i)
            widths->add(int32_t(500));
        d->set("Widths", widths);
        auto font = PdfFont::create(d);
        ASSERT_TRUE(font) << r.dictText;
        EXPECT_TRUE(font->isSubstituted()) << r.dictText;
        auto glyphs = font->decode("\xD6\xD0 A");
        SCOPED_TRACE(r.dictText);
        // The GBK rows decode D6 D0 as one character, followed by the space and A; the others read
        // four single-byte codes.
        if (r.gbk) {
            ASSERT_EQ(glyphs.size(), 3u);
            EXPECT_EQ(utf8(glyphs[0].unicode), "中");
            EXPECT_DOUBLE_EQ(glyphs[0].width, 1.0); // both bytes' widths
            EXPECT_TRUE(glyphs[1].isWordSpace);
        } else {
            EXPECT_EQ(glyphs.size(), 4u);
        }
    }
}
