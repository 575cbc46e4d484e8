/*
 * Runs a page's content stream, then optionally its annotation appearances, through a
 * PdfContentInterpreter whose device is a PdfDocumentContentRecognizer. The device turns glyph
 * runs into PdfTextRun records for the text parser and turns image placements into a list.
 * recognizePage holds the page's lock throughout and swallows content failures so that partial
 * results survive. At the end it has the recognizer build lines and words into the returned
 * content, then asks the page to pack.
 */
#include "pdf/text/PdfContentRecognizer.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/content/PdfAnnotationAppearances.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <cmath>
#include <new>

namespace pdf {

namespace {

double lengthOf(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Runs the normal appearances of the page's annotations that the page shows (not Hidden, not NoView).
void recognizeAnnotations(PdfPage& page, PdfContentInterpreter& interpreter,
                          PdfDocumentContentRecognizer& recognizer, const PdfMatrix& initial) {
    recognizer.setInAnnotation(true);
    // Annotation flag bits 2 and 32 exclude an annotation. The setInAnnotation calls bracket the
    // run so that images, and with rmExcludeField text, from appearances can be left out.
    runAnnotationAppearances(page, interpreter, initial, [](int flags) { return (flags & (2 | 32)) == 0; });
    recognizer.setInAnnotation(false);
}

} // namespace

// Translating by minus the crop box's lower left puts it at the origin. For example, crop
// (50,50)-(600,800) gives a page area of 550 by 750, which is the rectangle the parser gets.
PdfDocumentContentRecognizer::PdfDocumentContentRecognizer(PdfRectangle cropBox, unsigned flags)
    : m_initial(PdfMatrix::translation(-cropBox.left, -cropBox.bottom)), m_flags(flags),
      m_parser(PdfRectangle{0, 0, cropBox.width(), cropBox.height()}) {}

PdfDocumentContentRecognizer::~PdfDocumentContentRecognizer() = default;

void PdfDocumentContentRecognizer::parse(PdfRecognizedContent& content) {
    m_parser.parse(content);
    // Images are appended newest first.
    content.images.insert(content.images.end(), m_images.rbegin(), m_images.rend());
}

void PdfDocumentContentRecognizer::drawImage(const Ref<PdfStream>& image, int32_t number,
                                             const PdfResources*) {
    if (!(m_flags & rmImages) || m_inAnnotation) return;
    const PdfMatrix& ctm = interpreter().state().ctm;
    if (!ctm.isFinite()) return;
    // The unit square is image space, so its transform under the CTM is the rectangle the image
    // covers; kUndefined becomes -1.
    m_images.push_back({ctm.transformRect({0, 0, 1, 1}), number == kUndefined ? -1 : number});
}

void PdfDocumentContentRecognizer::drawGlyphs(const PdfGlyphRun& glyphRun) {
    if (!(m_flags & rmText)) return;
    if ((m_flags & rmExcludeField) && m_inAnnotation) return;
    if (!glyphRun.font || !glyphRun.glyphs || !glyphRun.positions || glyphRun.glyphs->empty()) return;
    const PdfFont& font = *glyphRun.font;
    const std::vector<PdfGlyph>& glyphs = *glyphRun.glyphs;
    const std::vector<PdfPoint>& positions = *glyphRun.positions;
    const PdfMatrix& runToDevice = glyphRun.runToDevice;
    if (!runToDevice.isFinite()) return;
    // One run object is reused for every call; each field it carries is set again below.
    PdfTextRun& run = m_run;
    run.runToPage = runToDevice;
    PdfMatrix fm = font.fontMatrix();
    double ascent = font.ascent(), descent = font.descent();
    // Fallback metrics in thousandths of an em, used when the font's metrics are non-finite or
    // give no height.
    if (!std::isfinite(ascent) || !std::isfinite(descent) || (ascent <= 0 && descent >= 0))
        ascent = 800, descent = -200;
    if (font.isType3()) {
        // Glyph space of the font matrix: its vertical scale takes the metrics to text space.
        double vs = fm.d;
        // For example, fm.d 0.001 and ascent 800 give 0.8; the swap keeps ascent above descent
        // when the matrix flips.
        run.ascent = ascent * vs, run.descent = descent * vs;
        if (run.ascent < run.descent) std::swap(run.ascent, run.descent);
        PdfMatrix g = fm * runToDevice;
        // The angle comes from glyph space to device space, so a rotation in the Type 3 font
        // matrix is taken into account.
        run.angleOverride = std::atan2(g.b, g.a);
        // A zero vertical scale or an undefined angle drops the whole run.
        if (!(std::fabs(vs) > 0) || !std::isfinite(run.angleOverride)) return;
    } else {
        run.ascent = ascent / 1000, run.descent = descent / 1000;
        // NaN marks that no angle override applies.
        run.angleOverride = std::numeric_limits<double>::quiet_NaN();
    }
    // Character spacing in page units: Tc scaled like the text's horizontal extent.
    double fontSize = std::fabs(glyphRun.fontSize);
    double hs = lengthOf(runToDevice.a, runToDevice.b);
    // For example, font size 10 and runToDevice.a 20 give hs/fontSize 2, so Tc 1 becomes 2 page
    // units.
    run.charSpacing = fontSize > 0 ? glyphRun.charSpacing * hs / fontSize : 0;
    run.glyphs.resize(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        PdfTextRunGlyph& g = run.glyphs[i];
        g.text = glyphs[i].unicode;
        g.origin = i < positions.size() ? positions[i] : PdfPoint{};
        double w = glyphs[i].width;
        // The negated test also catches NaN. For example, positions at x 0 and 0.6 give width 0.6;
        // the last glyph falls back to 0.5.
        if (!(w > 0) || !std::isfinite(w)) {
            // A font without widths: the distance to the next glyph, else half an em.
            double next = i + 1 < positions.size() ? positions[i + 1].x - positions[i].x : 0;
            w = next > 0 && std::isfinite(next) ? next : 0.5;
        }
        g.width = w;
    }
    m_parser.addRun(run);
}

std::shared_ptr<PdfRecognizedContent> recognizePage(PdfDocument& document, int pageIndex, unsigned flags,
                                                    const std::function<bool()>& cancelled) {
    auto content = std::make_shared<PdfRecognizedContent>();
    content->pageIndex = pageIndex;
    PdfPage* page = document.page(pageIndex);
    if (!page) return content;
    // The page stays locked until the content has been built and the page packed.
    std::lock_guard<std::recursive_mutex> lock(page->lock());
    PdfRenderContext context;
    context.document = &document;
    context.cancelCallback = cancelled;
    PdfRectangle crop;
    // The crop falls back to the media box when empty; if reading the boxes fails, crop keeps its
    // default.
    try {
        crop = page->cropBox().normalized();
        if (crop.isEmpty()) crop = page->mediaBox().normalized();
    } catch (const PdfAbortException&) {
    } catch (const PdfException&) {
    }
    content->cropBox = crop;
    PdfDocumentContentRecognizer recognizer(crop, flags);
    PdfContentInterpreter interpreter(context, recognizer);
    interpreter.setInitialMatrix(recognizer.initialMatrix());
    try {
        if (!context.isCancelled()) {
            std::string data = page->contentData();
            auto commands = PdfContentParser::parse(data, page->resources());
            // The content bytes are released before execution, so they are not held while the
            // commands run.
            data.clear();
            data.shrink_to_fit();
            // Saving once and then restoring to depth 0 undoes any unbalanced saves in the stream,
            // so annotations start from the initial state.
            interpreter.saveState();
            interpreter.execute(*commands, page->resources());
            while (interpreter.stackDepth() > 0)
                interpreter.restoreState();
        }
        if ((flags & rmAnnotations) && !context.isCancelled())
            recognizeAnnotations(*page, interpreter, recognizer, recognizer.initialMatrix());
    } catch (const PdfAbortException&) {
    } catch (const PdfException&) {
    }
    // Reached after a failure or a cancellation as well, so whatever was recognized before it is
    // kept.
    interpreter.finish();
    recognizer.parse(*content);
    try {
        // A failure to pack does not affect the result.
        page->pack();
    } catch (const std::exception&) {
    }
    return content;
}

} // namespace pdf
