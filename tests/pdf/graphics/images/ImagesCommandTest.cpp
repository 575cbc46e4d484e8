// calvpdf images, run as a process on a small document.
#include "pdf/base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Runs the CLI with the arguments, stores its exit code in exitCode and returns what it printed.
std::string run(const std::string& args, int& exitCode) {
    auto result = testsupport::runCli(args);
    exitCode = result.exitCode;
    return result.output;
}

using testsupport::splitLines;

// Page 1 draws an inline image and lists image 5 (soft mask 6) and image mask 7. Page 2 holds form
// 8, which draws image 9 and lists itself. Image 9 carries undecodable DCT data and a colour-key
// mask.
std::string imagesDocument() {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
    b.object(
        3,
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /A 5 0 R /M 7 0 R >> >> >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F 8 0 R >> >> >>");
    b.stream(5, std::string("\xFF\x00\x00\x00\xFF\x00", 6),
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/SMask 6 0 R");
    b.stream(6, std::string("\xFF\x80", 2),
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8");
    b.stream(7, std::string("\x40", 1), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true");
    // A form drawing an image and itself (the listing must not loop).
    b.stream(
        8, "/I Do",
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I 9 0 R /Self 8 0 R >> >>");
    b.stream(9, "garbage",
             "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Filter /DCTDecode /Mask [0 10]");
    // Page 1's only content is this inline image, scaled to 10 by 10; 5 and 7 are never drawn with
    // Do.
    b.stream(10, std::string("q 10 0 0 10 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\x20 EI Q"));
    b.finish(b.xrefTable("/Root 1 0 R"));
    return b.data();
}

} // namespace

TEST(ImagesCommand, ListsImagesOfPagesAndFormsAndExtractsThem) {
    fs::path dir = fs::path(::testing::TempDir()) / "images-command";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string path = (dir / "images.pdf").string();
    std::ofstream(path, std::ios::binary) << imagesDocument();

    int code = 0;
    auto out = splitLines(run("images " + path, code));
    ASSERT_EQ(code, 0);
    // A header and four rows. Soft mask 6 has no row of its own. The self-referring form still
    // yields image 9 exactly once.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].substr(0, 4), "page");
    // The columns are page, object or "inline", filter, size, colour space, bits per component and
    // mask kind.
    EXPECT_EQ(out[1], "1  inline  -  2x1  DeviceGray  8  none");
    EXPECT_EQ(out[2], "1  5  -  2x1  DeviceRGB  8  smask");
    EXPECT_EQ(out[3], "1  7  -  2x1  -  1  imagemask");
    EXPECT_EQ(out[4], "2  9  DCTDecode  4x4  DeviceGray  8  color-key");

    // Extraction writes what decodes; the broken JPEG is reported and makes the exit code 1.
    auto extracted = run("images " + path + " --extract " + (dir / "out").string(), code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(extracted.find("image-p2-9.png: the image cannot be decoded"), std::string::npos) << extracted;
    for (const char* name : {"image-p1-inline1.png", "image-p1-5.png", "image-p1-7.png"}) {
        fs::path png = dir / "out" / name;
        ASSERT_TRUE(fs::exists(png)) << name;
        std::ifstream in(png, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        // Bytes 1 to 3 of a PNG signature spell "PNG".
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "image-p2-9.png"));

    // Exit code 2 without a file argument, and 1 for a file that does not exist.
    run("images", code);
    EXPECT_EQ(code, 2);
    run("images " + (dir / "missing.pdf").string(), code);
    EXPECT_EQ(code, 1);
}
