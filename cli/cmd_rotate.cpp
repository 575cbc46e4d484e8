// calvpdf rotate IN OUT --angle 90|-90|180|270 [-p PAGES] [--odd | --even] [--portrait | --landscape]
// [--password PW] [--remove-signatures]: turns pages by a quarter or half turn of their own, as
// the viewer's rotate-pages dialog does, and saves the document. OUT is replaced only once it is
// completely written; it may be IN itself.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/graphics/PdfPageGeometry.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <iostream>

namespace {

// Only the exact texts "90", "-90", "180" and "270" are accepted, because each is compared with
// std::to_string of an allowed angle; "+90", "090" and "450" all end in the usage error.
int parseAngle(const std::string& text) {
    for (int angle : {90, -90, 180, 270})
        if (text == std::to_string(angle)) return angle;
    throw cli::UsageError("--angle takes 90, -90, 180 or 270");
}

int runRotate(const std::vector<std::string>& args) {
    // Of the options this function reads, --password goes to passwordFromArgs and --angle is read
    // with value(); --odd, --even, --portrait, --landscape and --remove-signatures are only tested
    // with has().
    auto parsed = cli::parseArgs(args, {"--password", "--angle", "-p", "--pages"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected IN and OUT");
    if (!parsed.has("--angle")) throw cli::UsageError("--angle is required");
    const int angle = parseAngle(parsed.value("--angle"));
    // Both exclusions are checked before IN is loaded, so a bad combination fails without reading
    // the file.
    if (parsed.has("--odd") && parsed.has("--even"))
        throw cli::UsageError("--odd and --even exclude each other");
    if (parsed.has("--portrait") && parsed.has("--landscape"))
        throw cli::UsageError("--portrait and --landscape exclude each other");

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfDocumentEditor editor(document);
    // The selection holds 0-based page indexes, as the number computed from each one shows.
    const std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    int turned = 0;
    for (int index : pages) {
        // The subset filters take page numbers (1-based) and the page's shape as it is shown now.
        const int number = index + 1;
        // Example: index 0 is page number 1, which is odd, so --even skips it and --odd keeps it.
        if (parsed.has("--odd") && number % 2 == 0) continue;
        if (parsed.has("--even") && number % 2 != 0) continue;
        pdf::PdfPage* page = document.page(index);
        // A page that cannot be obtained is skipped and is not counted in turned.
        if (!page) continue;
        if (parsed.has("--portrait") || parsed.has("--landscape")) {
            const pdf::PdfPageGeometry g = pdf::PdfPageGeometry::of(*page, 72, 0, false);
            // A square page counts as portrait, because the comparison uses >=.
            const bool portrait = g.exactHeight >= g.exactWidth;
            // A page is skipped when its shape differs from the requested one: a 612 by 792 page
            // is portrait, so --portrait keeps it and --landscape skips it.
            if (parsed.has("--portrait") != portrait) continue;
        }
        // The angle is added to the page's current rotation: a page at 90 turned by 180 is given
        // 270, and -90 on a page at 0 passes -90 to setRotation.
        page->setRotation(page->rotation() + angle);
        ++turned;
    }
    pdf::PdfSaveOptions options;
    options.allowSignatureRemoval = parsed.has("--remove-signatures");
    cli::applySaveForm(parsed, options);
    auto result = cli::saveDocument(editor, parsed.positional[1], options);
    // Missing or unreadable objects only produce a warning; the command still returns 0.
    if (result.unreadableObjects)
        std::cerr << "warning: " << result.unreadableObjects
                  << " referenced objects were missing or unreadable and were written as null\n";
    // The count covers only pages that passed every filter; exactly 1 prints "page", any other
    // count prints "pages".
    std::cout << "turned " << turned << (turned == 1 ? " page" : " pages") << "\n";
    return 0;
}

// The namespace-scope constant is initialised at program start, which performs the registration;
// its value is never read here.
const bool registered = cli::registerCliCommand(
    {"rotate",
     "IN OUT --angle 90|-90|180|270 [-p PAGES] [--odd | --even] [--portrait | --landscape] [--password PW] "
     "[--remove-signatures] [--incremental | --object-streams | --no-object-streams]",
     "turn pages by a quarter or half turn of their own and save the document", &runRotate,
     "  --angle A     90 turns clockwise, -90 (or 270) counter-clockwise, 180 upside down; added\n"
     "                to each page's own rotation\n"
     "  -p PAGES      pages to turn, 1-based: \"1,3,5-9\" (default: all); each page turns once\n"
     "  --odd/--even  only odd or even page numbers of those\n"
     "  --portrait/--landscape  only pages at least as high as wide / wider than high, as shown\n"
     "OUT is replaced only once it is completely written and may be IN itself; an encrypted\n"
     "document keeps its encryption. A signed document gets the turned pages appended to the file\n"
     "so that its signatures stay valid (--remove-signatures writes it anew without them; a\n"
     "certifying signature may forbid turning). Prints how many pages turned."});

} // namespace
