// The engine's layering: no Qt anywhere under pdf/, each third-party library included only by the
// thin layer that wraps it, and each folder including only the layers below it. The build checks
// the same direction at link time (pdf/CMakeLists.txt, layercheck_<layer>).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
    const char* label;
    std::regex include;                      // matched against each #include line
    std::vector<std::string> allowedFolders; // relative to the source root; empty = nowhere under pdf/
};

std::vector<std::string> violations(const Rule& rule) {
    std::vector<std::string> found;
    fs::path root = fs::path(CALV_SOURCE_DIR);
    for (auto& entry : fs::recursive_directory_iterator(root / "pdf")) {
        if (!entry.is_regular_file()) continue;
        auto ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::string rel = fs::relative(entry.path(), root).generic_string();
        bool allowed = false;
        for (auto& folder : rule.allowedFolders)
            if (rel.rfind(folder, 0) == 0) allowed = true;
        if (allowed) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("#include") == std::string::npos) continue;
            if (std::regex_search(line, rule.include)) found.push_back(rel + ": " + line);
        }
    }
    return found;
}

TEST(Layering, ThirdPartyHeadersStayInTheirLayer) {
    const Rule rules[] = {
        {"Qt", std::regex(R"(<Q[A-Za-z]+>|<Qt[A-Za-z]*/)"), {}},
        {"OpenSSL", std::regex(R"(<openssl/)"), {"pdf/base/crypto/"}},
        {"ICU", std::regex(R"(<unicode/)"), {"pdf/base/crypto/", "pdf/text/unicode/"}},
        {"cairo", std::regex(R"(<cairo)"), {"pdf/graphics/platform/", "pdf/fonts/platform/"}},
        {"libpng/libtiff", std::regex(R"(<png\.h>|<tiffio\.h>|<tiff\.h>)"), {"pdf/graphics/platform/"}},
        {"image codecs", std::regex(R"(<jpeglib\.h>|<openjpeg\.h>|<jbig2\.h>)"), {"pdf/graphics/codecs/"}},
        {"HarfBuzz", std::regex(R"(<hb\.h>|<hb-)"), {"pdf/fonts/platform/"}},
        {"FreeType/fontconfig",
         std::regex(R"(<ft2build\.h>|FT_FREETYPE_H|<fontconfig/)"),
         {"pdf/fonts/platform/"}},
        {"libexpat", std::regex(R"(<expat\.h>)"), {"pdf/model/platform/"}},
    };
    for (auto& rule : rules) {
        auto found = violations(rule);
        EXPECT_TRUE(found.empty()) << rule.label << " included outside its layer:\n"
                                   << [&] {
                                          std::string s;
                                          for (auto& f : found)
                                              s += "  " + f + "\n";
                                          return s;
                                      }();
    }
}

// The #include lines of the files under one folder of the source root.
std::vector<std::string> includesUnder(const std::string& folder) {
    std::vector<std::string> found;
    fs::path root = fs::path(CALV_SOURCE_DIR);
    for (auto& entry : fs::recursive_directory_iterator(root / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("#include", 0) == 0)
                found.push_back(fs::relative(entry.path(), root).generic_string() + ": " + line);
    }
    return found;
}

TEST(Layering, EachFolderIncludesOnlyWhatLiesBelowIt) {
    // The engine's layers, lowest first: base, model, fonts, graphics, text, document; inside
    // graphics the codecs know nothing of the image pipeline that uses them; calvpdf uses the
    // public API.
    struct Row {
        const char* folder;
        const char* forbidden; // matched against the quoted include path
    } rows[] = {
        {"pdf/base", R"("pdf/(model|fonts|graphics|text|document)/)"},
        {"pdf/model", R"("pdf/(fonts|graphics|text|document)/)"},
        {"pdf/fonts", R"("pdf/(graphics|text|document)/)"},
        {"pdf/graphics", R"("pdf/(text|document)/)"},
        {"pdf/text", R"("pdf/document/)"},
        {"pdf/graphics/codecs", R"("pdf/graphics/(images|content|device|render|shading|color)/)"},
        {"cli", R"("pdf/graphics/(codecs|images|platform|render)/|"pdf/fonts/platform/)"},
    };
    for (const auto& row : rows) {
        const std::regex forbidden(row.forbidden);
        for (const auto& line : includesUnder(row.folder))
            EXPECT_FALSE(std::regex_search(line, forbidden)) << line;
    }
}

TEST(Layering, ProgramsSaveOnlyThroughTheDocumentLayer) {
    // calvpdf and the window save, build appearances and complete fonts through the document
    // layer's editor, never by calling the steps themselves.
    const std::regex steps(
        R"(pdf::(saveDocument|buildMissingAppearances|installFieldAppearances)\(|updateFonts\(\))");
    for (const char* folder : {"cli", "viewer", "app"}) {
        fs::path root = fs::path(CALV_SOURCE_DIR);
        for (auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                EXPECT_FALSE(std::regex_search(line, steps))
                    << fs::relative(entry.path(), root).generic_string() << ":" << number << ": " << line;
            }
        }
    }
}

TEST(Layering, InterpreterAndDeviceInterfaceKnowNoDrawingLibrary) {
    // The content interpreter and the device types are shared by every consumer of a page (the
    // painter, text extraction, printing): none of them may reach the painting device or the
    // drawing-library wrappers.
    const std::regex painting(R"("pdf/graphics/(platform|render)/|"pdf/fonts/platform/|<cairo)");
    for (const char* folder : {"pdf/graphics/device", "pdf/graphics/content"}) {
        for (const auto& line : includesUnder(folder))
            EXPECT_FALSE(std::regex_search(line, painting)) << line;
    }
}

} // namespace
