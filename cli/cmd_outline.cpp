// calvpdf outline FILE [--password PW]: the document's outline tree, one entry a line, indented
// by level, with what the entry does.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfOutline.h"

#include <iostream>

namespace {

// Walks the siblings from first() through next(), printing each entry and then its children right
// after it, so the output is depth-first. The marker is two spaces for a leaf, "+ " for a closed
// entry with children and "- " for an open one. The indent is two spaces a level, e.g. four spaces
// at level 2.
void printEntries(const pdf::PdfOutlineItem& item, int level) {
    for (pdf::PdfOutline* entry = item.first(); entry; entry = entry->next()) {
        std::string marker = !entry->hasChildren() ? "  " : entry->isClosed() ? "+ " : "- ";
        std::string style;
        // Style tags follow the title, before the tab.
        if (entry->isBold()) style += " [bold]";
        if (entry->isItalic()) style += " [italic]";
        // The action text comes after a tab, so title and action can be split on the tab.
        pdf::PdfInteractiveOperation operation = entry->operation();
        std::cout << std::string(size_t(level) * 2, ' ') << marker << entry->title() << style << "\t"
                  << cli::describeOperation(operation) << "\n";
        printEntries(*entry, level + 1);
    }
}

int runOutline(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    // The outline root comes from the navigation store. A null root and a root without children
    // both print "no outline".
    pdf::PdfOutlines* root = pdf::PdfNavigationStore::of(document).outlines();
    if (!root || !root->hasChildren()) {
        std::cout << "no outline\n";
        return 0;
    }
    // Top-level entries start at level 0, without indentation.
    printEntries(*root, 0);
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"outline", "FILE [--password PW]", "print the outline (bookmarks) of a document", &runOutline,
     "one entry a line, indented two spaces a level; '+' marks a closed entry with children, '-' an open "
     "one;\n"
     "after a tab what the entry does: 'page N MODE values' (N 1-based, '-' for an unset value),\n"
     "'URI address', 'Named NAME', or the kind of an action the program does not act on"});

} // namespace
