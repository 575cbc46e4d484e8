// calvpdf annots FILE [-p PAGES] [--password PW]: the annotations of each page with their kind,
// rectangle, flags, colour, contents and whether they draw through an appearance of the file,
// one the program builds, or none.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <iostream>

namespace {

// Bit i selects names[i] for bits 0 to 9; higher bits are not shown. Flags 6 set bits 1 and 2 and
// give "hidden,print"; 0 gives "-".
std::string flagNames(uint32_t flags) {
    static const char* names[] = {"invisible", "hidden",   "print",  "nozoom",       "norotate",
                                  "noview",    "readonly", "locked", "togglenoview", "lockedcontents"};
    std::string out;
    for (int i = 0; i < 10; ++i) {
        if (!(flags & (1u << i))) continue;
        if (!out.empty()) out += ',';
        out += names[i];
    }
    return out.empty() ? "-" : out;
}

// Each component is formatted with formatReal, and components are separated by spaces; a colour
// with no components gives "-".
std::string colorText(const std::vector<double>& c) {
    if (c.empty()) return "-";
    std::string out;
    for (double v : c)
        out += (out.empty() ? "" : " ") + pdf::PdfUtils::formatReal(v);
    return out;
}

// Contents on one line: line breaks and tabs become spaces.
std::string oneLine(std::string text) {
    // A "\r\n" pair becomes two spaces.
    for (char& ch : text)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    return text;
}

int runAnnots(const std::vector<std::string>& args) {
    // A failing load or a bad page list throws out of this function.
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--pages"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    const std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    size_t total = 0;
    for (int index : pages) {
        pdf::PdfPage* page = document.page(index);
        // A page the document cannot give is skipped without a line.
        if (!page) continue;
        for (const pdf::PdfMarkupAnnotation& a : pdf::PdfMarkupAnnotation::readPage(*page)) {
            const pdf::PdfRectangle& r = a.rect;
            // The file's own appearance comes first; "built" appears only when there is none but a
            // builder exists.
            const char* appearance = a.normalAppearance()       ? "present"
                                     : a.hasAppearanceBuilder() ? "built"
                                                                : "none";
            // Fields are tab-separated, and an empty subtype prints "-".
            std::cout << "page " << index + 1 << "\t" << (a.subtype.empty() ? "-" : a.subtype) << "\t["
                      << cli::formatCoordinate(r.left) << " " << cli::formatCoordinate(r.bottom) << " "
                      << cli::formatCoordinate(r.right) << " " << cli::formatCoordinate(r.top) << "]\t"
                      << flagNames(a.flags) << "\t" << colorText(a.color) << "\t" << appearance << "\t"
                      << oneLine(a.contents) << "\n";
            ++total;
        }
    }
    // total counts printed lines, so the placeholder appears only when no selected page had any
    // annotation.
    if (total == 0) std::cout << "no annotations\n";
    return 0;
}

// The subcommand is registered during static initialisation; the flag itself is not read.
const bool registered = cli::registerCliCommand(
    {"annots", "FILE [-p PAGES] [--password PW]", "print the annotations of the pages", &runAnnots,
     "  -p PAGES     pages to list, 1-based: \"1,3,5-9\" (default: all)\n"
     "one annotation a line, tab-separated: page N, subtype, [left bottom right top], flags (names or -),\n"
     "colour components (or -), appearance: present (the file's), built (made by the program) or none,\n"
     "then the contents text on one line"});

} // namespace
