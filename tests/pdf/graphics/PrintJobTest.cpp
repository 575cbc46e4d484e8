// Printing: placement of a page on its sheet, and the print job written as a PDF file in vector
// and in image mode, read back with our own engine (sheet sizes, where the page landed, images)
// and with pdftotext (the vector job's text).
#include "pdf/base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/graphics/PdfPrintJob.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

// The test that needs this sample skips itself when the file is absent.
const std::string kManual = std::string(CALV_SOURCE_DIR) + "/samples/manual/CalvarixV2025-用户手册.pdf";

// Pages of 200 x 100 units filled black.
std::string widePages(int count) {
    // Object numbers: catalog 1, page tree 2, one content stream 3 shared by every page, and pages
    // from 4 up.
    pdftest::PdfTestFileBuilder b;
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(4 + i) + " 0 R ";
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    b.stream(3, "0 0 200 100 re f");
    for (int i = 0; i < count; ++i)
        b.object(4 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 3 0 R >>");
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

struct Box {
    double x0, y0, x1, y1;
};

// Where the dark pixels of a page drawn at 72 dpi are: points from the sheet's top-left corner.
Box darkBox(pdf::PdfDocument& doc, int index) {
    // At 72 dpi one pixel is one point, so the box is in points from the sheet's top-left corner,
    // like PdfPrintSheet's x and y.
    pdf::PdfRenderParameters params;
    params.dpi = 72;
    auto r = pdf::renderPage(doc, index, params);
    // The box starts inverted, so the first dark pixel sets all four sides. If no pixel is dark
    // the box stays inverted.
    Box box{1e9, 1e9, -1, -1};
    for (int y = 0; y < r.bitmap.height; ++y)
        for (int x = 0; x < r.bitmap.width; ++x) {
            uint32_t p =
                reinterpret_cast<const uint32_t*>(r.bitmap.pixels.data() + size_t(y) * r.bitmap.stride)[x];
            // A pixel counts only when its low byte is under 128 and its top byte is over 128.
            if ((p & 0xFF) < 128 && (p >> 24) > 128) {
                box.x0 = std::min(box.x0, double(x)), box.y0 = std::min(box.y0, double(y));
                // Adding 1 makes the right and bottom edges exclusive: dark pixels in columns
                // 0..199 give x1 = 200.
                box.x1 = std::max(box.x1, double(x + 1)), box.y1 = std::max(box.y1, double(y + 1));
            }
        }
    return box;
}

TEST(PrintJob, PagesArePlacedOnTheirSheets) {
    pdf::PdfDocument source;
    source.loadFromMemory(widePages(1));
    // A4 is 595.28 x 841.89 points. In the first case the page is 200 x 100 on a turned sheet. The
    // scale is min(841.89 / 200, 595.28 / 100) = 4.209, so the page height is 420.94, and centring
    // gives y = (595.28 − 420.94) / 2 = 87.17 and a bottom edge of 508.11.
    struct {
        const char* name;
        pdf::PdfPrintScaleMode mode;
        int percent;
        bool center;
        pdf::PdfPrintOrientation orientation;
        int viewRotation;
        double margin;
        // expected: sheet size and the page's box on it, in points
        double sheetW, sheetH;
        Box box;
    } cases[] = {
        {"fit, auto turns the sheet for a wide page",
         pdf::PdfPrintScaleMode::Fit,
         100,
         true,
         pdf::PdfPrintOrientation::Auto,
         0,
         0,
         841.89,
         595.28,
         {0, 87.17, 841.89, 508.11}},
        {"fit, after a view rotation the page is tall",
         pdf::PdfPrintScaleMode::Fit,
         100,
         true,
         pdf::PdfPrintOrientation::Auto,
         270,
         0,
         595.28,
         841.89,
         {87.17, 0, 508.11, 841.89}},
        {"fit on a portrait sheet: the width rules",
         pdf::PdfPrintScaleMode::Fit,
         100,
         false,
         pdf::PdfPrintOrientation::Portrait,
         0,
         0,
         595.28,
         841.89,
         {0, 272.13, 595.28, 569.76}},
        {"100 %, centred",
         pdf::PdfPrintScaleMode::Adjust,
         100,
         true,
         pdf::PdfPrintOrientation::Portrait,
         0,
         0,
         595.28,
         841.89,
         {197.64, 370.94, 397.64, 470.94}},
        {"50 % at the printable area's corner",
         pdf::PdfPrintScaleMode::Adjust,
         50,
         false,
         pdf::PdfPrintOrientation::Portrait,
         0,
         36,
         595.28,
         841.89,
         {36, 36, 136, 86}},
    };
    // Portrait fit: scale 595.28 / 200 gives a height of 297.64, placed at y = (841.89 − 297.64) /
    // 2 = 272.13. At 100 % centred: x = (595.28 − 200) / 2 = 197.64 and y = (841.89 − 100) / 2 =
    // 370.94. At 50 %: a 100 x 50 page at the 36-point margin.
    for (auto& c : cases) {
        pdf::PdfPrintSettings settings;
        settings.scaleMode = c.mode;
        settings.scalePercent = c.percent;
        settings.centerHorizontally = settings.centerVertically = c.center;
        settings.orientation = c.orientation;
        settings.viewRotation = c.viewRotation;
        settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = c.margin;
        // printSheetFor computes the placement without writing anything. The written job below
        // must then put the page at that same place.
        auto sheet = pdf::printSheetFor(source, 0, settings);
        EXPECT_NEAR(sheet.width, c.sheetW, 0.01) << c.name;
        EXPECT_NEAR(sheet.height, c.sheetH, 0.01) << c.name;
        EXPECT_NEAR(sheet.x, c.box.x0, 0.01) << c.name;
        EXPECT_NEAR(sheet.y, c.box.y0, 0.01) << c.name;
        EXPECT_NEAR(sheet.x + sheet.pageWidth, c.box.x1, 0.01) << c.name;
        EXPECT_NEAR(sheet.y + sheet.pageHeight, c.box.y1, 0.01) << c.name;

        // The job drawn by our engine: the sheet's size and the black page where it was placed.
        for (bool asImage : {false, true}) {
            settings.asImage = asImage;
            settings.dpi = 150;
            // Every iteration writes to the same path, so each job overwrites the one before.
            std::string job = (fs::path(::testing::TempDir()) / "placement.pdf").string();
            pdf::PdfPrintJob::writePdf(source, job, settings);
            pdf::PdfDocument printed;
            printed.loadFromFile(job);
            ASSERT_EQ(printed.pageCount(), 1) << c.name;
            auto media = printed.page(0)->mediaBox().normalized();
            EXPECT_NEAR(media.width(), c.sheetW, 0.5) << c.name;
            EXPECT_NEAR(media.height(), c.sheetH, 0.5) << c.name;
            Box dark = darkBox(printed, 0);
            std::string what = std::string(c.name) + (asImage ? " (image)" : " (vector)");
            EXPECT_NEAR(dark.x0, c.box.x0, 1.5) << what;
            EXPECT_NEAR(dark.y0, c.box.y0, 1.5) << what;
            EXPECT_NEAR(dark.x1, c.box.x1, 1.5) << what;
            EXPECT_NEAR(dark.y1, c.box.y1, 1.5) << what;
        }
    }
}

// The characters of a text without blanks, sorted: pdftotext may order the lines of the printed
// sheet differently, but every character must come back.
std::string squeezed(const std::string& text) {
    // Blanks are dropped and the characters sorted, so differences in line breaks and line order
    // do not count.
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PrintJob, VectorJobKeepsTheTextImageJobHasOneImagePerPage) {
    if (!fs::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    fs::path dir = fs::path(::testing::TempDir()) / "print-cli";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string vector = (dir / "vector.pdf").string(), image = (dir / "image.pdf").string();
    // The selection 2-3,2 names page 2 twice, yet the expected report is 2 sheets.
    auto r = runCli("print '" + kManual + "' -o '" + vector + "' -p 2-3,2");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, vector + ": 2 sheets\n");
    r = runCli("print '" + kManual + "' -o '" + image + "' -p 2-3 --image --dpi 100");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // This comparison runs only when pdftotext is found. Sheets of the job are numbered from 1, so
    // manual page p is job page p − 1.
    if (runProcess("command -v pdftotext >/dev/null").exitCode == 0) {
        for (int page : {2, 3}) {
            std::string p = std::to_string(page), q = std::to_string(page - 1);
            auto original =
                runProcess("pdftotext -f " + p + " -l " + p + " '" + kManual + "' - 2>/dev/null").output;
            auto printed =
                runProcess("pdftotext -f " + q + " -l " + q + " '" + vector + "' - 2>/dev/null").output;
            EXPECT_FALSE(squeezed(original).empty());
            EXPECT_EQ(squeezed(printed), squeezed(original)) << "page " << page;
        }
    }
    // A4 pages on A4 sheets: scale 1, so at 100 dpi each page is one 827 x 1169 image.
    auto images = runCli("images '" + image + "'").output;
    // The listing must contain a line that begins with "1" followed by two spaces.
    EXPECT_NE(images.find("\n1  "), std::string::npos) << images;
    size_t count = 0;
    // Each search resumes one character past the last hit, so every occurrence of the size is
    // counted once.
    for (size_t at = images.find("827x1169"); at != std::string::npos; at = images.find("827x1169", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << images;
    // The job of page images is expected to be larger than the vector job of the same pages.
    EXPECT_GT(fs::file_size(image), fs::file_size(vector));

    // Refusals and bad input leave nothing behind.
    struct {
        std::string args;
        int exitCode;
    } cases[] = {
        {"'" + std::string(CALV_FIXTURE_DIR) + "/encryption/r3-no-extract.pdf' -o '" +
             (dir / "x.pdf").string() + "'",
         1},
        {"'" + kManual + "' -o '" + (dir / "x.pdf").string() + "' -p 0", 2},
        {"'" + kManual + "' -o '" + (dir / "x.pdf").string() + "' --scale 5", 2},
        {"'" + kManual + "' -o '" + (dir / "x.pdf").string() + "' --paper B7", 2},
        {"'" + kManual + "' -o '" + (dir / "missing" / "x.pdf").string() + "'", 1},
    };
    // Exit code 2 means bad usage (page 0, scale 5, paper B7). Exit code 1 means the document
    // refused printing or the output folder is missing.
    for (auto& c : cases)
        EXPECT_EQ(runCli("print " + c.args).exitCode, c.exitCode) << c.args;
    // A full disk: the shell's file-size limit (512-byte blocks) makes the write fail.
    auto full = runProcess("ulimit -f 20; " + std::string(CALV_CLI_PATH) + " print '" + kManual + "' -o '" +
                           (dir / "x.pdf").string() + "' 2>&1");
    EXPECT_EQ(full.exitCode, 1) << full.output;
    // A write that fails must not leave a partial x.pdf.
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
    size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir))
        ++files;
    // Only vector.pdf and image.pdf may remain in the folder.
    EXPECT_EQ(files, 2u);
}

TEST(PrintJob, DocumentsThatForbidPrintingAreRefused) {
    pdf::PdfDocument doc;
    doc.loadFromFile(std::string(CALV_FIXTURE_DIR) + "/encryption/r3-no-extract.pdf");
    try {
        // Default settings are enough: writePdf must throw before printing, with exactly
        // kPrintNotAllowedMessage, and returning normally fails the test.
        pdf::PdfPrintJob::writePdf(doc, (fs::path(::testing::TempDir()) / "refused.pdf").string(), {});
        FAIL() << "printing was not refused";
    } catch (const pdf::PdfException& e) {
        EXPECT_STREQ(e.what(), pdf::kPrintNotAllowedMessage);
    }
}

} // namespace
