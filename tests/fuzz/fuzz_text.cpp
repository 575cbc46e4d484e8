// Text recognition over arbitrary content bytes: the recogniser, the word and line builder, the
// text of the page, hit tests and the search tokens of the recognised words. The resources hold
// a simple font with widths, one without, a CJK font with a /ToUnicode map, and Type 3 fonts with
// a normal and a degenerate matrix.
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/text/PdfContentRecognizer.h"
#include "pdf/text/PdfTextPage.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextSearch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

using namespace pdf;

namespace {

Ref<PdfDictionary> dict(const std::string& text) {
    return PdfParser(text).readDictionary();
}

Ref<PdfDictionary> makeResources() {
    auto fonts = makeRef<PdfDictionary>();
    // Nine widths cover codes 32 through 40, one for each code from FirstChar to LastChar.
    fonts->set("F1", dict("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 40 "
                          "/Widths [600 600 600 600 600 600 600 600 600] /Encoding /WinAnsiEncoding >>"));
    fonts->set("F2", dict("<< /Type /Font /Subtype /Type1 /BaseFont /NoWidths >>"));
    auto cjk =
        dict("<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [<< "
             "/Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >>");
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> "
        "<FFFF> endcodespacerange 3 beginbfchar <0001> <2F64> <0002> <6237> <0003> <002D> endbfchar "
        "1 beginbfrange <0010> <0020> <05D0> endbfrange endcmap end end";
    cjk->set("ToUnicode", makeRef<PdfStream>(dict("<< >>"), cmap));
    fonts->set("F3", cjk);
    // The Type 3 text is left unclosed: each use below appends its /FontMatrix and the closing >>.
    // CharProcs is empty, so no glyph has a procedure.
    std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FirstChar 97 /LastChar 98 "
                        "/Widths [1000 500] /Encoding << /Differences [97 /a /b] >> /CharProcs << >> ";
    fonts->set("T3", dict(type3 + "/FontMatrix [0.001 0 0 0.001 0 0] >>"));
    fonts->set("T0", dict(type3 + "/FontMatrix [0 0 0 0 0 0] >>"));
    auto res = makeRef<PdfDictionary>();
    res->set("Font", fonts);
    auto x = makeRef<PdfDictionary>();
    auto form =
        makeRef<PdfStream>(dict("<< /Subtype /Form /BBox [0 0 100 100] >>"), "BT /F1 12 Tf (form) Tj ET");
    form->setNumber(50, 0);
    x->set("Fm", form);
    res->set("XObject", x);
    return res;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both statics are built on the first run and reused by every later run.
    static Ref<PdfDictionary> resourceDict = makeResources();
    static PdfDictionaryResources resources(resourceDict);
    std::string_view content(reinterpret_cast<const char*>(data), size);
    auto commands = PdfContentParser::parse(content, &resources);
    PdfRenderContext context;
    // Bounds the time spent: each poll counts the budget down, and the interpreter is asked to
    // stop on the 20000th poll.
    size_t budget = 20000;
    context.cancelCallback = [&] { return --budget == 0; };
    PdfDocumentContentRecognizer recognizer({0, 0, 600, 800}, kDefaultRecognition);
    PdfContentInterpreter interpreter(context, recognizer);
    interpreter.setInitialMatrix(recognizer.initialMatrix());
    // A state is saved before execution, and every open state is restored afterwards. Even with
    // unbalanced q and Q in the input, the stack is therefore empty before finish.
    interpreter.saveState();
    interpreter.execute(*commands, &resources);
    while (interpreter.stackDepth() > 0)
        interpreter.restoreState();
    interpreter.finish();
    PdfRecognizedContent page;
    recognizer.parse(page);
    std::string text = page.text();
    // The text page holds the recognised content through this shared pointer. page has been moved
    // from and is not used again.
    const auto recognized = std::make_shared<const PdfRecognizedContent>(std::move(page));
    const PdfTextPage textPage(recognized);
    // Hit test at (100, 700) with a 5 by 5 tolerance. A negative result is clamped to 0 before
    // snapping below.
    const int hit = textPage.characterAt({100, 700}, {5, 5});
    if (!textPage.isEmpty()) {
        const PdfTextSpan all = textPage.all();
        textPage.boxes(all);
        textPage.text(all);
        // Snaps with one to four clicks at the hit position and reads the text of each span.
        for (int clicks = 1; clicks <= 4; ++clicks)
            textPage.text(textPage.snap(std::max(hit, 0), clicks));
        // Runs every caret move from 0 up to DocumentEnd, starting from the middle character.
        for (int move = 0; move <= int(PdfCaretMove::DocumentEnd); ++move)
            textPage.moveCaret(textPage.count() / 2, PdfCaretMove(move));
        PdfPageTextRange range;
        range.wholePage = true;
        rangeRects(*recognized, range);
        rangeText(*recognized, range);
        // words[0] is read only inside the branch for a non-empty page.
        searchTokens(recognized->words[0].text, false);
    }
    return 0;
}
