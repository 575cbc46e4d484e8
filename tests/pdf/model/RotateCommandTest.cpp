// calvpdf rotate: pages turned by their own rotation and saved, read back by pdfinfo (or calvpdf
// info when it is missing) and checked by qpdf.
#include "tests/pdf/base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

namespace {

// command -v exits 0 only when the shell finds the tool.
bool haveTool(const char* name) {
    return runProcess(std::string("command -v ") + name + " >/dev/null 2>&1").exitCode == 0;
}

// mkdtemp replaces the XXXXXX in the buffer in place, which is why it is given pattern.data(). The
// destructor removes the directory and everything in it.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "rotate-cli-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path); }
};

// Five pages, 300 x 400 unless said: 2 is 400 x 300, 3 has /Rotate 270 of its own, 5 inherits
// /Rotate 90 from its own page-tree node.
std::string writeFixture(const fs::path& dir) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 300 400] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >>");
    b.object(5, "<< /Type /Page /Parent 2 0 R /Rotate 270 >>");
    b.object(6, "<< /Type /Page /Parent 2 0 R >>");
    // Node 7 is an inner node holding page 8, so the reading order is objects 3, 4, 5, 6, 8.
    b.object(7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 1 /Rotate 90 >>");
    b.object(8, "<< /Type /Page /Parent 7 0 R >>");
    b.xrefTable("/Root 1 0 R");
    const fs::path path = dir / "in.pdf";
    std::ofstream(path, std::ios::binary) << b.data();
    return path.string();
}

// The rotation of each page as a reader sees it.
std::vector<int> rotations(const std::string& path) {
    std::vector<int> out;
    // pdfinfo with -f 1 -l 99 prints a "Page N rot: R" line per page. Without it, calvpdf info
    // --pages prints "rotate R". Either way the captured numbers keep page order.
    const bool poppler = haveTool("pdfinfo");
    const auto r = poppler ? runProcess("pdfinfo -f 1 -l 99 '" + path + "' 2>&1")
                           : runCli("info '" + path + "' --pages");
    const std::regex line(poppler ? R"(Page +\d+ rot: +(\d+))" : R"(rotate (\d+))");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

} // namespace

TEST(RotateCommand, TurnsTheChosenPagesAndSavesACleanFile) {
    Scratch scratch;
    const std::string in = writeFixture(scratch.path);
    const std::string out = (scratch.path / "out.pdf").string();
    ASSERT_EQ(rotations(in), (std::vector<int>{0, 0, 270, 0, 90}));
    // Worked cases: pages 1, 3 and 5 turning by 90 give 90, 270 + 90 = 360 (so 0) and 180.
    // --landscape picks page 2 (400 wide) and pages 3 and 5, whose 270 and 90 show them landscape;
    // adding 180 gives 180, 90 and 270. --odd --portrait leaves only page 1, since pages 3 and 5
    // are shown landscape.
    struct Case {
        const char* name;
        std::string options;
        const char* said;
        std::vector<int> expected;
    } cases[] = {
        {"clockwise, a page named twice turns once",
         "--angle 90 -p 1,3,5-5,1",
         "turned 3 pages",
         {90, 0, 0, 0, 180}},
        {"counter-clockwise, even pages", "--angle -90 --even", "turned 2 pages", {0, 270, 270, 270, 90}},
        {"270 is counter-clockwise too", "--angle 270 -p 4", "turned 1 page", {0, 0, 270, 270, 90}},
        {"half turn of the pages shown landscape",
         "--angle 180 --landscape",
         "turned 3 pages",
         {0, 180, 90, 0, 270}},
        {"odd portrait pages", "--angle 90 --odd --portrait", "turned 1 page", {90, 0, 270, 0, 90}},
    };
    for (const Case& c : cases) {
        // Every case rotates the untouched input and overwrites the same output, so the cases do
        // not build on each other.
        const auto r = runCli("rotate '" + in + "' '" + out + "' " + c.options);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.output;
        EXPECT_EQ(r.output, std::string(c.said) + "\n") << c.name;
        EXPECT_EQ(rotations(out), c.expected) << c.name;
        // qpdf is optional; without it the output file is not checked.
        if (haveTool("qpdf")) {
            const auto check = runProcess("qpdf --check '" + out + "' 2>&1");
            EXPECT_EQ(check.exitCode, 0) << c.name << ": " << check.output;
        }
    }
}

TEST(RotateCommand, BadUsageExitsWithTwoAndLeavesNoFile) {
    Scratch scratch;
    const std::string in = writeFixture(scratch.path);
    const std::string out = (scratch.path / "bad.pdf").string();
    // The options cover no angle, an angle that is not a multiple of 90, page 6 of five, a
    // reversed range, a page that is not a number, and --odd together with --even.
    for (const char* options : {"", "--angle 45", "--angle 90 -p 6", "--angle 90 -p 3-1", "--angle 90 -p 2,x",
                                "--angle 90 --odd --even"}) {
        EXPECT_EQ(runCli("rotate '" + in + "' '" + out + "' " + options).exitCode, 2) << options;
        EXPECT_FALSE(fs::exists(out)) << options;
    }
    // A missing output path is a usage error too.
    EXPECT_EQ(runCli("rotate '" + in + "' --angle 90").exitCode, 2);
    const auto missing = runCli("rotate /nonexistent/in.pdf '" + out + "' --angle 90");
    // An input that cannot be read exits with 1, unlike usage errors, and still writes no output.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(out));
}
