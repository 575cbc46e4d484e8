// calvpdf render: which pages are drawn into which files, at what size, with what on them, and
// its answers to bad usage and unreadable documents.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testsupport::runCli;
using testsupport::runProcess;
namespace fs = std::filesystem;

namespace {

// Three pages: 2 x 1 inch filled red, 1 x 1 inch empty, 1 x 2 inches with a blue lower half.
std::string threePagePdf() {
    // Page 1 is filled red over all of its 144 x 72 units. On page 3, blue covers user y 0..72,
    // the lower half of the 144-unit height.
    const std::string red = "1 0 0 rg 0 0 144 72 re f", blue = "0 0 1 rg 0 0 72 72 re f";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 144] /Contents 7 0 R >>",
        "<< /Length " + std::to_string(red.size()) + " >>\nstream\n" + red + "\nendstream",
        "<< /Length " + std::to_string(blue.size()) + " >>\nstream\n" + blue + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The counts are fixed: 7 objects plus the free object 0 give "0 8" here and /Size 8 in the
    // trailer.
    pdf += "xref\n0 8\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // Each entry is 20 characters plus the terminator, which fits in 24 bytes.
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

struct Png {
    int width = 0, height = 0;
    // Three bytes per pixel with no row padding, because finish_read is given a row stride of 0.
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        // at combines the three bytes into 0xRRGGBB, the form the expected colours use.
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

bool readPng(const fs::path& path, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after begin_read, so libpng converts whatever the file holds to 8-bit RGB.
    // PNG_IMAGE_SIZE then sizes the buffer for that format, as width × height × 3.
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // The null background is used only when dropping alpha, and the zero stride means tightly
    // packed rows.
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

struct RenderCommand : ::testing::Test {
    // One folder per test: ctest runs the tests of this fixture in parallel processes.
    fs::path dir =
        fs::path(::testing::TempDir()) /
        ("calv-render-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::path pdf = dir / "three.pdf";
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each test starts from an empty folder that holds only three.pdf.
        std::ofstream(pdf, std::ios::binary) << threePagePdf();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Only .png names are listed, sorted so the comparison does not depend on directory order.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenderCommand, ChosenPagesBecomePngFilesOfTheirSize) {
    // %d becomes the page number counted from 1, so pages 1 and 3 give p1.png and p3.png. At 72
    // dpi each unit is one pixel.
    auto r = runCli("render '" + pdf.string() + "' -p 1,3 -r 72 -o '" + (dir / "p%d.png").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(written(), (std::vector<std::string>{"p1.png", "p3.png"}));
    Png first, third;
    ASSERT_TRUE(readPng(dir / "p1.png", first));
    ASSERT_TRUE(readPng(dir / "p3.png", third));
    EXPECT_EQ(first.width, 144);
    EXPECT_EQ(first.height, 72);
    EXPECT_EQ(first.at(72, 36), 0xFF0000u);
    EXPECT_EQ(third.width, 72);
    EXPECT_EQ(third.height, 144);
    // Row 36 from the top is user y 108, outside the blue area. Row 108 is user y 36, inside it.
    EXPECT_EQ(third.at(36, 36), 0xFFFFFFu);  // upper half: nothing drawn
    EXPECT_EQ(third.at(36, 108), 0x0000FFu); // lower half: blue
}

TEST_F(RenderCommand, EveryPageByDefaultAndTheResolutionScales) {
    // At 144 dpi each unit is two pixels, so the empty 72 x 72 second page becomes 144 x 144.
    auto r = runCli("render '" + pdf.string() + "' -r 144 -o '" + (dir / "page-%d.png").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(written(), (std::vector<std::string>{"page-1.png", "page-2.png", "page-3.png"}));
    Png second;
    ASSERT_TRUE(readPng(dir / "page-2.png", second));
    EXPECT_EQ(second.width, 144);
    EXPECT_EQ(second.height, 144);
}

TEST_F(RenderCommand, NoOutputWritesNothing) {
    // The run is made from inside the folder with a relative name and stderr merged in, so any
    // message or any file written would show up.
    auto r = runProcess("cd '" + dir.string() + "' && " CALV_CLI_PATH " render three.pdf --no-output 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(written().empty());
}

TEST_F(RenderCommand, FailedDrawingCommandsAreCounted) {
    // jbig2-intermediate.pdf: one image the JBIG2 decoder cannot give; the page is still written.
    auto r = runCli("render '" CALV_FIXTURE_DIR "/render/jbig2-intermediate.pdf' -r 72 -o '" +
                    (dir / "j%d.png").string() + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The warning text must match exactly, and the page is still written with exit code 0.
    EXPECT_EQ(r.output, "warning: page 1: 1 drawing command failed and was left out\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"j1.png"}));
}

TEST_F(RenderCommand, BadUsageAndBadDocuments) {
    const std::string file = "'" + pdf.string() + "'", out = " -o '" + (dir / "x%d.png").string() + "'";
    struct Case {
        std::string args;
        int exitCode;
    } cases[] = {
        {"render", 2},
        {"render " + file + " -r abc" + out, 2},
        {"render " + file + " -r 0" + out, 2},
        {"render " + file + " -o '" + (dir / "out.png").string() + "'", 2}, // no %d
        {"render " + file + " -p 0" + out, 2},
        {"render " + file + " -p 3-1" + out, 2},
        {"render '" + (dir / "missing.pdf").string() + "'" + out, 1},
    };
    // Bad usage (no file, a resolution of abc or 0, an output name without %d, page 0, the range
    // 3-1) must exit with 2, and a missing file with 1. Every case must print something.
    for (const auto& c : cases) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << ": " << r.output;
        EXPECT_FALSE(r.output.empty()) << c.args;
    }
    // No case may leave a PNG behind.
    EXPECT_TRUE(written().empty());
}

} // namespace
