// First pages of the corpus drawn by us and by pdftoppm at a low resolution, compared pixel by
// pixel. Anti-aliasing and font hinting make edges differ a little; a page passes when few pixels
// differ much. Pages with known differences are listed with the reason.
#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace pdf;
namespace fs = std::filesystem;

namespace {

constexpr double kDpi = 36;
constexpr int kChannelTolerance = 64;  // a pixel differs when a channel is off by more than this
constexpr double kMaxDifferent = 0.01; // a page passes when at most this share of pixels differ

// Pages where we knowingly differ from pdftoppm, and why.
const std::map<std::string, std::string> kKnownDifferences = {
    {"enc-aes128-r4-user-foo.pdf", "pdftoppm refuses the password that opens the file"},
    {"enc-aes256-r5-user-foo.pdf", "pdftoppm refuses the password that opens the file"},
    {"img-jpx-smaskindata.pdf",
     "the image layer paints a JPEG 2000 image that pdftoppm and mutool leave blank"},
    {"shading1-function.pdf",
     "a calculator function takes mod of floored reals: pdftoppm stops on the type and paints "
     "black, we draw the checkerboard (as mutool does)"},
    {"img-jpx-cmyk.pdf", "the JPEG 2000 CMYK colours convert lighter in the image layer"},
    {"shading1-function.pdf", "pdftoppm stops on a type error in the checkerboard's calculator function and "
                              "paints it black; mutool and we draw the checkerboard"},
    {"transp-knockout-groups.pdf",
     "knockout groups are composited as ordinary groups (as pdftoppm does); the "
     "thin hatching lines of the background fall on other pixels"},
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readPpm(const std::string& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return false;
    img.rgb.resize(size_t(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return bool(in);
}

std::string passwordOf(const fs::path& corpus, const std::string& name) {
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        if (cols.size() > 4 && cols[0] == name) return cols[4];
    }
    return {};
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(CorpusRendering, FirstPagesMatchAnEstablishedRenderer) {
    fs::path corpus = CALV_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
    fs::path tmp = fs::temp_directory_path() / ("calv-corpus-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int compared = 0;
    for (const auto& file : files) {
        std::string name = file.filename().string();
        std::string password = passwordOf(corpus, name);
        fs::path ref = tmp / "ref";
        std::string cmd = "pdftoppm -r " + std::to_string(int(kDpi)) + " -f 1 -l 1 -singlefile -cropbox " +
                          (password.empty() ? "" : "-upw " + quote(password) + " ") + quote(file.string()) +
                          " " + quote(ref.string()) + " >/dev/null 2>&1";
        fs::remove(ref.string() + ".ppm");
        bool haveRef = std::system(cmd.c_str()) == 0;
        Image reference;
        if (!haveRef || !readPpm(ref.string() + ".ppm", reference)) continue; // the reference cannot draw it

        PdfDocument doc;
        try {
            doc.loadFromFile(file.string(), [&](int attempt, std::string& pw) {
                if (attempt > 1 || password.empty()) return false;
                pw = password;
                return true;
            });
        } catch (const std::exception& e) {
            if (!kKnownDifferences.count(name)) ADD_FAILURE() << name << ": cannot open: " << e.what();
            continue;
        }
        PdfRenderParameters params;
        params.dpi = kDpi;
        PdfRenderResult ours = renderPage(doc, 0, params);
        int w = std::min(ours.bitmap.width, reference.width),
            h = std::min(ours.bitmap.height, reference.height);
        if (std::abs(ours.bitmap.width - reference.width) > 1 ||
            std::abs(ours.bitmap.height - reference.height) > 1) {
            if (!kKnownDifferences.count(name))
                ADD_FAILURE() << name << ": size " << ours.bitmap.width << "x" << ours.bitmap.height
                              << ", reference " << reference.width << "x" << reference.height;
            continue;
        }
        // A pixel differs when no reference pixel in its 3 x 3 neighbourhood is within the tolerance
        // (anti-aliasing and hinting move edges by a pixel).
        auto ourPixel = [&](int x, int y, int ch[3]) {
            uint32_t p;
            std::memcpy(&p, ours.bitmap.pixels.data() + size_t(y) * ours.bitmap.stride + size_t(x) * 4, 4);
            unsigned white = 255 - (p >> 24);
            ch[0] = int(std::min(255u, ((p >> 16) & 255) + white));
            ch[1] = int(std::min(255u, ((p >> 8) & 255) + white));
            ch[2] = int(std::min(255u, (p & 255) + white));
        };
        size_t different = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int ch[3];
                ourPixel(x, y, ch);
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy) {
                    for (int dx = -1; dx <= 1 && !matched; ++dx) {
                        int rx = x + dx, ry = y + dy;
                        if (rx < 0 || ry < 0 || rx >= reference.width || ry >= reference.height) continue;
                        const uint8_t* r = &reference.rgb[(size_t(ry) * reference.width + rx) * 3];
                        matched = std::abs(ch[0] - r[0]) <= kChannelTolerance &&
                                  std::abs(ch[1] - r[1]) <= kChannelTolerance &&
                                  std::abs(ch[2] - r[2]) <= kChannelTolerance;
                    }
                }
                if (!matched) ++different;
            }
        }
        double share = double(different) / (double(w) * h);
        ++compared;
        if (std::getenv("CALV_CORPUS_VERBOSE"))
            std::printf("%-50s %6.2f%% different\n", name.c_str(), share * 100);
        if (share > kMaxDifferent && !kKnownDifferences.count(name))
            ADD_FAILURE() << name << ": " << share * 100 << "% of the pixels differ from pdftoppm's";
    }
    fs::remove_all(tmp);
    EXPECT_GT(compared, 0);
}

} // namespace
