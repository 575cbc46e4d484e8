// Grouping shown strings into words, parts and lines, on glyph runs made by hand.
#include "tests/pdf/text/TextTestSupport.h"

#include "pdf/text/PdfTextRanges.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pdf;
using texttest::parse;
using texttest::run;
using texttest::words;
using Words = std::vector<std::string>;

TEST(TextParser, WordsAndLinesOfPlainText) {
    // Two strings on one baseline with a gap of two glyph widths, a third one line below.
    auto content = parse({run(100, 700, U"Hello"), run(135, 700, U"world"), run(100, 686, U"again")});
    EXPECT_EQ(words(content), (Words{"Hello", "world", "again"}));
    ASSERT_EQ(content.lines.size(), 2u);
    EXPECT_EQ(content.text(), "Hello world\nagain");
    const PdfTextWordPart& hello = content.parts[size_t(content.lines[0].parts[0])];
    EXPECT_NEAR(hello.bounds.left, 100, 1e-3);
    EXPECT_NEAR(hello.bounds.top, 708, 1e-3);   // ascent 0.8 em of 10 points
    EXPECT_NEAR(hello.bounds.width, 25, 1e-3);  // five glyphs of 5 points
    EXPECT_NEAR(hello.bounds.height, 10, 1e-3); // ascent 0.8 + descent 0.2
}

TEST(TextParser, TextDrawnTwiceAtOnePlaceKeepsOneWord) {
    auto content = parse({run(100, 700, U"Bold"), run(100.3, 700, U"Bold"), run(130, 700, U"Bold")});
    // The third copy stands beside the first: a word of its own.
    EXPECT_EQ(words(content), (Words{"Bold", "Bold"}));
}

TEST(TextParser, HyphenatedWordAtLineEndIsOneWordOfTwoParts) {
    auto content = parse({run(100, 700, U"the con-"), run(100, 686, U"catenate word")});
    EXPECT_EQ(words(content), (Words{"the", "concatenate", "word"}));
    ASSERT_EQ(content.lines.size(), 2u);
    const PdfTextWord& w = content.words[1];
    ASSERT_EQ(w.parts.size(), 2u);
    EXPECT_EQ(content.lines[0].parts.back(), w.parts[0]);
    EXPECT_EQ(content.lines[1].parts.front(), w.parts[1]);
    EXPECT_EQ(content.parts[size_t(w.parts[1])].wrapOffset, 4); // "con-"
    EXPECT_FALSE(content.parts[size_t(w.parts[0])].wordEnded);
}

TEST(TextParser, SubscriptInSmallerSizeStaysOnItsLine) {
    auto content = parse({run(100, 700, U"H"), run(105, 698, U"2", 6), run(108.5, 700, U"O is water")});
    ASSERT_EQ(content.lines.size(), 1u);
    EXPECT_EQ(content.text(), "H2O is water");
}

TEST(TextParser, ChineseTextGivesOneWordPerCharacterAndPunctuationStandsAlone) {
    struct Case {
        const char* name;
        std::u32string text;
        Words expected;
    } cases[] = {
        {"ideographs", U"用户手册", {"用", "户", "手", "册"}},
        {"full-width comma", U"用户，手册", {"用", "户", "，", "手", "册"}},
        {"ideographic full stop", U"手册。下", {"手", "册", "。", "下"}},
        {"extension A and B", U"㐀𠀀", {"㐀", "𠀀"}},
        {"kana", U"かな", {"か", "な"}},
        {"Latin after ideograph", U"册abc", {"册", "abc"}},
    };
    for (auto& c : cases) {
        pdf::PdfTextRun r = run(100, 700, c.text);
        for (auto& g : r.glyphs)
            g.width = 1;
        for (size_t i = 0; i < r.glyphs.size(); ++i)
            r.glyphs[i].origin.x = double(i);
        auto content = parse({r});
        EXPECT_EQ(words(content), c.expected) << c.name;
        EXPECT_EQ(content.lines.size(), 1u) << c.name;
    }
}

TEST(TextParser, KangxiRadicalsAndCompatibilityIdeographsFoldToUnifiedIdeographs) {
    // U+2F64 KANGXI RADICAL USE, U+2F3F KANGXI RADICAL HAND, U+F900 a compatibility ideograph.
    auto content = parse({run(100, 700, U"\u2F64户\u2F3F册\uF900")});
    EXPECT_EQ(content.text(), "用户手册豈");
}

TEST(TextParser, QuestionMarkGlyphIsNoPartOfAnyWord) {
    auto content = parse({run(100, 700, U"ab?cd")});
    EXPECT_EQ(words(content), (Words{"ab", "cd"}));
}

TEST(TextParser, RotatedLineKeepsItsCharactersInOneLine) {
    // A line turned by 90 degrees written in two strings along the same rotated baseline.
    auto content = parse({run(300, 100, U"up the", 10, 90), run(300, 137, U"page", 10, 90)});
    EXPECT_EQ(words(content), (Words{"up", "the", "page"}));
    ASSERT_EQ(content.lines.size(), 1u);
    EXPECT_NEAR(content.lines[0].bounds.angle, M_PI / 2, 1e-6);
}

TEST(TextParser, GapsExplainedByCharacterSpacingAreNoSpaces) {
    // Character spacing 2: glyphs 5 wide, 2 apart -> one word.
    auto spaced = parse({run(100, 700, U"letters", 10, 0, 2, 2)});
    EXPECT_EQ(words(spaced), (Words{"letters"}));
    // A gap of three glyph widths between two strings is a space.
    auto gap = parse({run(100, 700, U"ab"), run(125, 700, U"cd")});
    EXPECT_EQ(words(gap), (Words{"ab", "cd"}));
    // Glyphs that touch are one word.
    auto tight = parse({run(100, 700, U"ab"), run(110, 700, U"cd")});
    EXPECT_EQ(words(tight), (Words{"abcd"}));
}

TEST(TextParser, CharactersOutsideThePageAreDropped) {
    auto content = parse({run(-100, 700, U"gone"), run(100, 700, U"kept")});
    EXPECT_EQ(words(content), (Words{"kept"}));
}

TEST(TextParser, BadInputGivesAClearResult) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PdfTextRun nanMatrix = run(100, 700, U"x");
    nanMatrix.runToPage.a = nan;
    PdfTextRun zeroSize = run(100, 700, U"x", 0);
    PdfTextRun noGlyphs = run(100, 700, U"");
    PdfTextRun nanOrigin = run(100, 700, U"y");
    nanOrigin.glyphs[0].origin.x = nan;
    PdfTextRun noWidth = run(100, 700, U"z");
    noWidth.glyphs[0].width = nan;
    auto content = parse({nanMatrix, zeroSize, noGlyphs, nanOrigin, noWidth, run(100, 650, U"ok")});
    EXPECT_EQ(words(content), (Words{"ok"}));
}

TEST(TextParser, HundredThousandGlyphsOnOneLine) {
    std::u32string text;
    for (int i = 0; i < 100000; ++i)
        text += (i % 7 == 6) ? U' ' : U'a';
    auto content = parse({run(0, 700, text, 0.01)});
    ASSERT_EQ(content.lines.size(), 1u);
    // 100000 / 7 groups of six letters (the last group is cut short).
    EXPECT_EQ(content.words.size(), 14286u);
}

TEST(TextParser, RightToLeftWordIsWrittenInReadingOrder) {
    // Hebrew drawn left to right in visual order: the word reads right to left.
    auto content = parse({run(100, 700, U"\u05DD\u05D5\u05DC\u05E9")});
    ASSERT_EQ(content.words.size(), 1u);
    EXPECT_EQ(content.text(), "\u05E9\u05DC\u05D5\u05DD");
}
