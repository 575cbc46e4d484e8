/*
 * Checks PdfSimpleEncoding, which maps single-byte codes to glyph names and Unicode from a base
 * table, a font's built-in encoding or a Differences array, and glyphNameToUnicode, which turns
 * glyph names into characters. fromObject takes the Encoding value, which may be a name, a
 * dictionary or null, together with the base font name, which selects the Symbol and ZapfDingbats
 * defaults.
 */
#include "FontTestUtil.h"

#include "pdf/fonts/PdfEncoding.h"

#include <gtest/gtest.h>

using namespace pdf;
using fonttest::dict;

TEST(Encoding, DifferencesRunFromNumbersAndStartAtZero) {
    // A name before any number lands on code 0, each number restarts the count, and 300 lies past
    // the single-byte codes and is ignored.
    auto d = dict("<< /Differences [/first 65 /A /B 32 /space 66 /beta 300 /outside] >>");
    auto enc = PdfSimpleEncoding::fromObject(Ref<PdfBase>(d.get()), "Foo");
    EXPECT_EQ(enc->glyphName(0), "first");
    EXPECT_EQ(enc->glyphName(65), "A");
    EXPECT_EQ(enc->glyphName(66), "beta"); // a later entry replaces an earlier one
    EXPECT_EQ(enc->glyphName(32), "space");
    // With no BaseEncoding entry, unlisted codes come from StandardEncoding, which is what
    // isImplicitBase reports.
    EXPECT_EQ(enc->glyphName(67), "C"); // from the base (StandardEncoding)
    EXPECT_EQ(enc->glyphName(1), ".notdef");
    EXPECT_TRUE(enc->isImplicitBase());
    EXPECT_EQ(enc->unicode(66), U'\u03B2');
}

TEST(Encoding, BaseTables) {
    struct Row {
        const char* encoding;
        const char* baseFont;
        int code;
        const char* name;
        char32_t unicode;
    } rows[] = {
        {"/WinAnsiEncoding", "F", 0x80, "Euro", 0x20AC},
        {"/WinAnsiEncoding", "F", 0x27, "quotesingle", 0x27},
        {"/WinAnsiEncoding", "F", 0x81, "bullet", 0x2022}, // unused codes show the bullet
        {"/WinAnsiEncoding", "F", 0xE9, "eacute", 0xE9},
        {"/MacRomanEncoding", "F", 0x8E, "eacute", 0xE9},
        {"/MacRomanEncoding", "F", 0xDE, "fi", 0xFB01},
        {"/StandardEncoding", "F", 0x27, "quoteright", 0x2019},
        {"/StandardEncoding", "F", 0xE8, "Lslash", 0x141},
        {"/PDFDocEncoding", "F", 0x18, "breve", 0x2D8},
        {"/PDFDocEncoding", "F", 0xA0, "Euro", 0x20AC},
        {"/NoSuchEncoding", "F", 0x27, "quoteright", 0x2019}, // unknown names: StandardEncoding
        {"", "Symbol", 0x61, "alpha", 0x3B1},                 // default of the Symbol font
        {"", "Symbol", 0xD2, "registerserif", 0xAE},
        {"", "ZapfDingbats", 0x21, "a1", 0x2701},
        {"", "ZapfDingbats", 0x6C, "a71", 0x25CF},
    };
    for (const auto& r : rows) {
        Ref<PdfBase> value;
        // The leading slash is skipped to form the name; an empty encoding leaves the value null,
        // so the base font name chooses the table.
        if (*r.encoding) value = makeRef<PdfName>(r.encoding + 1);
        auto enc = PdfSimpleEncoding::fromObject(value, r.baseFont);
        SCOPED_TRACE(std::string(r.encoding) + " " + r.baseFont + " " + std::to_string(r.code));
        EXPECT_EQ(enc->glyphName(uint8_t(r.code)), r.name);
        EXPECT_EQ(enc->unicode(uint8_t(r.code)), r.unicode);
    }
}

TEST(Encoding, GlyphNamesToUnicode) {
    struct Row {
        const char* name;
        char32_t unicode;
    } rows[] = {
        {"A", 0x41},      {"uni20AC", 0x20AC},  {"u1F60", 0x1F60},       {"u1F600", 0x1F600},
        {"unicorn", 0},   {"uniD800", 0},       {"uniXYZW", 0},          {"Amacron", 0x100},
        {"longs", 0x17F}, {"zcaron", 0x17E},    {"ff", 0xFB00},          {"a.sc", 0x61},
        {"Omega", 0x3A9}, {"germandbls", 0xDF}, {"uni4E2D4E2D", 0x4E2D}, {"", 0},
    };
    // uni names take four hex digits and u names four to six; surrogate values, non-hex digits and
    // unknown names give 0, a suffix after a dot is dropped, and a uni name with several groups
    // gives its first character.
    for (const auto& r : rows)
        EXPECT_EQ(glyphNameToUnicode(r.name), r.unicode) << r.name;
    auto enc =
        PdfSimpleEncoding::fromObject(Ref<PdfBase>(dict("<< /Differences [65 /Zdotaccent] >>").get()), "F");
    EXPECT_EQ(enc->unicode(65), 0x17B); // the name of the Zdot glyph
}

TEST(Encoding, DescribesBaseAndDifferences) {
    EXPECT_EQ(PdfSimpleEncoding::fromObject(makeRef<PdfName>("WinAnsiEncoding"), "F")->describe(),
              "WinAnsiEncoding");
    EXPECT_EQ(PdfSimpleEncoding::fromObject(
                  Ref<PdfBase>(dict("<< /BaseEncoding /MacRomanEncoding /Differences [1 /a] >>").get()), "F")
                  ->describe(),
              "MacRomanEncoding+Differences");
    EXPECT_EQ(PdfSimpleEncoding::fromObject(nullptr, "F")->describe(), "built-in");
}
