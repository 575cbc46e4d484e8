// calvpdf export as a process: what tiffinfo sees in its TIFF, its PNG names, its refusals.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

const std::string kManual = std::string(CALV_SOURCE_DIR) + "/samples/manual/CalvarixV2025-用户手册.pdf";

fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("export-cli-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts occurrences, overlapping ones included, because each search resumes one character after
// the previous match.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ExportCommand, TiffListsEveryChosenPageOnce) {
    if (!fs::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    // Skips when no tiffinfo program is found through the shell.
    if (runProcess("command -v tiffinfo >/dev/null").exitCode != 0) GTEST_SKIP() << "tiffinfo not installed";
    fs::path dir = freshFolder("tiff");
    std::string out = (dir / "m.tif").string();
    // Page numbers on the command line are 1-based, and "2-3,2" names page 2 twice, yet two
    // directories are expected; -z 50% with --rotate -90 gives the 561×396 size at 48 per inch
    // seen below.
    auto r = runCli("export '" + kManual + "' --tiff '" + out + "' -p 2-3,2 -z 50% --rotate -90");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // On success the command prints nothing but the output path.
    EXPECT_EQ(r.output, out + "\n");
    auto info = runProcess("tiffinfo '" + out + "' 2>&1").output;
    EXPECT_EQ(count(info, "TIFF Directory at offset"), 2) << info;
    EXPECT_EQ(count(info, "Image Width: 561 Image Length: 396"), 2) << info;
    EXPECT_EQ(count(info, "Resolution: 48, 48 pixels/inch"), 2) << info;
    EXPECT_EQ(count(info, "Samples/Pixel: 3"), 2) << info;
}

TEST(ExportCommand, PngNamesAndBadInput) {
    if (!fs::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    fs::path dir = freshFolder("png");
    // Pages 1 and 3 are named page-0.png and page-2.png: the names use 0-based indices, and "-z
    // 10" without a percent sign is accepted.
    auto r = runCli("export '" + kManual + "' --png '" + dir.string() + "' --prefix page- -p 1,3 -z 10");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "page-0.png"));
    EXPECT_TRUE(fs::exists(dir / "page-2.png"));

    // Every case is rejected input and must exit with 2: zooms 5, 501 or non-numeric, page 0, a
    // reversed or huge range, an empty list item, an unsupported angle, both outputs at once, no
    // output, or a prefix with TIFF.
    struct {
        const char* args;
        int exitCode;
    } cases[] = {
        {"--png D -z 5", 2},
        {"--png D -z 501", 2},
        {"--png D -z abc", 2},
        {"--png D -p 0", 2},
        {"--png D -p 5-3", 2},
        {"--png D -p 1-2000000000", 2},
        {"--png D -p 1,,3", 2},
        {"--png D --rotate 45", 2},
        {"--png D --tiff D/x.tif", 2},
        {"-z 100", 2},
        {"--tiff D/x.tif --prefix a", 2},
    };
    fs::path bad = freshFolder("bad");
    for (auto& c : cases) {
        std::string args = c.args;
        // Every D becomes the quoted scratch folder path.
        for (size_t at; (at = args.find('D')) != std::string::npos;)
            args.replace(at, 1, "'" + bad.string() + "'");
        auto rr = runCli("export '" + kManual + "' " + args);
        EXPECT_EQ(rr.exitCode, c.exitCode) << c.args << ": " << rr.output;
    }
    // None of the rejected runs wrote anything into the folder.
    EXPECT_TRUE(fs::is_empty(bad));

    auto refused = runCli("export '" + std::string(CALV_FIXTURE_DIR) +
                          "/encryption/r3-no-extract.pdf' --tiff '" + bad.string() + "/x.tif'");
    // A refused document exits with 1 and prints only the message.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "The document does not allow its content to be extracted.\n");
    // A full disk: the shell's file-size limit makes the write fail; nothing is left behind.
    auto full = runProcess("ulimit -f 1; " + std::string(CALV_CLI_PATH) + " export '" + kManual +
                           "' --tiff '" + bad.string() + "/full.tif' -p 1-3 2>&1");
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_TRUE(fs::is_empty(bad));
}

} // namespace
