// Export of pages to a multi-page TIFF and to PNG files: sizes, pixels read back, file names,
// permissions, cancelling and failing writes that leave nothing half-written at the target.
#include "pdf/base/PdfTestFileBuilder.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfDocumentExport.h"
#include "pdf/model/PdfDocument.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using pdf::PdfExportRotation;

const std::string kManual = std::string(CALV_SOURCE_DIR) + "/samples/manual/CalvarixV2025-用户手册.pdf";

// Deletes whatever an earlier run left in the folder and recreates it empty, so the listings below
// see only the files this run wrote; each test passes its own name and so gets its own folder.
fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("export-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Everything in a folder, by name.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorted so comparisons with expected vectors do not depend on the order in which the
    // directory iterator yields entries.
    std::sort(names.begin(), names.end());
    return names;
}

// A document of pages with the given page dictionaries' extra entries.
std::string documentOf(const std::vector<std::string>& pageEntries) {
    // Objects 1 and 2 are the catalog and the page tree, and page i becomes object 3 + i: two
    // entries give Kids "3 0 R 4 0 R " and /Count 2, and the xref table names object 1 as root.
    pdftest::PdfTestFileBuilder b;
    std::string kids;
    for (size_t i = 0; i < pageEntries.size(); ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Count " + std::to_string(pageEntries.size()) + " /Kids [" + kids + "] >>");
    for (size_t i = 0; i < pageEntries.size(); ++i)
        b.object(int(3 + i), "<< /Type /Page /Parent 2 0 R " + pageEntries[i] + " >>");
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

// RGB of a rendered pixel composited on white, as the files store it.
std::array<uint8_t, 3> onWhite(const pdf::PdfBitmap& b, int x, int y) {
    // Steps through rows by stride rather than width × 4, since a row may be padded; alpha is the
    // top byte of the 32-bit pixel.
    uint32_t p = reinterpret_cast<const uint32_t*>(b.pixels.data() + size_t(y) * b.stride)[x];
    // Adds the uncovered share to each channel, which is compositing over white when the channels
    // are premultiplied by alpha: alpha 0 gives white 255 and every channel clamps to 255, while
    // alpha 255 leaves the colour unchanged.
    unsigned white = 255 - (p >> 24);
    return {uint8_t(std::min(255u, ((p >> 16) & 255) + white)),
            uint8_t(std::min(255u, ((p >> 8) & 255) + white)), uint8_t(std::min(255u, (p & 255) + white))};
}

// The renderer's own drawing at the resolution of 100 % must equal the file where both cover
// the page: the export draws at the same scale and only rounds its sizes down.
void expectRowsEqual(const pdf::PdfBitmap& reference, const std::vector<uint8_t>& rgb, int width, int height,
                     const std::string& what) {
    // The file may be one pixel narrower or shorter than the reference because the export rounds
    // down, so only the area both cover is compared pixel by pixel.
    ASSERT_LE(width, reference.width) << what;
    ASSERT_GE(width, reference.width - 1) << what;
    ASSERT_LE(height, reference.height) << what;
    ASSERT_GE(height, reference.height - 1) << what;
    int differing = 0, dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto px = onWhite(reference, x, y);
            const uint8_t* f = &rgb[(size_t(y) * width + x) * 3];
            if (px[0] != f[0] || px[1] != f[1] || px[2] != f[2]) ++differing;
            // Counting pixels whose green is below 128 rules out a blank page, which would match a
            // white reference trivially.
            if (f[1] < 128) ++dark;
        }
    EXPECT_EQ(differing, 0) << what;
    EXPECT_GT(dark, 100) << what << ": the page has text";
}

TEST(DocumentExport, PageGeometryFollowsZoomRotationAndFixedWidth) {
    pdf::PdfDocument doc;
    doc.loadFromMemory(
        documentOf({"/MediaBox [0 0 595 842]", "/MediaBox [0 0 595 842] /Rotate 90",
                    "/MediaBox [0 0 595 842] /UserUnit 2", "/MediaBox [0 0 612 792] /CropBox [0 0 100 50]"}));
    // Expected sizes are points × 96/72 × zoom rounded down: 595 → 793.33 → 793 and 842 → 1122.67
    // → 1122, at 500 % 3966.67 → 3966; user unit 2 doubles them; the 100×50 crop box gives 133×66;
    // fixed width 400 gives 842 × 400/595 = 566.05 → 566; /Rotate 90 plus view +90 makes 180 and
    // is portrait again.
    struct {
        const char* name;
        int page;
        double zoom;
        int fixedWidth;
        PdfExportRotation rotation;
        int width, height;
    } cases[] = {
        {"A4 at 100 %", 0, 1, 0, PdfExportRotation::None, 793, 1122},
        {"A4 at 10 %", 0, 0.1, 0, PdfExportRotation::None, 79, 112},
        {"A4 view +90", 0, 1, 0, PdfExportRotation::Plus90, 1122, 793},
        {"A4 view -90", 0, 1, 0, PdfExportRotation::Minus90, 1122, 793},
        {"A4 view 180", 0, 1, 0, PdfExportRotation::Rotate180, 793, 1122},
        {"A4 at 500 %", 0, 5, 0, PdfExportRotation::None, 3966, 5613},
        {"page /Rotate 90", 1, 1, 0, PdfExportRotation::None, 1122, 793},
        {"page /Rotate 90, view +90", 1, 1, 0, PdfExportRotation::Plus90, 793, 1122},
        {"user unit 2", 2, 1, 0, PdfExportRotation::None, 1586, 2245},
        {"crop box", 3, 1, 0, PdfExportRotation::None, 133, 66},
        {"fixed width 400", 0, 1, 400, PdfExportRotation::None, 400, 566},
        {"fixed width 400, view +90", 0, 1, 400, PdfExportRotation::Plus90, 566, 400},
    };
    for (auto& c : cases) {
        auto g = pdf::exportPageGeometry(doc, c.page, c.zoom, c.fixedWidth, c.rotation);
        EXPECT_EQ(g.width, c.width) << c.name;
        EXPECT_EQ(g.height, c.height) << c.name;
    }
    // The bitmaps come out at exactly those sizes.
    auto r = pdf::PdfDocumentExport::exportToBitmapByZoomFactor(doc, 0, PdfExportRotation::Plus90, {}, 0.1);
    EXPECT_EQ(r.bitmap.width, 112);
    EXPECT_EQ(r.bitmap.height, 79);
    r = pdf::PdfDocumentExport::exportToBitmapBySize(doc, 0, 400, {}, PdfExportRotation::None);
    EXPECT_EQ(r.bitmap.width, 400);
    EXPECT_EQ(r.bitmap.height, 566);
}

TEST(DocumentExport, TiffHoldsOnePageADirectoryWithTheRenderersPixels) {
    if (!fs::exists(kManual)) GTEST_SKIP() << "sample manual missing: " << kManual;
    pdf::PdfDocument doc;
    doc.loadFromFile(kManual);
    fs::path dir = freshFolder("tiff");
    std::string target = (dir / "pages.tiff").string();
    pdf::PdfExportOptions options;
    // Pages in a non-ascending order: directory n must hold options.pages[n], which the reference
    // rendering below relies on.
    options.pages = {0, 2, 1};
    std::vector<int> percents;
    options.progress = [&](int p) { percents.push_back(p); };
    auto result = pdf::PdfDocumentExport::exportToTIFF(doc, target, options);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.pagesWritten, 3);
    // With three pages the reports are 100 × finished / 3 rounded down, starting at 0 before any
    // page: 0, 33, 66, 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
    // Only the target is in the folder afterwards, so no temporary file is left beside it.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"pages.tiff"});

    TIFF* t = TIFFOpen(target.c_str(), "r");
    ASSERT_TRUE(t);
    int directories = 0;
    // A do/while loop because TIFFOpen already positions the handle at the first directory;
    // TIFFReadDirectory then advances until none is left.
    do {
        uint32_t w = 0, h = 0;
        uint16_t spp = 0, bps = 0, compression = 0, unit = 0;
        float xres = 0, yres = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        EXPECT_EQ(w, 793u);
        EXPECT_EQ(h, 1122u);
        EXPECT_EQ(spp, 3);
        EXPECT_EQ(bps, 8);
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_FLOAT_EQ(xres, 96);
        EXPECT_FLOAT_EQ(yres, 96);
        EXPECT_EQ(unit, RESUNIT_INCH);
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(TIFFReadScanline(t, rgb.data() + size_t(y) * w * 3, y, 0), 1);
        pdf::PdfRenderParameters params; // what "calvpdf render" draws at 96 dpi
        // The default render parameters are taken as 96 dpi, matching the resolution the file
        // stores.
        auto reference = pdf::renderPage(doc, options.pages[size_t(directories)], params);
        expectRowsEqual(reference.bitmap, rgb, int(w), int(h), "directory " + std::to_string(directories));
        ++directories;
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    EXPECT_EQ(directories, 3);
}

// Reads a PNG as 8-bit RGB rows; also its pixels per metre.
bool readPng(const std::string& path, std::vector<uint8_t>& rgb, int& w, int& h, unsigned& perMetre,
             int& colorType) {
    // Returns false when the file cannot be opened, when libpng reports an error, or when the
    // image is not RGB; w, h, perMetre and colorType are set only once the header has been read.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any read error; both structures and the file are released before
    // reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    colorType = png_get_color_type(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // perMetre stays 0 unless a pHYs chunk is present, its unit is metres, and its x and y are
    // equal.
    perMetre = png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x == y ? x : 0;
    rgb.assign(size_t(w) * h * 3, 0);
    // Rows are read without transforms, so the 3-byte stride is right only for 8-bit RGB, which
    // the return value confirms.
    for (int r = 0; r < h; ++r)
        png_read_row(png, rgb.data() + size_t(r) * w * 3, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return colorType == PNG_COLOR_TYPE_RGB;
}

TEST(DocumentExport, PngFilesAreNamedByPageIndexWithResolutionStored) {
    if (!fs::exists(kManual)) GTEST_SKIP() << "sample manual missing: " << kManual;
    pdf::PdfDocument doc;
    doc.loadFromFile(kManual);
    fs::path dir = freshFolder("png");
    pdf::PdfExportOptions options;
    options.pages = {0, 2};
    // The folder "new" does not exist yet and the export creates it; each file is the prefix plus
    // the page's 0-based index.
    auto result = pdf::PdfDocumentExport::exportToBitmaps(doc, (dir / "new").string(), "Image_", options);
    EXPECT_EQ(listing(dir / "new"), (std::vector<std::string>{"Image_0.png", "Image_2.png"}));
    EXPECT_EQ(result.files.size(), 2u);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0, type = 0;
    unsigned perMetre = 0;
    ASSERT_TRUE(readPng((dir / "new" / "Image_2.png").string(), rgb, w, h, perMetre, type));
    // 96 / 0.0254 = 3779.5, stored as 3780.
    EXPECT_EQ(perMetre, 3780u); // 96 per inch
    pdf::PdfRenderParameters params;
    expectRowsEqual(pdf::renderPage(doc, 2, params).bitmap, rgb, w, h, "Image_2.png");

    // An empty prefix, half the size, the view turned by 90 degrees.
    options.pages = {1};
    // Half of the 793×1122 page, turned: 1122 / 2 = 561 wide by 793 / 2 = 396.5 → 396 high, at 48
    // per inch, i.e. 1890 per metre; the empty prefix leaves the bare index as the name, "1.png".
    options.zoomFactor = 0.5;
    options.rotation = PdfExportRotation::Plus90;
    pdf::PdfDocumentExport::exportToBitmaps(doc, dir.string(), "", options);
    ASSERT_TRUE(readPng((dir / "1.png").string(), rgb, w, h, perMetre, type));
    EXPECT_EQ(w, 561);
    EXPECT_EQ(h, 396);
    EXPECT_EQ(perMetre, 1890u);
}

TEST(DocumentExport, DocumentsThatForbidExtractionAreRefused) {
    pdf::PdfDocument doc;
    doc.loadFromFile(std::string(CALV_FIXTURE_DIR) + "/encryption/r3-no-extract.pdf");
    fs::path dir = freshFolder("refused");
    pdf::PdfExportOptions options;
    // The TIFF path is checked for the exact message; the PNG path below only for the exception
    // type.
    try {
        pdf::PdfDocumentExport::exportToTIFF(doc, (dir / "x.tif").string(), options);
        FAIL() << "TIFF export was not refused";
    } catch (const pdf::PdfException& e) {
        EXPECT_STREQ(e.what(), pdf::kExportNotAllowedMessage);
    }
    EXPECT_THROW(pdf::PdfDocumentExport::exportToBitmaps(doc, dir.string(), "Image_", options),
                 pdf::PdfException);
    // Both refusals happen before anything is created in the folder.
    EXPECT_TRUE(listing(dir).empty());
}

TEST(DocumentExport, CancelLeavesTheTargetAsItWas) {
    pdf::PdfDocument doc;
    doc.loadFromMemory(
        documentOf({"/MediaBox [0 0 200 200]", "/MediaBox [0 0 200 200]", "/MediaBox [0 0 200 200]"}));
    fs::path dir = freshFolder("cancel");
    std::string target = (dir / "old.tif").string();
    // An existing target of 17 bytes, the length of "previous contents", which a cancelled export
    // must leave untouched.
    std::FILE* f = std::fopen(target.c_str(), "wb");
    std::fputs("previous contents", f);
    std::fclose(f);
    int polls = 0;
    pdf::PdfExportOptions options;
    options.cancelled = [&] { return ++polls > 3; }; // stops during the second page
    auto result = pdf::PdfDocumentExport::exportToTIFF(doc, target, options);
    EXPECT_TRUE(result.cancelled);
    // The old file keeps its size and no temporary file sits beside it.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"old.tif"});
    EXPECT_EQ(fs::file_size(target), 17u);

    // Reset so the PNG export gets the same three polls before it is cancelled.
    polls = 0;
    result = pdf::PdfDocumentExport::exportToBitmaps(doc, dir.string(), "p", options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(result.pagesWritten, 3);
    auto names = listing(dir);
    // The folder holds old.tif plus exactly one PNG for each page that finished.
    EXPECT_EQ(names.size(), size_t(1 + result.pagesWritten)) << "only finished pages stay";
}

TEST(DocumentExport, WriteFailuresReportAndLeaveNoPartialFile) {
    pdf::PdfDocument doc;
    doc.loadFromMemory(documentOf({"/MediaBox [0 0 595 842]", "/MediaBox [0 0 595 842]"}));
    fs::path dir = freshFolder("fail");
    pdf::PdfExportOptions options;
    // A folder that cannot be made: its parent is a file.
    std::FILE* f = std::fopen((dir / "plain").c_str(), "wb");
    std::fclose(f);
    EXPECT_THROW(pdf::PdfDocumentExport::exportToTIFF(doc, (dir / "plain" / "x.tif").string(), options),
                 pdf::PdfException);
    EXPECT_THROW(
        pdf::PdfDocumentExport::exportToBitmaps(doc, (dir / "plain" / "sub").string(), "Image_", options),
        pdf::PdfException);

    // A full disk: a file-size limit of 1 KB makes every larger write fail.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
    // makes the write return an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit drops, to 100 bytes; the hard limit stays so the saved value can be
    // restored.
    tiny.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool tiffThrew = false, pngThrew = false;
    try {
        pdf::PdfDocumentExport::exportToTIFF(doc, (dir / "full.tif").string(), options);
    } catch (const pdf::PdfException&) {
        tiffThrew = true;
    }
    try {
        pdf::PdfDocumentExport::exportToBitmaps(doc, dir.string(), "full", options);
    } catch (const pdf::PdfException&) {
        pngThrew = true;
    }
    // The limit and the handler are restored before the expectations, so a failing check cannot
    // leave later tests writing under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(tiffThrew);
    EXPECT_TRUE(pngThrew);
    // Neither full.tif nor any full*.png remains; the only entry is the file made above.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"plain"});
}

} // namespace
