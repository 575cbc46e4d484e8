/*
 * Exercises PdfContentParser on its own: each test turns content-stream text into a command list,
 * sometimes resolving names against a resource dictionary, and inspects the commands' operators,
 * numbers, names, resolved resources and nested groups. The cases cover operand-stack rules,
 * unknown operators, parse-time resource lookup, marked-content and BX/EX sections turned into
 * groups, a cap on nesting, how inline image data is delimited, and input that stops in the middle
 * of a string.
 */
#include "RenderFixture.h"

#include <gtest/gtest.h>

using namespace pdf;
using namespace pdftest;

namespace {

// Wraps the optional resource dictionary, none by default, for the parse call.
std::shared_ptr<PdfCommandList> parse(const std::string& text, Ref<PdfDictionary> resources = nullptr) {
    PdfDictionaryResources res(resources);
    return PdfContentParser::parse(text, &res);
}

TEST(ContentParser, OperatorsTakeTheirOperandsFromTheEndOfTheStack) {
    struct Case {
        const char* text;
        PdfOperator op;
        std::vector<double> numbers;
    } cases[] = {
        {"1 2 3 4 5 6 cm", PdfOperator::Transform, {1, 2, 3, 4, 5, 6}},
        {"9 1 2 m", PdfOperator::MoveTo, {1, 2}},       // a surplus operand is dropped
        {"5 re", PdfOperator::Rectangle, {0, 0, 0, 5}}, // missing operands read as 0
        {"0.5 0.25 1 rg", PdfOperator::FillRgb, {0.5, 0.25, 1}},
        {"1 0 0 0 K", PdfOperator::StrokeCmyk, {1, 0, 0, 0}},
        {"T*", PdfOperator::NextLine, {}},
        {"f*", PdfOperator::FillEvenOdd, {}},
    };
    for (const auto& c : cases) {
        auto list = parse(c.text);
        ASSERT_EQ(list->commands.size(), 1u) << c.text;
        EXPECT_EQ(list->commands[0].op, c.op) << c.text;
        EXPECT_EQ(list->commands[0].numbers.toVector(), c.numbers) << c.text;
    }
}

TEST(ContentParser, UnknownOperatorClearsTheOperandStack) {
    // "foo" becomes an Unknown command that keeps its name and takes 1 2 3 with it, so m finds an
    // empty stack and reads 0 0.
    auto list = parse("1 2 3 foo m");
    ASSERT_EQ(list->commands.size(), 2u);
    EXPECT_EQ(list->commands[0].op, PdfOperator::Unknown);
    EXPECT_EQ(list->commands[0].name, "foo");
    EXPECT_EQ(list->commands[1].numbers.toVector(), (std::vector<double>{0, 0}));
}

TEST(ContentParser, NamedResourcesAreResolvedAtParseTime) {
    auto res =
        dict("<< /ExtGState << /G1 << /ca 0.5 >> >> /Font << /F1 << /Type /Font /Subtype /Type3 >> >> >>");
    // Six commands: gs G1, Tf F1, gs Missing, cs, scn P1 and scn P2; Missing keeps its name though
    // nothing resolves, and scn keeps its name beside the numbers before it.
    auto list = parse("/G1 gs /F1 12 Tf /Missing gs /Pattern cs /P1 scn 0.2 0.3 /P2 scn", res);
    ASSERT_EQ(list->commands.size(), 6u);
    EXPECT_TRUE(list->commands[0].resource);
    EXPECT_TRUE(list->commands[1].resource);
    EXPECT_EQ(list->commands[1].numbers.toVector(), std::vector<double>{12});
    EXPECT_FALSE(list->commands[2].resource);
    EXPECT_EQ(list->commands[2].name, "Missing");
    EXPECT_EQ(list->commands[4].name, "P1");
    EXPECT_EQ(list->commands[5].name, "P2");
    EXPECT_EQ(list->commands[5].numbers.toVector(), (std::vector<double>{0.2, 0.3}));
}

TEST(ContentParser, MarkedContentAndCompatibilitySectionsBecomeGroups) {
    // The BMC section becomes one group holding 0 g and a Compatibility command whose own group
    // holds the rg; BDC makes a second group. totalCount counts groups and their contents: 4 for
    // the first and 2 for the second make 6.
    auto list = parse("/Tag BMC 0 g BX 1 0 0 rg EX EMC /OC /P BDC f EMC");
    ASSERT_EQ(list->commands.size(), 2u);
    ASSERT_TRUE(list->commands[0].group);
    EXPECT_EQ(list->commands[0].group->commands.size(), 2u);
    EXPECT_EQ(list->commands[0].group->commands[1].op, PdfOperator::Compatibility);
    EXPECT_EQ(list->totalCount(), 6u);
}

TEST(ContentParser, DeeplyNestedSectionsAreReadFlatWithoutExhaustingTheStack) {
    std::string text;
    // 100000 unclosed BX sections: levels past kMaxGroupNesting add no nesting, so the count stays
    // within the cap plus re and f.
    for (int i = 0; i < 100000; ++i)
        text += "BX ";
    text += "0 0 10 10 re f";
    auto list = parse(text);
    // The innermost commands are still there.
    size_t total = list->totalCount();
    EXPECT_GE(total, 2u);
    EXPECT_LE(total, size_t(PdfContentParser::kMaxGroupNesting) + 2);
}

TEST(ContentParser, InlineImages) {
    struct Case {
        std::string text;
        std::string data;
        size_t commandsAfter;
    } cases[] = {
        // Unfiltered: exactly width x height x components bytes, even when they contain "EI".
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01"
         "EI\x02 EI Q",
         std::string("\x01"
                     "EI\x02",
                     4),
         1},
        // Filtered: the end is the "EI" between white space that is followed by content.
        {"BI /W 4 /H 1 /CS /RGB /F /AHx ID 00 EI\x80\xff 112233445566778899aabb> EI 0 g",
         "00 EI\x80\xff 112233445566778899aabb>", 1},
    };
    // In the first case /G has one component, so 2 x 2 x 1 = 4 bytes are taken whole, EI among
    // them, and the literal breaks after \x01 so E is not read as a further hex digit; in the
    // second, the first EI is followed by \x80, not white space, so only the EI before "0 g" ends
    // the data.
    for (const auto& c : cases) {
        auto list = parse(c.text);
        ASSERT_EQ(list->commands.size(), 1 + c.commandsAfter) << c.text;
        const auto& cmd = list->commands[0];
        ASSERT_EQ(cmd.op, PdfOperator::InlineImage);
        PdfStream* s = cmd.operand->asStream();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->rawData(), c.data);
        // Abbreviations come back expanded: /W as Width, /G and /RGB as Device colour space names.
        EXPECT_TRUE(s->dictionary()->contains("Width"));
        EXPECT_EQ(s->dictionary()->getName("ColorSpace").substr(0, 6), "Device");
    }
}

TEST(ContentParser, TruncatedStreamKeepsWhatWasRead) {
    // The unterminated string is lost, but the re and f before it remain.
    auto list = parse("0 0 10 10 re f (unterminated");
    ASSERT_GE(list->commands.size(), 2u);
    EXPECT_EQ(list->commands[1].op, PdfOperator::Fill);
}

} // namespace
