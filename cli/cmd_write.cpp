// calvpdf write IN OUT TEXT: writes a line of text onto a page with an installed font, embedded
// as a subset with its /ToUnicode map, and saves the document as OUT.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/fonts/PdfEditableFont.h"
#include "pdf/graphics/PdfCommandConstructor.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <cmath>
#include <iostream>

namespace {

// The whole text must be a finite number: "12pt" fails the length check, "inf" and "nan" fail
// isfinite, and any exception from std::stod falls through to the same usage error.
double parseNumber(const std::string& text, const char* what) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        if (used == text.size() && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    throw cli::UsageError(std::string("bad ") + what + ": " + text);
}

// A stream of the given content, added to the document; its number.
int32_t addContent(pdf::PdfDocumentRepository& repository, std::string content) {
    // The new stream is added to the document's repository, and the returned object number is what
    // the /Contents array refers to.
    auto stream = pdf::makeRef<pdf::PdfStream>();
    stream->setDecodedData(std::move(content));
    return repository.addObject(stream);
}

int runWrite(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--font", "--size", "--at"});
    if (parsed.positional.size() != 3) throw cli::UsageError("expected IN OUT TEXT");
    const std::string text = parsed.positional[2];
    const double size = parseNumber(parsed.value("--size", "12"), "size");
    // The negated comparison also refuses NaN; valid sizes lie in (0, 1000].
    if (!(size > 0 && size <= 1000)) throw cli::UsageError("the size must be above 0 and at most 1000");
    // A y of -1 means "not given", so any negative y, including one passed with --at, is replaced
    // by the default: a crop box top of 792 with size 12 gives 744.
    double x = 36, y = -1;
    if (parsed.has("--at")) {
        const std::string at = parsed.value("--at");
        // The split is at the first comma, so in "10,20,30" the y part is "20,30", which
        // parseNumber refuses.
        const size_t comma = at.find(',');
        if (comma == std::string::npos) throw cli::UsageError("--at takes X,Y");
        x = parseNumber(at.substr(0, comma), "x");
        y = parseNumber(at.substr(comma + 1), "y");
    }
    uint8_t style = pdf::kFontRegular;
    if (parsed.has("--bold")) style |= pdf::kFontBold;
    if (parsed.has("--italic")) style |= pdf::kFontItalic;

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    // Without -p, page 1 is used, and the list must name exactly one page.
    const std::vector<int> pages = cli::parsePageList(parsed.value("-p", "1"), document.pageCount());
    if (pages.size() != 1) throw cli::UsageError("-p names one page");
    pdf::PdfPage* page = document.page(pages[0]);
    // A page that cannot be obtained leaves pageDict null, which stops the command before any
    // change is made.
    pdf::Ref<pdf::PdfDictionary> pageDict = page ? page->dictionary() : nullptr;
    if (!pageDict) throw pdf::PdfException("the page cannot be read");
    if (y < 0) y = page->cropBox().top - 36 - size;

    auto& fonts = pdf::PdfFontProvider::of(document);
    pdf::PdfEditableFontData* font = fonts.findFontData(parsed.value("--font", "Noto Sans CJK SC"), style);
    if (!font) throw pdf::PdfException("no installed font can be used");
    // Missing glyphs only produce a warning; the text is still written.
    if (!font->canShow(text))
        std::cerr << "calvpdf: " << font->familyName() << " has no glyph for some of the characters\n";

    // The page's own resources (inherited ones are copied into it) receive the font.
    pdf::Ref<pdf::PdfDictionary> resources = pageDict->getDictionary("Resources");
    // A new dictionary is created only when the page has no /Resources of its own. It is filled
    // with the inherited entries before being set on the page, so the page keeps the resources it
    // had.
    if (!resources) {
        resources = pdf::makeRef<pdf::PdfDictionary>(&document.repository());
        if (pdf::Ref<pdf::PdfDictionary> inherited = page->resourcesDictionary())
            for (const auto& [key, value] : inherited->entries())
                resources->set(key, value);
        pageDict->set("Resources", resources);
    }
    pdf::PdfCommandConstructor c(resources, &document.repository());
    c.beginText();
    c.setTextFont(font->font(), size);
    // A font that needs emulated italic is started with an oblique text matrix; any other font is
    // started with a plain line offset, both at (x, y).
    if (font->needEmulateItalic())
        c.setObliqueTextMatrix(x, y);
    else
        c.startTextLineWithOffsets(x, y);
    c.showText(font->processString(text));
    c.endText();

    // The old content runs inside q/Q so that the state it leaves does not move the new text.
    auto contents = pdf::makeRef<pdf::PdfArray>(&document.repository());
    // The resulting order is a "q" stream, then the old content, then a stream holding "Q"
    // followed by the new text. Example: old contents [5 0 R 6 0 R] become [q-stream 5 0 R 6 0 R
    // Q-and-text-stream].
    contents->addReference(addContent(document.repository(), "q\n"));
    pdf::Ref<pdf::PdfBase> old = pageDict->getRaw("Contents");
    if (old && old->asArray()) {
        for (const auto& element : old->asArray()->elements())
            contents->add(element);
    } else if (old && !old->isNull()) {
        contents->add(old);
    }
    contents->addReference(addContent(document.repository(), "Q\n" + c.commands() + "\n"));
    pageDict->set("Contents", contents);
    document.notifyChange(unsigned(pdf::PdfDocumentChange::Modified) |
                          unsigned(pdf::PdfDocumentChange::Data));
    pdf::PdfDocumentEditor editor(document);
    // Empty save options are passed and applySaveForm is not called, so form options such as
    // --incremental have no effect here.
    cli::saveDocument(editor, parsed.positional[1], {});
    // text.size() counts bytes, so a character that takes several UTF-8 bytes adds more than one
    // to this number.
    std::cout << "wrote " << text.size() << " bytes of text with " << font->baseFontName() << " ("
              << (font->isCff() ? "CFF" : "TrueType") << " outlines, " << font->characterSet().size()
              << " glyphs) on page " << pages[0] + 1 << "\n";
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"write",
     "IN OUT TEXT [-p PAGE] [--font FAMILY] [--size PT] [--at X,Y] [--bold] [--italic] [--password PW]",
     "write a line of text onto a page with an embedded subset of an installed font", &runWrite,
     "  -p PAGE       the page, 1-based (default 1)\n"
     "  --font FAMILY an installed family (default \"Noto Sans CJK SC\"); a family that is not installed\n"
     "                falls back to a stand-in (Arial, Times New Roman, Courier New or what fontconfig "
     "offers)\n"
     "  --size PT     font size (default 12)\n"
     "  --at X,Y      start of the baseline in default user space (default: 36 pt in from the top left)\n"
     "OUT is replaced only when complete"});

} // namespace
