// calvpdf outline and links, run as processes; against mutool on the corpus.
#include "NavigationFixture.h"
#include "support/Corpus.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testsupport::runCli;
using testsupport::runProcess;
using testsupport::splitLines;

// Writes the bytes in binary mode under the test temp directory, so no newline translation can
// shift the byte offsets the cross-reference table records; a second call with the same name
// overwrites the file.
std::string writeTemp(const std::string& name, const std::string& data) {
    auto path = std::filesystem::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

} // namespace

// Objects 3 and 5 replace the fixture's first and third pages to add annotations, while page 2
// keeps its crop box 500 high.
TEST(NavigationCommand, PrintsOutlineAndLinks) {
    std::string file = navtest::navigationFile(
        {{3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R] >>"},
         {5, "<< /Type /Page /Parent 2 0 R /Annots [32 0 R] >>"},
         {20, "<< /First 21 0 R /Count 2 >>"},
         {21, "<< /Title (Intro) /Next 22 0 R /First 23 0 R /Count 1 /Dest [4 0 R /XYZ 72 720.5 1.5] >>"},
         {22, "<< /Title (Web) /A << /S /URI /URI (https://example.org/) /Next << /S /Named /N /NextPage >> "
              ">> >>"},
         {23, "<< /Title (Deep) /F 2 /A << /S /JavaScript /JS (x) >> /Dest (nowhere) >>"},
         {30, "<< /Subtype /Link /Rect [10 20 30 40.25] /Dest [5 0 R /FitR 1 2 3 4] >>"},
         {31, "<< /Subtype /Link /Rect [0 0 5 5] /A << /S /Named /N /LastPage >> >>"},
         {32, "<< /Subtype /Link /Rect [0 0 5 5] /A << /S /GoTo /D [0 /FitV 9] >> >>"}},
        "/Outlines 20 0 R");
    std::string path = writeTemp("navigation.pdf", file);

    // Each open entry with children gets "- " and each leaf two spaces, with two more spaces per
    // level. Intro's XYZ top of 720.5 comes out as 500, the second page's crop box height. Deep's
    // /F 2 shows as bold, and its /Dest is shown before its JavaScript action. Web's action chain
    // follows /Next into "then Named NextPage".
    auto outline = runCli("outline '" + path + "'");
    EXPECT_EQ(outline.exitCode, 0);
    EXPECT_EQ(outline.output, "- Intro\tpage 2 XYZ left=72 top=500 zoom=1.5\n"
                              "    Deep [bold]\tunknown destination \"nowhere\"; then JavaScript (ignored)\n"
                              "  Web\tURI https://example.org/; then Named NextPage\n");

    // FitR [1 2 3 4] is left, bottom, right, top, so width is 3 - 1 = 2 and height 4 - 2 = 2. The
    // GoTo on page 3 names its page by the integer 0, shown as page 1.
    auto links = runCli("links '" + path + "'");
    EXPECT_EQ(links.exitCode, 0);
    EXPECT_EQ(links.output, "page 1\t[10 20 30 40.25]\tpage 3 FitR left=1 top=4 width=2 height=2\n"
                            "page 1\t[0 0 5 5]\tNamed LastPage\n"
                            "page 3\t[0 0 5 5]\tpage 1 FitV left=9\n");
    // The range keeps pages 2 to 3. Page 2 has no annotations, so only page 3's link remains.
    EXPECT_EQ(runCli("links '" + path + "' -p 2-3").output, "page 3\t[0 0 5 5]\tpage 1 FitV left=9\n");
    EXPECT_EQ(runCli("links '" + path + "' -p 2").output, "no links\n");
    // An unreadable page range and a missing file argument are both usage errors, exit code 2.
    EXPECT_EQ(runCli("links '" + path + "' -p x").exitCode, 2);
    EXPECT_EQ(runCli("outline").exitCode, 2);
}

// Titles, levels and pages against mutool's reading of the same outlines.
TEST(NavigationCommand, OutlineOfCorpusFilesMatchesMutool) {
    const std::string corpus = CALV_CORPUS_DIR;
    if (!std::filesystem::exists(corpus)) CALV_CORPUS_UNAVAILABLE() << "corpus not found at " << corpus;
    // Exit code 127 is the shell's "command not found", so only that counts as mutool being
    // absent.
    if (runProcess("mutool -v >/dev/null 2>&1").exitCode == 127)
        CALV_CORPUS_UNAVAILABLE() << "mutool not installed";
    for (const char* name : {"outlines-nested.pdf", "xref-stream-objstm-pdflatex-outline.pdf",
                             "outlines-links-nameddest-htmldoc.pdf", "cjk-lshort-zh-cn-126p.pdf",
                             "thesis-geotopo-117p-mesh.pdf"}) {
        SCOPED_TRACE(name);
        std::string path = corpus + "/" + name;
        if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << path;
        auto ours = splitLines(runCli("outline '" + path + "'").output);
        auto theirs = splitLines(runProcess("mutool show '" + path + "' outline 2>/dev/null").output);
        // ASSERT inside the loop ends the whole test, not just the current file.
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_FALSE(ours.empty());
        for (size_t i = 0; i < ours.size(); ++i) {
            // mutool: "<+|-|>\t<tabs per level>\"Title\"\t#page=N&...", ours: "<2 spaces per
            // level><marker>Title\t..."
            const std::string& m = theirs[i];
            size_t q1 = m.find('"'), q2 = m.rfind('"');
            ASSERT_TRUE(q1 != std::string::npos && q2 > q1) << m;
            // mutool puts a marker and a tab before one tab per level, so the quote sits at index
            // 2 for level 0. For example, "+\t\t\"A\"" has its quote at 3, giving level 1.
            int theirLevel = int(q1) - 2;
            std::string theirTitle = m.substr(q1 + 1, q2 - q1 - 1);
            size_t pageAt = m.find("#page=", q2);
            // With no '&' after the page, find_first_of gives npos and substr takes the rest of
            // the line.
            std::string theirPage = pageAt == std::string::npos
                                        ? ""
                                        : m.substr(pageAt + 6, m.find_first_of("&", pageAt) - pageAt - 6);

            const std::string& o = ours[i];
            size_t indent = o.find_first_not_of(' ');
            size_t tab = o.find('\t');
            bool marked =
                o[indent] == '+' || o[indent] == '-'; // entries with children; leaves have two spaces
            // A marker takes the last two columns of the indent, so "- Intro" (indent 0) and "
            // Web" (indent 2) are both level 0.
            int ourLevel = marked ? int(indent) / 2 : int(indent) / 2 - 1;
            size_t titleAt = marked ? indent + 2 : indent;
            std::string ourTitle = o.substr(titleAt, tab - titleAt);
            // erase(at) drops everything from the style tag to the end, because mutool prints no
            // style.
            for (const char* style : {" [bold]", " [italic]"})
                if (auto at = ourTitle.find(style); at != std::string::npos) ourTitle.erase(at);
            EXPECT_EQ(ourLevel, theirLevel) << o;
            EXPECT_EQ(ourTitle, theirTitle) << o;
            if (!theirPage.empty()) {
                // The trailing space stops page 1 from matching page 12.
                EXPECT_EQ(o.substr(tab + 1, 5 + theirPage.size() + 1), "page " + theirPage + " ") << o;
            }
        }
    }
}
