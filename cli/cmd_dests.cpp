// calvpdf dests FILE [--password PW] [--name NAME]: the document's named destinations (the /Dests
// name tree, then the catalog's /Dests dictionary) and where each one leads; with --name, the
// one destination the reader's --dest NAME would open.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfNameTree.h"
#include "pdf/model/PdfNavigationStore.h"

#include <iostream>
#include <mutex>
#include <set>

namespace {

// A name as text: a UTF-16BE text string behind FE FF decoded, other bytes as they are.
std::string shownName(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        std::string text = pdf::PdfUtils::utf16beToUtf8(std::string_view(bytes).substr(2));
        if (!text.empty()) return text;
    }
    return bytes;
}

std::string leadsTo(pdf::PdfNavigationStore& store, const std::string& name) {
    try {
        if (pdf::Ref<pdf::PdfDestination> dest = store.namedDestination(name)) {
            dest->resolvePage(true);
            return cli::describeTarget(dest->target());
        }
    } catch (const pdf::PdfException&) {
    } catch (const pdf::PdfAbortException&) {
    }
    return "unreadable";
}

int runDests(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--name"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    if (parsed.has("--name") && parsed.value("--name").empty()) throw cli::UsageError("--name needs a NAME");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfNavigationStore& store = pdf::PdfNavigationStore::of(document);
    std::lock_guard<std::recursive_mutex> lock(store.lock());

    if (parsed.has("--name")) {
        // As the reader looks a name up: its UTF-8 bytes, then as a UTF-16BE text string.
        const std::string name = parsed.value("--name");
        for (const std::string& key : {name, pdf::PdfUtils::utf8ToUtf16be(name, true)}) {
            if (store.namedDestination(key)) {
                std::cout << name << "\t" << leadsTo(store, key) << "\n";
                return 0;
            }
        }
        throw pdf::PdfException("no destination named \"" + name + "\"");
    }

    std::vector<std::string> names;
    std::set<std::string> seen;
    pdf::PdfCatalog* catalog = store.catalog();
    if (catalog && catalog->dictionary()) {
        if (pdf::Ref<pdf::PdfDictionary> tree = catalog->dictionary()->getDictionary("Names"))
            pdf::PdfNameTree::forEach(tree->getDictionary("Dests"), [&](const std::string& key, const auto&) {
                if (seen.insert(key).second) names.push_back(key);
                return true;
            });
        if (pdf::Ref<pdf::PdfDictionary> dests = catalog->dictionary()->getDictionary("Dests"))
            for (const auto& entry : dests->entries())
                if (seen.insert(entry.first).second) names.push_back(entry.first);
    }
    if (names.empty()) {
        std::cout << "no named destinations\n";
        return 0;
    }
    for (const std::string& name : names)
        std::cout << shownName(name) << "\t" << leadsTo(store, name) << "\n";
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"dests", "FILE [--password PW] [--name NAME]", "print the named destinations of a document", &runDests,
     "one destination a line: its name, a tab, then 'page N MODE values' (N 1-based, '-' for an unset "
     "value)\n"
     "or 'unreadable'; name-tree entries first, then those of the catalog's /Dests dictionary.\n"
     "--name NAME prints only that destination, as calvarix-manual --dest NAME finds it; exit code 1 when "
     "there is none"});

} // namespace
