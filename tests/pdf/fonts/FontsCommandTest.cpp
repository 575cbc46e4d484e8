// calvpdf fonts, run as a process on a small document.
#include "pdf/base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

std::string run(const std::string& args, int& exitCode) {
    auto result = testsupport::runCli(args);
    exitCode = result.exitCode;
    return result.output;
}

using testsupport::splitLines;

} // namespace

// Builds a two-page file in which font 5 sits on both pages and font 6 only on page 1. Font 7 is
// reachable only through the form XObject 9 on page 2. Its /FontFile2 is stream 8, which holds
// text rather than a font program. The listing is therefore a header plus one row per distinct
// font: 4 lines, not 5.
TEST(FontsCommand, ListsEachFontOnceWithHowItIsDrawn) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    b.object(
        4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /X 9 0 R >> >> >>");
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    b.object(6, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
                "/Encoding << /Differences [65 /a] >> >>");
    b.object(7, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Broken /Encoding /Identity-H "
                "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Broken "
                "/FontDescriptor << /Type /FontDescriptor /Flags 32 /FontFile2 8 0 R >> >>] >>");
    b.stream(8, "not a font program");
    b.stream(9, "BT /G 10 Tf ET",
             "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /G 7 0 R >> >>");
    std::string path = (std::filesystem::path(::testing::TempDir()) / "fonts-command.pdf").string();
    {
        // The file must be complete on disk before the command runs. finish appends the
        // cross-reference table and a trailer pointing /Root at the catalog.
        b.finish(b.xrefTable("/Root 1 0 R"));
        std::ofstream(path, std::ios::binary) << b.data();
    }
    int code = 0;
    auto out = splitLines(run("fonts " + path, code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(out.size(), 4u) << out.size();
    EXPECT_EQ(out[0].substr(0, 4), "page");
    EXPECT_NE(out[1].find("Helvetica-Bold"), std::string::npos);
    EXPECT_NE(out[1].find("WinAnsiEncoding"), std::string::npos);
    // The Helvetica-Bold row carries a "substitute: " entry because the dictionary embeds no
    // program.
    EXPECT_NE(out[1].find("substitute: "), std::string::npos);
    // The second column starts with the page where the font was first met: the Type3 font on page
    // 1, the Type0 font only on page 2 through the XObject.
    EXPECT_EQ(out[2].substr(0, 1), "1");
    EXPECT_NE(out[2].find("Type3"), std::string::npos);
    EXPECT_NE(out[2].find("glyph procedures"), std::string::npos);
    EXPECT_EQ(out[3].substr(0, 1), "2");
    EXPECT_NE(out[3].find("ABCDEF+Broken"), std::string::npos);
    EXPECT_NE(out[3].find("Type0 (CIDFontType2)"), std::string::npos);
    EXPECT_NE(out[3].find("Identity-H"), std::string::npos);
    // The descendant's FontFile2 exists but cannot be parsed, so the row reports "broken program"
    // instead of a substitute.
    EXPECT_NE(out[3].find("broken program"), std::string::npos);
    // Without a file argument the command prints a usage message and exits with 2.
    EXPECT_EQ(run("fonts", code).find("expected one FILE") != std::string::npos, true);
    EXPECT_EQ(code, 2);
}
