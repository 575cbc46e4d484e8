// calvpdf info FILE [--password PW] [--pages]: opens a document as the viewer does and prints
// what it is, one "key: value" a line.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <cstdio>
#include <iostream>

namespace {

// Gives "[left bottom right top]", with each number formatted by formatReal.
std::string formatBox(const pdf::PdfRectangle& r) {
    using pdf::PdfUtils::formatReal;
    std::string s = "[";
    s +=
        formatReal(r.left) + " " + formatReal(r.bottom) + " " + formatReal(r.right) + " " + formatReal(r.top);
    return s + "]";
}

// ISO 32000-1 Table 22: the user access permission bits.
std::string formatPermissions(uint32_t p) {
    // Bit masks with their names, in output order. Bits not in this table are ignored. Example: p
    // = 4 | 16 = 20 gives "print copy"; a value with none of these bits gives "none".
    static const std::pair<uint32_t, const char*> bits[] = {
        {1u << 2, "print"},      {1u << 3, "modify"},  {1u << 4, "copy"},      {1u << 5, "annotate"},
        {1u << 8, "fill-forms"}, {1u << 9, "extract"}, {1u << 10, "assemble"}, {1u << 11, "print-high"},
    };
    std::string out;
    for (auto& [bit, name] : bits) {
        if (!(p & bit)) continue;
        if (!out.empty()) out += ' ';
        out += name;
    }
    return out.empty() ? "none" : out;
}

// Prints the keys in a fixed order: pages, version, encrypted, repaired, permissions, then the
// page lines when --pages is given.
int runInfo(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    std::cout << "pages: " << document.pageCount() << "\n";
    std::cout << "version: " << document.version() << "\n";
    auto* security = document.securityHandler();
    // No security handler means the document is not encrypted.
    std::cout << "encrypted: " << (security ? security->methodDescription() : std::string("none")) << "\n";
    std::cout << "repaired: " << (document.wasRepaired() ? "yes" : "no");
    if (document.pageTreeRebuilt())
        std::cout << " (page tree rebuilt, " << document.pageCount() << " pages recovered)";
    std::cout << "\n";
    std::cout << "permissions: " << formatPermissions(document.permissions()) << "\n";
    if (parsed.has("--pages")) {
        // Each page line shows the media box, the crop box and the rotation that the page object
        // reports.
        for (int i = 0; i < document.pageCount(); ++i) {
            auto* page = document.page(i);
            std::cout << "page " << (i + 1) << ": media " << formatBox(page->mediaBox()) << " crop "
                      << formatBox(page->cropBox()) << " rotate " << page->rotation() << "\n";
        }
    }
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"info", "FILE [--password PW] [--pages]",
     "open a document and print its page count, version, encryption", &runInfo,
     "prints pages, version, encrypted (none or method and revision), repaired (yes/no; for a damaged\n"
     "file whose pages were rebuilt from the objects left in it, how many were recovered), permissions;\n"
     "with --pages one line per page: media box, crop box, rotation"});

} // namespace
