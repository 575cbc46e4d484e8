// calvpdf fonts FILE [--password PW]: lists the fonts of a document, one line each, with the
// first page that uses it, its kind, encoding and whether the program is embedded or which
// installed font replaces it.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <cstdio>
#include <iostream>
#include <set>

namespace {

// Pads to a column width counted in characters (names may be UTF-8).
std::string pad(const std::string& s, size_t width) {
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so "é" counts as one
    // though it is two bytes.
    size_t chars = 0;
    for (unsigned char c : s)
        chars += (c & 0xC0) != 0x80;
    // A text that reaches the width still gets one space, so columns never run together. For
    // example, pad("page", 6) gives "page  " and a 7-character text gives that text plus one
    // space.
    return chars < width ? s + std::string(width - chars, ' ') : s + " ";
}

// The checks run in order: Type 3 fonts report glyph procedures before the embedded test is
// reached. A font that is neither embedded nor substituted has nothing to draw with.
std::string howDrawn(const pdf::PdfFont& font) {
    if (font.isType3()) return "glyph procedures";
    if (font.isEmbedded()) return "embedded";
    if (!font.isSubstituted()) return "no font available";
    std::string how = font.isProgramBroken() ? "broken program, substitute: " : "substitute: ";
    return how + font.substituteFamily() + " " + font.substituteStyle();
}

// One lister walks every page, so its seen-sets make each font print once, on the first page where
// the walk meets it. Indirect fonts are remembered by object number and direct ones by dictionary
// address. seenForms keeps an indirect form XObject from being walked twice.
struct FontLister {
    pdf::PdfDocument& document;
    std::set<int32_t> seenFonts;
    std::set<const pdf::PdfDictionary*> seenDirect;
    std::set<int32_t> seenForms;

    void resources(const pdf::Ref<pdf::PdfDictionary>& res, int page, int depth) {
        // The depth limit bounds recursion through Type 3 resources and nested forms, including
        // chains of direct objects that the seen-sets cannot catch.
        if (!res || depth > 16) return;
        if (auto fonts = res->getDictionary("Font")) {
            for (const auto& [name, raw] : fonts->entries()) {
                pdf::Ref<pdf::PdfDictionary> dict = fonts->getDictionary(name);
                if (!dict) continue;
                int32_t number = fonts->getReferenceNumber(name);
                // The insert fails for a font already seen, and that entry is skipped.
                if (number != pdf::kUndefined ? !seenFonts.insert(number).second
                                              : !seenDirect.insert(dict.get()).second)
                    continue;
                print(page, name, dict, number);
                // A Type 3 font's glyph procedures have their own resources, which may name
                // further fonts; those are listed under the same page.
                if (dict->getName("Subtype") == "Type3")
                    resources(dict->getDictionary("Resources"), page, depth + 1);
            }
        }
        if (auto xobjects = res->getDictionary("XObject")) {
            for (const auto& [name, raw] : xobjects->entries()) {
                pdf::Ref<pdf::PdfStream> stream = xobjects->getStream(name);
                if (!stream || !stream->dictionary() || stream->dictionary()->getName("Subtype") != "Form")
                    continue;
                int32_t number = xobjects->getReferenceNumber(name);
                // Only indirect forms are remembered; direct ones are walked each time, with the
                // depth limit as their bound.
                if (number != pdf::kUndefined && !seenForms.insert(number).second) continue;
                resources(stream->dictionary()->getDictionary("Resources"), page, depth + 1);
            }
        }
    }

    void print(int page, const std::string& resourceName, const pdf::Ref<pdf::PdfDictionary>& dict,
               int32_t number) {
        // When loading fails, the line falls back to the dictionary's own BaseFont and Subtype
        // entries and says the dictionary is unusable.
        pdf::Ref<pdf::PdfFont> font = pdf::PdfFont::load(&document, dict, number);
        std::string name = font ? font->baseFont() : dict->getName("BaseFont");
        // A loaded font with no base name is shown by its resource name in brackets, for example
        // "[F1]".
        if (font && name.empty()) name = "[" + resourceName + "]";
        std::string type = font ? font->typeName() : dict->getName("Subtype");
        std::string encoding = font ? font->encodingName() : std::string(1, '-');
        std::string program = font ? howDrawn(*font) : std::string("unusable font dictionary");
        if (!pdf::PdfUtils::isValidUtf8(name))
            name = pdf::PdfUtils::ansiToUtf8(name); // names written in GBK bytes
        // The column widths here match the header line printed by runFonts.
        std::cout << pad(std::to_string(page), 6) << pad(name, 41) << pad(type, 23) << pad(encoding, 29)
                  << program << "\n";
    }
};

int runFonts(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    std::cout << pad("page", 6) << pad("name", 41) << pad("type", 23) << pad("encoding", 29) << "program\n";
    // The lister is built once, so the seen-sets persist across pages.
    FontLister lister{document, {}, {}, {}};
    // Pages are walked in order, so the page printed for a font is the lowest one that uses it.
    for (int i = 0; i < document.pageCount(); ++i) {
        pdf::PdfPage* page = document.page(i);
        if (!page) continue;
        lister.resources(page->resourcesDictionary(), i + 1, 0);
        // Appearance streams of the annotations draw text too.
        if (pdf::Ref<pdf::PdfArray> annots = page->annotations()) {
            for (size_t k = 0; k < annots->count(); ++k) {
                pdf::Ref<pdf::PdfDictionary> annot = annots->getDictionary(k);
                pdf::Ref<pdf::PdfDictionary> ap = annot ? annot->getDictionary("AP") : nullptr;
                if (!ap) continue;
                // Each of the normal, rollover and down appearances is either one stream or a
                // dictionary of streams by state. All of them are walked at depth 1, one level
                // below the page.
                for (const char* kind : {"N", "R", "D"}) {
                    if (pdf::Ref<pdf::PdfStream> s = ap->getStream(kind)) {
                        if (s->dictionary())
                            lister.resources(s->dictionary()->getDictionary("Resources"), i + 1, 1);
                    } else if (pdf::Ref<pdf::PdfDictionary> states = ap->getDictionary(kind)) {
                        for (const auto& [state, raw] : states->entries()) {
                            pdf::Ref<pdf::PdfStream> st = states->getStream(state);
                            if (st && st->dictionary())
                                lister.resources(st->dictionary()->getDictionary("Resources"), i + 1, 1);
                        }
                    }
                }
            }
        }
    }
    // The command exits 0 even when the document has no fonts and only the header is printed.
    return 0;
}

// Storing the result in a namespace-scope constant runs the registration during static
// initialisation, before any command is dispatched.
const bool registered = cli::registerCliCommand(
    {"fonts", "FILE [--password PW]", "list the fonts of a document and how each is drawn", &runFonts,
     "one line per font: first page using it, name, type, encoding, and 'embedded', 'glyph procedures'\n"
     "or the installed family and style that replaces it"});

} // namespace
