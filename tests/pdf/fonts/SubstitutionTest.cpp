/*
 * Checks how fonts without an embedded program are replaced. substitutionRequest turns a BaseFont
 * name, descriptor flags, weight, italic angle and CID ordering into a family, bold and italic
 * bits, a generic class and a language. matchInstalledFont looks a face up from such a request,
 * and PdfFont::create applies the result: substituteFamily and substituteStyle name the chosen
 * face, and decode reports the horizontal scale fitting each glyph to the document's /Widths.
 * Tests that need particular faces probe matchInstalledFont first and skip when the expected
 * families are absent.
 */
#include "FontTestUtil.h"

#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/PdfFontSubstitution.h"
#include "pdf/fonts/platform/PdfFontMatcher.h"

#include <gtest/gtest.h>

using namespace pdf;

// The flags are descriptor bits: 32 nonsymbolic, 34 adds serif, 33 and 35 add fixed pitch, 4 is
// symbolic. The rows show that style suffixes and the MT/PS tails are stripped. Known names set
// the generic class and language even with flags 4, although "Symbol" gets no class. For unknown
// names the serif bit alone decides: "FooSerif" with 2 is serif, "Italianno" with 0 falls back to
// sans-serif.
TEST(Substitution, NamesSplitIntoFamilyAndStyle) {
    struct Row {
        const char* name;
        uint32_t flags;
        const char* ordering;
        const char* family;
        bool bold, italic;
        const char* generic;
        const char* language;
    } rows[] = {
        {"Helvetica-Bold", 32, "", "Helvetica", true, false, "sans-serif", ""},
        {"Times-Italic", 34, "", "Times", false, true, "serif", ""},
        {"Times-Roman", 34, "", "Times", false, false, "serif", ""},
        {"Courier", 35, "", "Courier", false, false, "monospace", ""},
        {"Arial,BoldItalic", 32, "", "Arial", true, true, "sans-serif", ""},
        {"Arial-BoldMT", 32, "", "Arial", true, false, "sans-serif", ""},
        {"ArialMT", 32, "", "Arial", false, false, "sans-serif", ""},
        {"TimesNewRomanPS-BoldItalicMT", 34, "", "Times New Roman", true, true, "serif", ""},
        {"CourierNewPSMT", 33, "", "Courier New", false, false, "monospace", ""},
        {"Symbol", 4, "", "Symbol", false, false, "", ""},
        {"ZapfDingbats", 4, "", "ZapfDingbats", false, false, "", ""},
        {"SimSun", 4, "", "SimSun", false, false, "serif", "zh-cn"},
        {"宋体", 4, "", "SimSun", false, false, "serif", "zh-cn"},
        {"\xCB\xCE\xCC\xE5", 4, "", "SimSun", false, false, "serif", "zh-cn"}, // 宋体 in GBK bytes
        {"SimHei", 4, "", "SimHei", false, false, "sans-serif", "zh-cn"},
        {"Microsoft YaHei", 4, "", "Microsoft YaHei", false, false, "sans-serif", "zh-cn"},
        {"KaiTi_GB2312", 4, "", "KaiTi", false, false, "serif", "zh-cn"},
        {"FangSong", 4, "", "FangSong", false, false, "serif", "zh-cn"},
        {"STSong-Light", 4, "GB1", "STSong", false, false, "serif", "zh-cn"},
        {"MS-Mincho", 4, "Japan1", "MS Mincho", false, false, "serif", "ja"},
        {"Batang", 4, "", "Batang", false, false, "serif", "ko"},
        {"MingLiU", 4, "", "MingLiU", false, false, "serif", "zh-tw"},
        {"KozGoPr6N-Medium", 4, "Japan1", "Kozuka Gothic", false, false, "sans-serif", "ja"},
        {"HiraKakuPro-W3", 4, "Japan1", "HiraKakuPro-W3", false, false, "sans-serif", "ja"},
        {"Italianno", 0, "", "Italianno", false, false, "sans-serif", ""},
        {"FooSerif", 2, "", "FooSerif", false, false, "serif", ""},
    };
    for (const auto& r : rows) {
        // Weight 400 and italic angle 0 leave the name and flags as the only source of style for
        // the rows.
        auto req = substitutionRequest(r.name, r.flags, 400, 0, r.ordering);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(req.family, r.family);
        EXPECT_EQ(req.bold, r.bold);
        EXPECT_EQ(req.italic, r.italic);
        EXPECT_EQ(req.generic, r.generic);
        EXPECT_EQ(req.language, r.language);
    }
    // Descriptor weight and italic angle count too.
    EXPECT_TRUE(substitutionRequest("Foo", 0, 700, 0, "").bold);
    // Flags 0 and the plain name "Foo" give no style, so italic comes from the angle of -12 alone,
    // as bold above comes from the weight of 700 alone.
    EXPECT_TRUE(substitutionRequest("Foo", 0, 400, -12, "").italic);
}

// Names use #20 escapes, which the name parser turns into spaces, so "Microsoft#20YaHei" reaches
// substitution as a spaced family name.
TEST(Substitution, InstalledChoices) {
    struct Row {
        const char* baseFont;
        const char* subtype;
        const char* families; // any of these, separated by '|'
        bool bold, italic;
    } rows[] = {
        {"Helvetica-Bold", "Type1", "Nimbus Sans|Liberation Sans", true, false},
        {"Times-Italic", "Type1", "Nimbus Roman|Liberation Serif", false, true},
        {"Courier", "Type1", "Nimbus Mono PS|Liberation Mono", false, false},
        {"Symbol", "Type1", "Standard Symbols PS", false, false},
        {"ZapfDingbats", "Type1", "D050000L", false, false},
        {"Arial", "TrueType", "Liberation Sans|Nimbus Sans", false, false},
        {"TimesNewRoman,Bold", "TrueType", "Liberation Serif|Nimbus Roman", true, false},
        {"SimSun", "TrueType", "Noto Serif CJK SC|Noto Sans CJK SC", false, false},
        {"宋体", "TrueType", "Noto Serif CJK SC|Noto Sans CJK SC", false, false},
        {"SimHei", "TrueType", "Noto Sans CJK SC", false, false},
        {"Microsoft#20YaHei", "TrueType", "Noto Sans CJK SC", false, false},
        {"KaiTi", "TrueType", "Noto Serif CJK SC|Noto Sans CJK SC", false, false},
        {"FangSong", "TrueType", "Noto Serif CJK SC|Noto Sans CJK SC", false, false},
        {"STSong-Light", "Type1", "Noto Serif CJK SC|Noto Sans CJK SC", false, false},
        {"MS#20Mincho", "TrueType", "Noto Serif CJK JP|Noto Sans CJK JP", false, false},
    };
    // The probe requires an exact hit for a named family and a CJK family for a serif zh-cn
    // request. Otherwise the chosen faces would depend on whatever the machine happens to have.
    if (!matchInstalledFont({"Nimbus Sans", false, false, "", ""}).found ||
        matchInstalledFont({"Nimbus Sans", false, false, "", ""}).family != "Nimbus Sans" ||
        matchInstalledFont({"", false, false, "serif", "zh-cn"}).family.find("CJK") == std::string::npos)
        GTEST_SKIP()
            << "the substitute fonts (fonts-urw-base35, fonts-liberation2, fonts-noto-cjk) are not installed";
    for (const auto& r : rows) {
        auto font = PdfFont::create(
            fonttest::dict(std::string("<< /Subtype /") + r.subtype + " /BaseFont /" + r.baseFont + " >>"));
        ASSERT_TRUE(font) << r.baseFont;
        SCOPED_TRACE(r.baseFont);
        ASSERT_TRUE(font->isSubstituted());
        // Both the list and the family are wrapped in '|' so that find matches a whole entry:
        // "Nimbus" would not pass against "Nimbus Sans".
        std::string families = std::string("|") + r.families + "|";
        EXPECT_NE(families.find("|" + font->substituteFamily() + "|"), std::string::npos)
            << font->substituteFamily();
        // Style names differ between font sets, written either as words ("Bold", "Italic",
        // "Oblique") or as "+bold"/"+oblique" suffixes, so both spellings count.
        bool bold = font->substituteStyle().find("Bold") != std::string::npos ||
                    font->substituteStyle().find("+bold") != std::string::npos;
        bool italic = font->substituteStyle().find("Italic") != std::string::npos ||
                      font->substituteStyle().find("Oblique") != std::string::npos ||
                      font->substituteStyle().find("+oblique") != std::string::npos;
        EXPECT_EQ(bold, r.bold) << font->substituteStyle();
        EXPECT_EQ(italic, r.italic) << font->substituteStyle();
    }
}

// An unknown family with no installed face falls back to one of three standard-metric faces chosen
// by the descriptor: serif, sans or mono. Names that are installed or known keep their own
// mapping.
TEST(Substitution, FamiliesThatAreNotInstalledGetFacesOfTheStandardMetrics) {
    if (matchInstalledFont({"Liberation Serif", false, false, "", ""}).family != "Liberation Serif")
        GTEST_SKIP() << "the standard-metric faces (fonts-liberation2) are not installed";
    struct Row {
        const char* baseFont;
        const char* descriptor; // entries of the font descriptor
        const char* family;
    } rows[] = {
        {"Garamond", "/Flags 34", "Liberation Serif"},
        {"Garamond-Bold", "/Flags 34 /FontWeight 700", "Liberation Serif"},
        {"Futura-Book", "/Flags 32", "Liberation Sans"},
        // The Panose family class decides before the flags: 8 is sans serif, 2 a serif design.
        {"Futura-Book", "/Flags 34 /Style << /Panose <080B0502020204020204> >>", "Liberation Sans"},
        {"Optima", "/Flags 32 /Style << /Panose <02000502020204020204> >>", "Liberation Serif"},
        {"Consolas", "/Flags 33", "Liberation Mono"},
        // Installed families and known names keep their faces.
        {"DejaVuSerif", "/Flags 34", "DejaVu Serif"},
        {"Arial", "/Flags 32", "Liberation Sans"},
    };
    for (const auto& r : rows) {
        // The descriptor entries are spliced into an inline FontDescriptor that has no font file,
        // so every row goes through substitution.
        auto font = PdfFont::create(fonttest::dict(std::string("<< /Subtype /TrueType /BaseFont /") +
                                                   r.baseFont + " /FontDescriptor << /Type /FontDescriptor " +
                                                   r.descriptor + " >> >>"));
        ASSERT_TRUE(font) << r.baseFont;
        EXPECT_EQ(font->substituteFamily(), r.family) << r.baseFont << " " << r.descriptor;
    }
}

TEST(Substitution, SubstitutedGlyphsAreScaledToTheDocumentsWidths) {
    if (matchInstalledFont({"Liberation Serif", false, false, "", ""}).family != "Liberation Serif")
        GTEST_SKIP() << "the standard-metric faces (fonts-liberation2) are not installed";
    // Liberation Serif: "H" 722 units, "i" 278 units.
    auto font = PdfFont::create(fonttest::dict(
        "<< /Subtype /TrueType /BaseFont /Garamond /FirstChar 72 /LastChar 105 /Encoding /WinAnsiEncoding "
        "/Widths [1000 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 278] "
        "/FontDescriptor << /Type /FontDescriptor /Flags 34 >> >>"));
    ASSERT_TRUE(font);
    // With a simple font each byte of the string is one code, giving three glyphs.
    auto glyphs = font->decode("HiI");
    ASSERT_EQ(glyphs.size(), 3u);
    // The scale is the document width over the face width: 1000 / 722 = 1.385, checked within
    // 1/128.
    EXPECT_NEAR(glyphs[0].hScale, 1000.0 / 722, 1.0 / 128);
    EXPECT_EQ(glyphs[1].hScale, 1.0f); // the width the face has
    EXPECT_EQ(glyphs[2].hScale, 1.0f); // a width of 0: nothing to scale to
    // An embedded or standard font keeps its glyphs as they are.
    auto helvetica = PdfFont::create(fonttest::dict("<< /Subtype /Type1 /BaseFont /Helvetica >>"));
    ASSERT_TRUE(helvetica);
    EXPECT_EQ(helvetica->decode("H")[0].hScale, 1.0f);
}
