/*
 * Drives PdfParser over short inputs and compares each result with a compact text form built by
 * describe, such as "int:12" or "{A=int:1}". A parameterised table covers numbers, references,
 * keywords, strings, names, arrays, dictionaries and streams in structure mode, where references
 * and streams are read as such. In the expected text, "none" marks a position where the parser
 * returned no object and "abort" marks a thrown PdfAbortException. Further tests cover plain mode,
 * the Panose case, the nesting cap, stream lengths looked up through an IPdfResolver and
 * readDictionary. A counting subclass checks that unfinished nested arrays are not read again many
 * times over.
 */
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfUtils.h"

#include <gtest/gtest.h>

#include <map>

using namespace pdf;

namespace {

std::string describe(const Ref<PdfBase>& o);

// Printable ASCII is kept as is. Any other byte, and the backslash so the form stays unambiguous,
// becomes \x plus two hex digits; a tab, for example, becomes \x09.
std::string describeBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out.push_back(char(c));
        else
            out += "\\x" + PdfUtils::toHex(std::string(1, char(c)));
    }
    return out;
}

std::string describe(const Ref<PdfBase>& o) {
    // A null Ref, which the parser gives for a token it cannot read, is shown as "none".
    if (!o) return "none";
    switch (o->objectType()) {
    case PdfBaseType::Integer:
        // Each kind gets its own prefix, so int:1 and real:1 differ in the expected text.
        return "int:" + std::to_string(static_cast<PdfInteger*>(o.get())->value());
    case PdfBaseType::Double:
        // Reals go through PdfUtils::formatReal, which is why 0.1234567 is expected as
        // real:0.123457 and 1.5E2 as real:150.
        return "real:" + PdfUtils::formatReal(static_cast<PdfDouble*>(o.get())->value());
    case PdfBaseType::Boolean:
        return static_cast<PdfBoolean*>(o.get())->value() ? "true" : "false";
    case PdfBaseType::Null:
        return "null";
    case PdfBaseType::Name:
        return "/" + describeBytes(o->asName()->name());
    case PdfBaseType::String:
        return "(" + describeBytes(o->asString()->bytes()) + ")";
    case PdfBaseType::Comment:
        return "%" + static_cast<PdfComment*>(o.get())->text();
    case PdfBaseType::CommandName:
        return "kw:" + static_cast<PdfKeyword*>(o.get())->word();
    case PdfBaseType::IndirectReference:
        return "ref:" + std::to_string(o->number()) + "," + std::to_string(o->generation());
    case PdfBaseType::Array: {
        std::string s = "[";
        for (auto& e : o->asArray()->elements())
            s += (s.size() > 1 ? " " : "") + describe(e);
        return s + "]";
    }
    case PdfBaseType::Dictionary: {
        std::string s = "{";
        for (auto& [k, v] : o->asDictionary()->entries())
            s += (s.size() > 1 ? " " : "") + k + "=" + describe(v);
        return s + "}";
    }
    case PdfBaseType::Stream: {
        auto* st = o->asStream();
        // The stream's dictionary is wrapped in a Ref only so it can be passed to describe; the
        // raw data follows it, undecoded.
        Ref<PdfBase> d(st->dictionary());
        return "stream" + describe(d) + ":" + describeBytes(st->rawData());
    }
    default:
        return "?";
    }
}

// Every object the parser reads from the input until the end, or "abort".
std::string parseAll(std::string_view input, bool structure, IPdfResolver* resolver = nullptr) {
    PdfParser parser(input);
    // Only structure mode calls setResolver, which makes the parser read references and streams;
    // plain mode reads them as separate tokens.
    if (structure) parser.setResolver(resolver, true);
    std::string out;
    try {
        // At most 100 objects are read, so an input on which the parser makes no progress still
        // ends.
        for (int guard = 0; guard < 100 && parser.skipSpaces(false); ++guard) {
            auto o = parser.readObject();
            out += (out.empty() ? "" : " | ") + describe(o);
        }
    } catch (const PdfAbortException&) {
        // Objects read before the abort stay in front of it in the result.
        return out + (out.empty() ? "" : " | ") + "abort";
    }
    return out;
}

struct Case {
    const char* name;
    std::string input;
    const char* expected;
};

// Each Case becomes one test, named after its name field.
class ParserTokens : public testing::TestWithParam<Case> {};

TEST_P(ParserTokens, ReadsStructureSyntax) {
    EXPECT_EQ(parseAll(GetParam().input, true), GetParam().expected) << GetParam().input;
}

// The table pins several details. An exponent needs an upper-case E after a fraction, and a comma
// is read as a period. Integers beyond 32 bits become reals, and an odd hex digit is padded as if
// followed by 0. A stream's data ends at the endstream keyword when Length does not match it. An
// unfinished array yields none, and its elements are then read one by one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserTokens,
    testing::Values(
        // numbers
        Case{"Integers", "12 -7 +3 0", "int:12 | int:-7 | int:3 | int:0"},
        Case{"UpperExponent", "1.5E2", "real:150"},
        Case{"LowerExponentIsSeparate", "1.5e2", "real:1.5 | kw:e2"},
        Case{"NegativeExponent", "2.5E-2", "real:0.025"}, Case{"HugeExponentGivesZero", "1.0E40", "real:0"},
        Case{"IntegerTakesNoExponent", "1E5", "int:1 | kw:E5"},
        Case{"LeadingPeriod", "-.5 .25", "real:-0.5 | real:0.25"}, Case{"DoubleMinus", "--5", "int:-5"},
        Case{"CommaAsPeriod", "1,5", "real:1.5"}, Case{"MinusInsideFraction", "1.5-3 7", "real:1.5 | int:7"},
        Case{"SixDecimals", "0.1234567", "real:0.123457"},
        Case{"BeyondInt32", "2147483648 -2147483649", "real:2147483648 | real:-2147483649"},
        Case{"LongDigitRunSaturates", "123456789012345678901234567890", "real:9007199254740992"},
        Case{"SignWithoutDigits", "- 5", "none | int:5"},
        Case{"ExponentWithoutDigitsAborts", "1.5E x", "abort"},
        // references
        Case{"Reference", "12 0 R", "ref:12,0"},
        Case{"ReferenceBeforeDelimiter", "[12 0 R/A 3 1 R]", "[ref:12,0 /A ref:3,1]"},
        Case{"OperatorStartingWithR", "12 0 RG", "int:12 | int:0 | kw:RG"},
        Case{"TwoIntegersAtEnd", "12 0", "int:12 | int:0"},
        Case{"RealGenerationIsNoReference", "12 0.0 R", "int:12 | real:0 | kw:R"},
        // keywords and stray bytes
        Case{"Keywords", "true false null", "true | false | null"},
        Case{"KeywordPrefixIsAWord", "truex nul", "kw:truex | kw:nul"},
        Case{"StrayClosers", ") ] 1", "none | none | int:1"},
        Case{"CommentsSkipped", "% note\n12 % tail\n13", "int:12 | int:13"},
        Case{"CommentAlone", "% only this", "% only this"},
        // literal strings
        Case{"NestedParentheses", "(a(b)c)", "(a(b)c)"},
        Case{"OctalEscape", "(\\053\\1234\\9)", "(+S4\\x09)"},
        Case{"NamedEscapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "(\\x0A\\x0D\\x09\\x08\\x0C()\\x5Cq)"},
        Case{"LineContinuation", "(ab\\\r\ncd\\\nef)", "(abcdef)"},
        Case{"LineEndsBecomeLF", "(a\rb\r\nc\nd)", "(a\\x0Ab\\x0Ac\\x0Ad)"},
        Case{"UnterminatedString", "(abc", "()"},
        // hexadecimal strings
        Case{"HexOddDigit", "<41 42 4>", "(AB@)"}, Case{"HexEmpty", "<>", "()"},
        Case{"HexInvalidDigitAborts", "<4G>", "abort"}, Case{"HexUnterminated", "<4142", "none"},
        // names
        Case{"NameEscapes", "/A#23BC /A#2 /A# /#41", "/A#BC | /A#2 | /A# | /A"},
        Case{"NamesEndAtDelimiters", "/A/B(c)/", "/A | /B | (c) | /"},
        // arrays
        Case{"Array", "[1 [2 (x)] /N]", "[int:1 [int:2 (x)] /N]"},
        Case{"UnfinishedArrayStepsBack", "[1 2 3", "none | int:1 | int:2 | int:3"},
        Case{"UnreadableElementAbandonsArray", "[1 ) 2]", "none | int:1 | none | int:2 | none"},
        // dictionaries
        Case{"Dictionary", "<</A 1 /B [2]>>", "{A=int:1 B=[int:2]}"},
        Case{"RepeatedKeyKeepsLast", "<</A 1 /A 2>>", "{A=int:2}"},
        Case{"BareWordEndsDictionary", "<</A 1 foo /B 2>>", "{A=int:1} | kw:foo | /B | int:2 | kw:> | kw:>"},
        Case{"NullValueIsStored", "<</A null>>", "{A=null}"},
        Case{"UnreadableValueDropsKey", "<</A ) /B 2>>", "{B=int:2}"},
        Case{"KeyAtEndAborts", "<</A", "abort"}, Case{"SingleCloserAtEnd", "<</A 1>", "{A=int:1}"},
        Case{"NestedDictionary", "<</D<</E 3 0 R>>>>", "{D={E=ref:3,0}}"},
        // streams
        Case{"StreamWithLength", "<</Length 5>>stream\r\nhello\r\nendstream", "stream{Length=int:5}:hello"},
        Case{"StreamLengthTooShort", "<</Length 2>>stream\nhello world\nendstream 7",
             "stream{Length=int:2}:hello world | int:7"},
        Case{"StreamLengthTooLong", "<</Length 99>>stream\nabc\nendstream", "stream{Length=int:99}:abc"},
        Case{"StreamWithoutLengthKeepsCR", "<<>>stream\nab\r\nendstream", "stream{}:ab\\x0D"},
        Case{"EndstreamMustEndAWord", "<<>>stream\nendstreamx\nendstream", "stream{}:endstreamx"},
        Case{"StreamSpacesBeforeLineEnd", "<</Length 1>>stream  \nxendstream", "stream{Length=int:1}:x"},
        Case{"StreamKeywordWithoutLineEndAborts", "<</Length 1>>stream x endstream", "abort"},
        Case{"StreamUnterminated", "<<>>stream\nabc", "stream{}:abc"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Parser, PlainModeReadsNoReferencesOrStreams) {
    // Without setResolver, "R" and "stream" come back as keywords, and the dictionary stands on
    // its own.
    EXPECT_EQ(parseAll("12 0 R", false), "int:12 | int:0 | kw:R");
    EXPECT_EQ(parseAll("<</Length 1>>stream\nx\nendstream", false),
              "{Length=int:1} | kw:stream | kw:x | kw:endstream");
}

TEST(Parser, PanoseValueTakesSingleDigitBytes) {
    // Under /Panose each whitespace-separated hex digit is a byte of its own, with "0" giving
    // 0x00. Elsewhere spaces are skipped and digits pair up, so "0 1 02 3" reads as 01, 02 and a
    // padded 3 that gives 0x30.
    EXPECT_EQ(parseAll("<</Panose <0 1 02 3 >>>", true), "{Panose=(\\x00\\x01\\x02\\x03)}");
    EXPECT_EQ(parseAll("<</Other <0 1 02 3 >>>", true), "{Other=(\\x01\\x020)}");
}

TEST(Parser, NestingBeyondTheCapAborts) {
    const int cap = PdfParser::kMaxNesting;
    // Exactly kMaxNesting opening brackets are still read, and only the prefix is checked; one
    // more level aborts, for arrays and for dictionaries alike.
    EXPECT_EQ(parseAll(std::string(cap, '[') + std::string(cap, ']'), true).substr(0, 2), "[[");
    EXPECT_EQ(parseAll(std::string(cap + 1, '[') + std::string(cap + 1, ']'), true), "abort");
    std::string dicts;
    for (int i = 0; i <= cap; ++i)
        dicts += "<</A ";
    EXPECT_EQ(parseAll(dicts, true), "abort");
    // A hostile depth far beyond the cap aborts too, without exhausting the stack.
    EXPECT_EQ(parseAll(std::string(1000000, '['), true), "abort");
}

struct MapResolver : IPdfResolver {
    std::map<int, Ref<PdfBase>> objects;
    // Looks up by object number only: the generation is ignored, and unknown numbers give null.
    Ref<PdfBase> resolveReference(int32_t number, int32_t) override {
        auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second;
    }
};

TEST(Parser, StreamLengthThroughReference) {
    MapResolver resolver;
    resolver.objects[9] = makeRef<PdfInteger>(9);
    // Object 9 resolves to 9, so exactly nine bytes are taken as the data, even though they spell
    // endstream.
    EXPECT_EQ(parseAll("<</Length 9 0 R>>stream\nendstream\nendstream", true, &resolver),
              "stream{Length=ref:9,0}:endstream");
    // An unresolvable length falls back to scanning for the keyword.
    EXPECT_EQ(parseAll("<</Length 8 0 R>>stream\nabc\nendstream", true, &resolver),
              "stream{Length=ref:8,0}:abc");
}

TEST(Parser, ReadDictionaryNeedsDoubleAngle) {
    PdfParser a("  <</K/V>>");
    auto d = a.readDictionary();
    ASSERT_TRUE(d);
    // Leading spaces before << are skipped.
    EXPECT_EQ(d->getName("K"), "V");
    PdfParser b("[1]");
    // Input that does not open with << gives null.
    EXPECT_FALSE(b.readDictionary());
}

// Counts the bare words read, which measures how often the input is read again.
struct CountingParser : PdfParser {
    using PdfParser::PdfParser;
    int words = 0;
    // Counts each bare word, then defers to the base parser, so parsing itself is unchanged.
    Ref<PdfBase> readUnknownToken() override {
        ++words;
        return PdfParser::readUnknownToken();
    }
};

TEST(Parser, NestedUnfinishedArraysAreNotReadAgainAndAgain) {
    // Each unfinished array steps back and its content is read again by the enclosing
    // dictionary and array; remembered failures keep that from multiplying with the depth.
    std::string nested;
    // With depth 20 the bound is 20 * 20 * 4 = 1600 words, so the work may grow at most with the
    // square of the depth.
    const int depth = 20;
    for (int i = 0; i < depth; ++i)
        nested += "[<</A [w ";
    CountingParser parser(nested);
    parser.setResolver(nullptr, true);
    int guard = 0;
    // The guard caps the loop at 10000 objects; staying below it shows the input was used up.
    while (parser.skipSpaces(true) && ++guard < 10000)
        parser.readObject();
    EXPECT_LT(guard, 10000);
    EXPECT_LT(parser.words, depth * depth * 4) << parser.words;

    // The fuzzer's input that took seconds before.
    const std::string found = std::string("0`obj [[[<</B[5 0 obj <</Lenggntet[[<</B"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "D"
                                          "\x01"
                                          "\x00"
                                          "\x00"
                                          "\x00"
                                          "\x00"
                                          "\x00"
                                          "\x00"
                                          "\x01"
                                          "F-1.4"
                                          "\x0a"
                                          "  80obj <>A<</B[1 2ngth [j [[[<</[A<</B[1 2ngth [[<</[A<</B[1th "
                                          "[[<</[A<</B[1 [<</[A<</B[1th [[<</[A<</B[1 27 27 0 o 8 true{o[ "
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "\xff"
                                          "gth /4"
                                          "\xff"
                                          "1",
                                          209);
    // The input was built with an explicit length, so its zero bytes stay part of it.
    CountingParser again(found);
    again.setResolver(nullptr, true);
    guard = 0;
    // This input may abort; the abort is caught because only the number of words read matters
    // here.
    try {
        while (again.skipSpaces(true) && ++guard < 10000)
            again.readObject();
    } catch (const PdfAbortException&) {
    }
    // Reading this input stays under 2000 bare words.
    EXPECT_LT(again.words, 2000) << again.words;
}

} // namespace
