/*
 * Tests the object model's basics: reference counting through Ref, including copies released on
 * two threads at once, and dictionary order and key replacement. It also covers the PDF syntax
 * that toPdfText writes for each kind of value, and the rectangle and matrix getters. The
 * remaining tests check PdfUtils conversions between byte strings and text, date parsing and
 * encoding, and rounding to 32-bit integers.
 */
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfUtils.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pdf;

namespace {

// Counts destructions across all instances, so a test can see exactly when Ref frees an object.
// Each test resets it first, because the count is shared.
struct Counted : PdfBase {
    static inline int destroyed = 0;
    ~Counted() override { ++destroyed; }
};

TEST(RefCounting, ReleaseFreesOnlyOnLastReference) {
    Counted::destroyed = 0;
    auto* raw = new Counted();
    {
        // Ref takes over the raw object with a count of 1. Copies raise the count, leaving a scope
        // lowers it, and only the last release destroys the object.
        Ref<PdfBase> a(raw);
        {
            Ref<PdfBase> b = a, c = a;
            EXPECT_EQ(raw->referenceCount(), 3);
        }
        EXPECT_EQ(raw->referenceCount(), 1);
        EXPECT_EQ(Counted::destroyed, 0);
    }
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST(RefCounting, ConcurrentCopiesAndReleasesFreeExactlyOnce) {
    Counted::destroyed = 0;
    for (int round = 0; round < 200; ++round) {
        Ref<PdfBase> shared(new Counted());
        // Each thread owns a copy, and the main thread drops its own reference at once, so the
        // final release happens on whichever side finishes last. 200 destructions after 200 rounds
        // show that no object was freed twice or leaked.
        std::thread t1([copy = shared]() mutable {
            for (int i = 0; i < 100; ++i) {
                Ref<PdfBase> x = copy;
            }
        });
        std::thread t2([copy = shared]() mutable {
            for (int i = 0; i < 100; ++i) {
                Ref<PdfBase> x = copy;
            }
        });
        shared = nullptr;
        t1.join();
        t2.join();
    }
    EXPECT_EQ(Counted::destroyed, 200);
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesRepeatedKeys) {
    auto d = makeRef<PdfDictionary>();
    d->setInteger("B", 1);
    d->setInteger("A", 2);
    // Setting B again replaces its value but keeps its first position, so B stays ahead of A.
    d->setInteger("B", 3);
    d->setInteger("C", kUndefined); // the undefined marker stores nothing
    EXPECT_EQ(toPdfText(*d), "<</B 3 /A 2>> ");
    EXPECT_FALSE(d->contains("C"));
}

struct WriteCase {
    const char* label;
    Ref<PdfBase> value;
    const char* text;
};

TEST(TextualForm, ValuesWriteAsPdfSyntax) {
    // Reals drop a trailing .0, and values below the written precision become 0 without a minus
    // sign. Names escape space, '/', '%', '#' and a high byte as # plus two hex digits. A string
    // with non-printable bytes is written in hex, and text such as 中 is written as FEFF followed
    // by its UTF-16 code unit.
    const WriteCase cases[] = {
        {"half", makeRef<PdfDouble>(0.5), "0.5"},
        {"whole real", makeRef<PdfDouble>(2.0), "2"},
        {"tiny real", makeRef<PdfDouble>(0.0000001), "0"},
        {"negative zero", makeRef<PdfDouble>(-0.0000001), "0"},
        {"negative int", makeRef<PdfInteger>(-17), "-17"},
        {"name escapes", makeRef<PdfName>("A B/C"), "/A#20B#2FC"},
        {"name percent", makeRef<PdfName>("a%b"), "/a#25b"},
        {"name hash", makeRef<PdfName>("A#BC"), "/A#23BC"},
        {"name high byte", makeRef<PdfName>("\xE4"), "/#E4"},
        {"literal escapes", makeRef<PdfString>("a(b)\\c"), "(a\\(b\\)\\\\c)"},
        {"binary string as hex", makeRef<PdfString>(std::string("\x01\xFF", 2)), "<01FF>"},
        {"unicode text", PdfString::fromText("中"), "<FEFF4E2D>"},
        {"reference", makeRef<PdfReference>(12, 0), "12 0 R"},
        {"null", PdfNull::instance(), "null"},
        {"bool", makeRef<PdfBoolean>(true), "true"},
    };
    for (auto& c : cases)
        EXPECT_EQ(toPdfText(*c.value), c.text) << c.label;
}

TEST(TextualForm, ArraysAndStreams) {
    auto a = makeRef<PdfArray>();
    a->add(1);
    a->addName("X");
    a->add(makeRef<PdfArray>());
    EXPECT_EQ(toPdfText(*a), "[1 /X []]");
    auto s = makeRef<PdfStream>(nullptr, "abc");
    // The Length entry comes from the data size, 3 here, and CR LF pairs surround the stream
    // keyword and the data.
    EXPECT_EQ(toPdfText(*s), "<</Length 3>> \r\nstream\r\nabc\r\nendstream");
}

TEST(Getters, RectanglesNormaliseAndRejectShortArrays) {
    auto d = makeRef<PdfDictionary>();
    auto r = makeRef<PdfArray>();
    for (int v : {10, 20, 0, 5})
        r->add(v);
    d->set("R", r);
    // [10 20 0 5] is reordered into lower-left (0, 5) and upper-right (10, 20).
    EXPECT_EQ(d->getRectangle("R"), (PdfRectangle{0, 5, 10, 20}));
    auto shortArray = makeRef<PdfArray>();
    shortArray->add(1);
    d->set("S", shortArray);
    // An array shorter than a rectangle or matrix gives the default value of each.
    EXPECT_EQ(d->getRectangle("S"), PdfRectangle{});
    EXPECT_EQ(d->getMatrix("S"), PdfMatrix{});
}

TEST(Utils, TextAndByteStrings) {
    // The same bytes map to different characters as text and as a byte string: 0x80 is a bullet in
    // one and the euro sign in the other.
    EXPECT_EQ(PdfUtils::convertToText("\x80\x81"), "\u2022\u2020");
    EXPECT_EQ(PdfUtils::convertToStr("\x80\x81"), "\u20AC\u0081");
    // A leading FE FF marks UTF-16BE, and each of 0x7F, 0x9F and 0xAD comes out as '-'.
    EXPECT_EQ(PdfUtils::convertToText("\xFE\xFF\x4E\x2D"), "中");
    EXPECT_EQ(PdfUtils::convertToText("\x7F\x9F\xAD"), "---");
    EXPECT_EQ(PdfUtils::encodeTextString("abc"), "abc");
    EXPECT_EQ(PdfUtils::encodeTextString("中"), "\xFE\xFF\x4E\x2D");
    // Each of the two characters becomes two bytes in the ANSI code page.
    EXPECT_EQ(PdfUtils::utf8ToAnsi("中文"), "\xD6\xD0\xCE\xC4");
}

TEST(Utils, Dates) {
    struct Case {
        const char* text;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"D:2023", 2023, 1, 1, 0, 0, 0},
        {"D:20230615143000+08'00'", 2023, 6, 15, 14, 30, 0},
        {"D:19991231235959Z", 1999, 12, 31, 23, 59, 59},
    };
    // Missing fields default to January 1 at midnight, and a time-zone suffix leaves the decoded
    // fields unchanged.
    for (auto& c : cases) {
        double v = PdfUtils::parseDate(c.text);
        auto p = PdfUtils::decodeDate(v);
        EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute, p.second}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s}))
            << c.text;
    }
    // Two year digits are too few and month 13 is out of range; both give kNoDate.
    EXPECT_EQ(PdfUtils::parseDate("D:20"), kNoDate);
    EXPECT_EQ(PdfUtils::parseDate("no date"), kNoDate);
    EXPECT_EQ(PdfUtils::parseDate("D:20231345"), kNoDate);
    // Date value 0 is 30 December 1899.
    EXPECT_EQ(PdfUtils::encodeDate(1899, 12, 30), 0.0);
    // The leap day round-trips; only the first 16 characters, through the seconds, are compared,
    // so whatever follows them is not checked.
    EXPECT_EQ(PdfUtils::formatDate(PdfUtils::encodeDate(2024, 2, 29, 8, 5, 1)).substr(0, 16),
              "D:20240229080501");
}

TEST(Utils, RoundingIsHalfToEvenAndSaturates) {
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values out of range clamp
    // to the int32 limits.
    EXPECT_EQ(PdfUtils::roundToInt32(2.5), 2);
    EXPECT_EQ(PdfUtils::roundToInt32(3.5), 4);
    EXPECT_EQ(PdfUtils::roundToInt32(1e30), INT32_MAX);
    EXPECT_EQ(PdfUtils::roundToInt32(-1e30), INT32_MIN);
}

} // namespace
