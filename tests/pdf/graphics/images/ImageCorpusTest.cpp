// The images of the corpus decoded as a reference extractor (pdfimages) decodes them.
#include "ImageTestSupport.h"
#include "support/Corpus.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/graphics/images/PdfDocumentImage.h"
#include "pdf/model/PdfDocument.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace pdf;
using namespace pdf::test;
namespace fs = std::filesystem;

namespace {

// One reference image as read back from a pdfimages output file: one byte per channel sample, rows
// in order with no padding.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels; // gray or RGB bytes, 0 = black
};

// Reads the header by stream extraction, skips the single whitespace byte after it with get(), and
// takes the raster from there. P4 bits are unpacked most significant first from rows padded to
// whole bytes, so a width of 10 takes 2 bytes a row. A set bit becomes 0, and a clear or missing
// bit becomes 255. Other formats keep their raw bytes as they are.
Pnm readPnm(const std::string& path) {
    Pnm p;
    std::string data = readFile(path);
    std::istringstream in(data);
    std::string magic;
    in >> magic >> p.width >> p.height;
    int maxValue = 1;
    if (magic != "P4") in >> maxValue;
    in.get();
    size_t at = size_t(in.tellg());
    if (magic == "P4") {
        p.channels = 1;
        size_t rowBytes = (size_t(p.width) + 7) / 8;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                size_t i = at + y * rowBytes + x / 8;
                bool black = i < data.size() && (uint8_t(data[i]) >> (7 - x % 8) & 1);
                p.pixels.push_back(black ? 0 : 255);
            }
    } else {
        p.channels = magic == "P6" ? 3 : 1;
        p.pixels.assign(data.begin() + std::min(at, data.size()), data.end());
    }
    return p;
}

TEST(ImageCorpus, DecodedSamplesMatchReferenceExtractor) {
    fs::path corpus(CALV_CORPUS_DIR);
    if (!fs::exists(corpus)) CALV_CORPUS_UNAVAILABLE() << "corpus not found at " << corpus;
    if (std::system("pdfimages -v > /dev/null 2>&1") != 0)
        CALV_CORPUS_UNAVAILABLE() << "pdfimages (poppler-utils) is not installed";
    // Known differences, with their reason.
    const std::map<std::string, std::string> skipped = {
        {"img-jpx-pike.pdf", "the reference cannot read its JP2 header (first box is no signature box)"},
        {"img-jpx-smaskindata.pdf",
         "the reference gives other colours for these 2x1 images than its own and mutool's "
         "renderings, which ours match"},
    };
    // The process id in the name keeps parallel runs from sharing one directory.
    fs::path tmp = fs::temp_directory_path() / ("calv-images-" + std::to_string(::getpid()));
    int compared = 0;
    for (auto& entry : fs::directory_iterator(corpus)) {
        std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test, so only img-*.pdf files are compared.
        if (name.rfind("img-", 0) != 0 || entry.path().extension() != ".pdf") continue;
        SCOPED_TRACE(name);
        if (skipped.count(name)) continue;
        // Emptied for each document, so files written for the previous one cannot be read as this
        // one's.
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        std::string list =
            testsupport::runProcess("pdfimages -list '" + entry.path().string() + "' 2>/dev/null").output;
        testsupport::runProcess("pdfimages '" + entry.path().string() + "' '" + (tmp / "x").string() +
                                "' 2>/dev/null");
        PdfDocument document;
        document.loadFromFile(entry.path().string());
        std::istringstream lines(list);
        std::string line;
        // Counts every listing row that parses, masks included, so it follows the numbering of the
        // files pdfimages wrote. The header and dashed lines fail the parse and are not counted.
        int index = -1;
        while (std::getline(lines, line)) {
            std::istringstream row(line);
            int page, num;
            std::string type, color, enc, interp;
            int width, height, comps, bpc, object;
            if (!(row >> page >> num >> type >> width >> height >> color >> comps >> bpc >> enc >> interp >>
                  object))
                continue;
            ++index;
            if (type != "image") continue;
            auto object_ = document.repository().getObject(object);
            ASSERT_TRUE(object_ && object_->asStream()) << "object " << object;
            // Decoded at the image's own width and height, so each sample lines up with the
            // unscaled reference.
            auto image = PdfDocumentImage::fromStream(Ref<PdfStream>(object_->asStream()), nullptr);
            PdfImageParameters p;
            p.isNull = false;
            p.width = image->width();
            p.height = image->height();
            auto source = image->decodeScanlines(p);
            ASSERT_TRUE(source);
            // This check comes after decoding, so CMYK images must still decode.
            if (color == "cmyk") continue; // CMYK to RGB is a matter of taste between readers
            char file[32];
            // 1-bit gray is read as pbm, other gray as pgm and the rest as ppm; row 7 of an 8-bit
            // gray image gives x-007.pgm.
            std::snprintf(file, sizeof file, "x-%03d.%s", index,
                          color == "gray" && bpc == 1 ? "pbm"
                          : color == "gray"           ? "pgm"
                                                      : "ppm");
            Pnm ref = readPnm((tmp / file).string());
            ASSERT_EQ(ref.width, source->width()) << file;
            ASSERT_EQ(ref.height, source->height()) << file;
            const int nc = source->componentCount();
            // The reference files carry no alpha, so an alpha component is left out of the
            // comparison.
            const int cc = nc - (source->hasAlpha() ? 1 : 0);
            ASSERT_EQ(cc, ref.channels) << file;
            std::vector<uint8_t> rowBuf(size_t(source->width()) * nc);
            uint64_t sum = 0, count = 0;
            int worst = 0;
            for (int y = 0; y < ref.height; ++y) {
                source->readRow(rowBuf.data());
                for (int x = 0; x < ref.width; ++x)
                    for (int c = 0; c < cc; ++c) {
                        size_t r = (size_t(y) * ref.width + x) * cc + c;
                        // A sample missing from a short reference counts as the largest
                        // difference, 255.
                        int d = r < ref.pixels.size()
                                    ? std::abs(int(rowBuf[size_t(x) * nc + c]) - int(ref.pixels[r]))
                                    : 255;
                        sum += d;
                        ++count;
                        worst = std::max(worst, d);
                    }
            }
            // max with 1 keeps an image with no samples from dividing by zero.
            double mean = double(sum) / double(std::max<uint64_t>(count, 1));
            // 1-bit images must match exactly; deeper ones may differ by 1.5 on average and by 40
            // at most.
            EXPECT_LE(mean, bpc == 1 ? 0.0 : 1.5) << file << " object " << object;
            EXPECT_LE(worst, bpc == 1 ? 0 : 40) << file << " object " << object;
            ++compared;
        }
    }
    fs::remove_all(tmp);
    // Five images must be compared in all, after the skipped files and CMYK images; adding or
    // removing a corpus file changes this count.
    EXPECT_EQ(compared, 5);
}

} // namespace
