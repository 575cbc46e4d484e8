// The viewer's parts and the direction of their dependencies: base <- engine; base <- render <-
// panes <- pageview <- app; base <- printing <- app. Engine headers (pdf/) are included only by the engine
// bridge, and the navigation pane's pages know neither the pane nor the page view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One folder to scan and the include prefixes its files may start with.
struct Rule {
    const char* folder;               // files checked, relative to the source root
    std::vector<std::string> allowed; // include prefixes allowed from it ("viewer/..." or "pdf/")
};

std::vector<std::string> violations(const Rule& rule) {
    // Captures only quoted includes starting with viewer/ or pdf/; angle-bracket includes and
    // other folders are never checked, and a line with anything but blanks before #include, such
    // as a // comment, does not match.
    static const std::regex include(R"re(^\s*#\s*include\s*"((viewer|pdf)/[^"]+)")re");
    std::vector<std::string> found;
    const fs::path root = fs::path(CALV_SOURCE_DIR);
    // The scan descends into subfolders; a folder that does not exist makes the iterator throw and
    // fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
        const std::string ext = entry.path().extension().string();
        // Only .h and .cpp regular files are read.
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        // The generic form uses '/' separators, so reported paths look the same on every platform.
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include)) continue;
            const std::string target = match[1];
            bool allowed = false;
            // rfind(prefix, 0) == 0 is a starts-with test; a target passes if any prefix matches.
            for (const auto& prefix : rule.allowed)
                allowed = allowed || target.rfind(prefix, 0) == 0;
            if (!allowed) found.push_back(rel + " includes " + target);
        }
    }
    return found;
}

TEST(ViewerLayering, EachPartIncludesOnlyThePartsBelowIt) {
    // The only engine headers allowed outside the engine: the page view may include just the
    // attachment file-name header, the application both.
    const std::string engineApi[] = {"viewer/engine/EngineDocumentSource.h",
                                     "viewer/engine/AttachmentFileName.h"};
    // Each folder may include itself and the folders below it; only the engine may include pdf/
    // headers.
    const Rule rules[] = {
        {"viewer/base", {"viewer/base/"}},
        {"viewer/engine", {"viewer/base/", "viewer/engine/", "pdf/"}},
        {"viewer/render", {"viewer/base/", "viewer/render/"}},
        {"viewer/panes", {"viewer/base/", "viewer/render/", "viewer/panes/"}},
        {"viewer/printing", {"viewer/base/", "viewer/printing/"}},
        {"viewer/pageview",
         {"viewer/base/", "viewer/render/", "viewer/panes/", "viewer/pageview/", engineApi[1]}},
        {"app",
         {"viewer/base/", "viewer/panes/", "viewer/pageview/", "viewer/printing/", engineApi[0],
          engineApi[1]}},
    };
    // Collects every violation of a folder into one message, so a single failure lists them all.
    for (const Rule& rule : rules) {
        std::string list;
        for (const auto& v : violations(rule))
            list += "  " + v + "\n";
        EXPECT_TRUE(list.empty()) << rule.folder << ":\n" << list;
    }
}

// Each page may use the base and render layers, a few shared pane headers and its own files.
TEST(ViewerLayering, PagesOfTheNavigationPaneKnowNeitherThePaneNorEachOther) {
    const char* pages[] = {"BookmarksPage", "AttachmentsPage", "ThumbnailsPage", "PageThumbnailView"};
    for (const char* page : pages) {
        std::vector<std::string> allowed = {"viewer/base/",
                                            "viewer/render/",
                                            "viewer/panes/NavigationPanePage.h",
                                            "viewer/panes/NavigationPaneOptions.h",
                                            "viewer/panes/PaneHost.h",
                                            "viewer/panes/PaneGlyphs.h",
                                            std::string("viewer/panes/") + page};
        // The thumbnails page shows the thumbnail view.
        if (std::string(page) == "ThumbnailsPage") allowed.push_back("viewer/panes/PageThumbnailView.h");
        // Both the header and the source of each page must exist; a missing one stops the test.
        for (const char* ext : {".h", ".cpp"}) {
            const std::string file = std::string("viewer/panes/") + page + ext;
            std::ifstream in(fs::path(CALV_SOURCE_DIR) / file);
            ASSERT_TRUE(in) << file;
            static const std::regex include(R"re(^\s*#\s*include\s*"((viewer|pdf)/[^"]+)")re");
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, match, include)) continue;
                const std::string target = match[1];
                bool ok = false;
                for (const auto& prefix : allowed)
                    ok = ok || target.rfind(prefix, 0) == 0;
                // One expectation per include, so every bad include is reported, not just the
                // first.
                EXPECT_TRUE(ok) << file << " includes " << target;
            }
        }
    }
}

} // namespace
