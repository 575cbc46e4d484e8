// calvpdf text and calvpdf find on the fixtures of tests/fixtures/text, run as processes.
#include "tests/pdf/text/TextTestSupport.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds the path of a fixture kept under the text folder of CALV_FIXTURE_DIR; the file itself is
// not checked here, so a missing fixture shows up as a failed run.
std::string fixture(const char* name) {
    return std::string(CALV_FIXTURE_DIR) + "/text/" + name;
}

// The ofstream is a temporary, so it is flushed and closed at the end of its statement, before the
// path is returned and a process reads the file.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

// Compares the whole standard output, so each printed line must end in a newline; the line-break
// fixture must give two lines, not one joined phrase.
TEST(TextCommand, ChineseFixturesExtractTheIdeographsTheyShow) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"kangxi-radicals.pdf", "用户手册\n"},
        {"chinese-line-break.pdf", "用户\n手册说明\n"},
        {"fullwidth-punctuation.pdf", "用户，手册。“查找”：ＡＢＣ１２３\n"},
    };
    for (auto& c : cases) {
        auto r = testsupport::runCli("text " + fixture(c.file));
        EXPECT_EQ(r.exitCode, 0) << c.file;
        EXPECT_EQ(r.output, c.expected) << c.file;
    }
}

// A match prints as page, one or more boxes and the page line with the match in double brackets,
// then a summary line; a miss exits 1. In the first case the four ideographs are 24 units wide, so
// their boxes run 40, 64, 88, 112, 136. A match across a line end keeps one box per character on
// both lines, here y 137.6 and 107.6, but brackets only the part on the first printed line.
TEST(TextCommand, FindReportsMatchesWithBoxesAndMarkedLines) {
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"Kangxi radicals found by unified ideographs",
         "find " + fixture("kangxi-radicals.pdf") + " 用户手册",
         0,
         {"page 1\t[40 117.12 64 141.12] [64 117.12 88 141.12] [88 117.12 112 141.12] [112 117.12 136 "
          "141.12]\t"
          "[[用户手册]]",
          "finished, 1 match"}},
        {"phrase across a line end",
         "find " + fixture("chinese-line-break.pdf") + " 用户手册",
         0,
         {"page 1\t[40 137.6 60 157.6] [60 137.6 80 157.6] [40 107.6 60 127.6] [60 107.6 80 127.6]\t[[用户]]",
          "finished, 1 match"}},
        {"whole word next to full-width punctuation",
         "find " + fixture("fullwidth-punctuation.pdf") + " 手册 --whole-words",
         0,
         {"page 1\t[68 118.08 84 134.08] [84 118.08 100 134.08]\t用户，[[手册]]。“查找”：ＡＢＣ１２３",
          "finished, 1 match"}},
        {"half-width query, full-width page",
         "find " + fixture("fullwidth-punctuation.pdf") + " abc123",
         0,
         {"page 1\t[196 118.08 292 134.08]\t用户，手册。“查找”：[[ＡＢＣ１２３]]", "finished, 1 match"}},
        {"case-sensitive miss",
         "find " + fixture("fullwidth-punctuation.pdf") + " abc --case",
         1,
         {"not found, 0 matches"}},
    };
    for (auto& c : cases) {
        auto r = testsupport::runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(testsupport::splitLines(r.output), c.lines) << c.name;
    }
}

// Pages are joined by a form feed; usage errors (no file, find without a query, --from 9 on a
// two-page file) exit 2, while an unreadable file exits 1. Courier 10 gives 5 units a character
// from x 50, so "page" after "first " starts at 50 + 6*5 = 80 and ends at 100, and after "second "
// at 85. With --backward --from 1 the output still lists page 1 before page 2.
TEST(TextCommand, PagesAreSeparatedByFormFeedsAndBadUsageExitsWithTwo) {
    std::string path =
        writeTemp("text-two-pages.pdf", texttest::makePdf({texttest::latinLine(50, 700, "first page"),
                                                           texttest::latinLine(50, 700, "second page")}));
    auto all = testsupport::runCli("text " + path);
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.output, "first page\n\fsecond page\n");
    auto second = testsupport::runCli("text " + path + " -p 2");
    EXPECT_EQ(second.output, "second page\n");
    EXPECT_EQ(testsupport::runCli("text").exitCode, 2);
    EXPECT_EQ(testsupport::runCli("find " + path).exitCode, 2);
    EXPECT_EQ(testsupport::runCli("find " + path + " page --from 9").exitCode, 2);
    auto missing = testsupport::runCli("text /nonexistent/file.pdf");
    EXPECT_EQ(missing.exitCode, 1);
    auto backward = testsupport::runCli("find " + path + " page --backward --from 1");
    EXPECT_EQ(backward.exitCode, 0);
    EXPECT_EQ(testsupport::splitLines(backward.output),
              (std::vector<std::string>{"page 1\t[80 698 100 708]\tfirst [[page]]",
                                        "page 2\t[85 698 105 708]\tsecond [[page]]", "finished, 2 matches"}));
}

// A character counts when its box overlaps the rectangle even in part: with x from 76 to 101, the
// last "a" of "delta" at 100 to 105 is kept, and with x from 52, the "a" at 50 to 55 is kept. The
// y range 675 to 710 holds both baselines, 700 and 680.
TEST(TextCommand, ARectangleGivesThePartOfEachLineInsideIt) {
    // Courier 10: characters 5 units wide from x 50; boxes 2 below to 8 above the baseline.
    std::string path =
        writeTemp("text-rect.pdf", texttest::makePdf({texttest::latinLine(50, 700, "alpha beta") +
                                                          texttest::latinLine(50, 680, "gamma delta"),
                                                      texttest::latinLine(50, 700, "other page")}));
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::string output;
    } cases[] = {
        {"a column through both lines and both pages", "--rect 76,675,101,710", 0, "beta\ndelta\n\fpage\n"},
        {"the first line only, one page", "--rect 52,695,67,710 -p 1", 0, "alph\n"},
        {"given right to left, top to bottom", "--rect 101,710,76,690 -p 2", 0, "page\n"},
        {"beside the text", "--rect 300,600,400,700", 0, "\f"},
        {"three numbers", "--rect 1,2,3", 2, ""},
        {"not a number", "--rect 1,2,3,x", 2, ""},
    };
    // Output is only compared on success; for usage errors only the exit code is checked.
    for (const Case& c : cases) {
        auto r = testsupport::runCli("text " + path + " " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.output, c.output) << c.name;
        }
    }
}

// The characters line gives a half-open range, start then end: 9 10 is the one "l" boxed 85 to 90,
// and 6 11 are the five letters of "world", 5*5 = 25 units from 70 to 95. A selection over several
// lines prints one box and one text line per line, as with the 11 characters of "hyph-" and
// "enated".
TEST(TextCommand, AtAPointPrintsWhatEachClickCountSelectsWithItsBoxes) {
    const std::string path = writeTemp("text-at.pdf", texttest::selectionPdf());
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"a character by default", "--at 87,703", 0, {"characters 9 10", "box [85 698 90 708]", "l"}},
        {"a word", "-p 1 --at 87,703 --snap word", 0, {"characters 6 11", "box [70 698 95 708]", "world"}},
        {"a Chinese line",
         "-p 1 --at 56,662 --snap line",
         0,
         {"characters 33 37", "box [40 658.8 80 668.8]", "用户手册"}},
        {"a word hyphenated across two lines",
         "-p 1 --at 42,629 --snap word",
         0,
         {"characters 44 55", "box [70 638 95 648]", "box [40 624 70 634]", "hyph-", "enated"}},
        {"a line of the right column",
         "-p 3 --at 322,703 --snap line",
         0,
         {"characters 29 38", "box [300 698 345 708]", "right one"}},
        {"the page",
         "-p 3 --at 322,703 --snap page",
         0,
         {"characters 0 49", "box [40 698 80 708]", "box [40 684 80 694]", "box [40 670 90 680]",
          "box [300 698 345 708]", "box [300 684 350 694]", "left one", "left two", "left three", "right one",
          "right last"}},
        {"no text near the point", "-p 1 --at 300,100", 1, {"no text at 300,100 on page 1"}},
        {"a page without text", "-p 2 --at 87,703", 1, {"no text at 87,703 on page 2"}},
    };
    for (const Case& c : cases) {
        auto r = testsupport::runCli("text " + path + " " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        EXPECT_EQ(testsupport::splitLines(r.output), c.lines) << c.name;
    }
    // Each of these exits 2: a point that is not two numbers, an unknown snap, --snap without
    // --at, --at together with --rect, and --at with a page range.
    for (const char* bad : {"--at 1", "--at 1,2,3", "--at x,2", "--at 87,703 --snap sentence", "--snap word",
                            "--at 87,703 --rect 1,2,3,4", "--at 87,703 -p 1-3"})
        EXPECT_EQ(testsupport::runCli("text " + path + " " + bad).exitCode, 2) << bad;
}
