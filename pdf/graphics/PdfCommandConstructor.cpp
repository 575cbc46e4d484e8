/*
 * Builds a PDF content stream as text. Each call appends its operands and operator to m_out, each
 * token preceded by a space, in call order. Named resources such as graphics states, patterns,
 * fonts and XObjects are registered in the resource dictionary through resourceName. A stack of
 * matrices mirrors q/Q so that m_ctm follows cm operators. The form subclass takes its resources
 * from a form stream, sets its BBox and Matrix, and finish() replaces the stream's data with
 * everything written so far.
 */
#include "pdf/graphics/PdfCommandConstructor.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfUtils.h"

#include <cmath>

namespace pdf {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes each byte as two uppercase hex digits. For example, the bytes 0x00 0xFF become <00FF>.
std::string hexString(std::string_view bytes) {
    std::string s = "<";
    for (unsigned char b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s + ">";
}

} // namespace

// Without a resource dictionary a new one is created, resolving through the repository when one is
// given.
PdfCommandConstructor::PdfCommandConstructor(Ref<PdfDictionary> resources, PdfDocumentRepository* repository)
    : m_resources(resources ? std::move(resources) : makeRef<PdfDictionary>(repository)),
      m_repository(repository) {}

void PdfCommandConstructor::number(double v) {
    // Infinite or NaN values are written as 0, so the stream always holds a number.
    if (!std::isfinite(v)) v = 0;
    m_out += ' ';
    m_out += PdfUtils::formatReal(v);
}

void PdfCommandConstructor::op(const char* o) {
    m_out += ' ';
    m_out += o;
}

void PdfCommandConstructor::point(double x, double y) {
    number(x);
    number(y);
}

void PdfCommandConstructor::saveGraphicsState() {
    // The matrix stack grows in step with q, so restoreGraphicsState can bring back the CTM.
    m_stack.push_back(m_ctm);
    op("q");
}

void PdfCommandConstructor::restoreGraphicsState() {
    // An unmatched restore still writes Q but keeps the current matrix.
    if (!m_stack.empty()) {
        m_ctm = m_stack.back();
        m_stack.pop_back();
    }
    op("Q");
}

void PdfCommandConstructor::modifyTransformationMatrix(const PdfMatrix& m) {
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        number(v);
    op("cm");
    // As the cm operator does, the new matrix is multiplied in front of the current one.
    m_ctm = m * m_ctm;
}

void PdfCommandConstructor::setLineWidth(double w) {
    number(w), op("w");
}
void PdfCommandConstructor::setMiterLimit(double m) {
    number(m), op("M");
}
void PdfCommandConstructor::setCharacterSpacing(double s) {
    number(s), op("Tc");
}
void PdfCommandConstructor::setWordSpacing(double s) {
    number(s), op("Tw");
}
void PdfCommandConstructor::setTextHorizontalScaling(double s) {
    number(s), op("Tz");
}
void PdfCommandConstructor::setLineCapStyle(int s) {
    m_out += ' ' + std::to_string(s), op("J");
}
void PdfCommandConstructor::setLineJoinStyle(int s) {
    m_out += ' ' + std::to_string(s), op("j");
}
void PdfCommandConstructor::setTextRenderingMode(int m) {
    m_out += ' ' + std::to_string(m), op("Tr");
}

// For example, dash {3, 2} with phase 0 writes "[ 3 2 ] 0 d". An empty dash gives a solid line.
void PdfCommandConstructor::setLineStyle(const std::vector<double>& dash, double phase) {
    m_out += " [";
    for (double d : dash)
        number(d);
    m_out += " ]";
    number(phase);
    op("d");
}

std::string PdfCommandConstructor::resourceName(const std::string& category, const Ref<PdfBase>& object,
                                                const char* prefix) {
    // The category subdictionary, such as ExtGState, is created on first use.
    Ref<PdfDictionary> group = m_resources->getDictionary(category);
    if (!group) {
        group = makeRef<PdfDictionary>(m_resources->resolver());
        m_resources->set(category, group);
    }
    // An unnumbered stream is added to the repository when there is one, so it is referenced
    // indirectly. Dictionaries stay inline.
    if (object->number() <= 0 && m_repository && object->asStream()) m_repository->addObject(object);
    const int32_t number = object->number() > 0 ? object->number() : kUndefined;
    // An existing name is reused when it holds the same object or a reference with the same
    // number. Because objects are compared by identity, two equal but separate dictionaries get
    // two names.
    for (const auto& [key, value] : group->entries()) {
        if (value.get() == object.get()) return key;
        if (number != kUndefined && value && value->asReference() && value->asReference()->number() == number)
            return key;
    }
    std::string name;
    // Takes the first free name counting from 1, for example GS1 and then GS2.
    for (int i = 1;; ++i) {
        name = prefix + std::to_string(i);
        if (!group->contains(name)) break;
    }
    if (number != kUndefined)
        group->setReference(name, number);
    else
        group->set(name, object);
    return name;
}

// A negative alpha leaves that key out. For example, (-1, 0.5) gives only /ca 0.5.
Ref<PdfDictionary> PdfCommandConstructor::makeGraphicsState(double strokingAlpha, double nonStrokingAlpha) {
    auto gs = makeRef<PdfDictionary>();
    gs->setName("Type", "ExtGState");
    if (strokingAlpha >= 0) gs->setDouble("CA", strokingAlpha);
    if (nonStrokingAlpha >= 0) gs->setDouble("ca", nonStrokingAlpha);
    return gs;
}

void PdfCommandConstructor::setGraphicsStateParameters(const Ref<PdfDictionary>& state) {
    m_out += " /" + resourceName("ExtGState", state, "GS");
    op("gs");
}

void PdfCommandConstructor::color(const PdfColorComponents& c, bool stroking) {
    // An empty colour writes nothing, leaving the current colour in effect.
    if (c.empty()) return;
    for (double v : c)
        number(v);
    // The component count picks the operator: 1 for gray, 4 for CMYK, and any other count for RGB.
    // For example, {1, 1, 0} as fill writes "1 1 0 rg".
    if (c.size() == 1)
        op(stroking ? "G" : "g");
    else if (c.size() == 4)
        op(stroking ? "K" : "k");
    else
        op(stroking ? "RG" : "rg");
}

void PdfCommandConstructor::setColorForStrokingOperations(const PdfColorComponents& c) {
    color(c, true);
}
void PdfCommandConstructor::setColorForNonStrokingOperations(const PdfColorComponents& c) {
    color(c, false);
}

void PdfCommandConstructor::setPatternForStrokingOperations(const Ref<PdfBase>& pattern,
                                                            const PdfColorComponents& c) {
    // Selects the Pattern colour space, then writes any components followed by the pattern's
    // resource name.
    m_out += " /Pattern";
    op("CS");
    for (double v : c)
        number(v);
    m_out += " /" + resourceName("Pattern", pattern, "P");
    op("SCN");
}

void PdfCommandConstructor::setPatternForNonStrokingOperations(const Ref<PdfBase>& pattern,
                                                               const PdfColorComponents& c) {
    m_out += " /Pattern";
    op("cs");
    for (double v : c)
        number(v);
    m_out += " /" + resourceName("Pattern", pattern, "P");
    op("scn");
}

void PdfCommandConstructor::setColorForNonStrokingOperations(double r, double g, double b, double alpha) {
    // The alpha is set through a new ExtGState before the colour, and it stays in effect until the
    // state is restored.
    if (alpha != 1) setGraphicsStateParameters(makeGraphicsState(-1, alpha));
    color({r, g, b}, false);
}

void PdfCommandConstructor::moveTo(double x, double y) {
    point(x, y), op("m");
}
void PdfCommandConstructor::lineTo(double x, double y) {
    point(x, y), op("l");
}
void PdfCommandConstructor::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    point(x1, y1), point(x2, y2), point(x3, y3), op("c");
}

void PdfCommandConstructor::appendRectangle(const PdfRectangle& r) {
    // The re operator takes the width and height, not the opposite corner.
    point(r.left, r.bottom), point(r.width(), r.height()), op("re");
}
void PdfCommandConstructor::drawRectangle(const PdfRectangle& r) {
    appendRectangle(r), op("S");
}
void PdfCommandConstructor::fillRectangle(const PdfRectangle& r) {
    appendRectangle(r), op("f");
}

void PdfCommandConstructor::appendPolygon(const std::vector<PdfPoint>& points) {
    // With fewer than two points nothing is appended, but the draw and fill methods still write
    // their painting operator.
    if (points.size() < 2) return;
    moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        lineTo(points[i].x, points[i].y);
}

void PdfCommandConstructor::drawLine(PdfPoint a, PdfPoint b) {
    appendPolygon({a, b}), op("S");
}
void PdfCommandConstructor::drawLines(const std::vector<PdfPoint>& points) {
    appendPolygon(points), op("S");
}
void PdfCommandConstructor::drawPolygon(const std::vector<PdfPoint>& points) {
    appendPolygon(points), op("s");
}
void PdfCommandConstructor::fillPolygon(const std::vector<PdfPoint>& points, bool nonzero) {
    appendPolygon(points), op(nonzero ? "f" : "f*");
}

void PdfCommandConstructor::appendEllipse(const PdfRectangle& r) {
    // The curve makes four quarter arcs counter-clockwise from the right midpoint. Control points
    // are offset from each midpoint by the factor times the width or height. The path is not
    // closed here; callers add h.
    const double k = kEllipticFactor, g = k * r.width(), h = k * r.height();
    const double mx = (double(r.left) + r.right) / 2, my = (double(r.bottom) + r.top) / 2;
    const double left = r.left, right = r.right, bottom = r.bottom, top = r.top;
    moveTo(right, my);
    curveTo(right, top - h, right - g, top, mx, top);
    curveTo(left + g, top, left, top - h, left, my);
    curveTo(left, bottom + h, left + g, bottom, mx, bottom);
    curveTo(right - g, bottom, right, bottom + h, right, my);
}

void PdfCommandConstructor::drawEllipse(const PdfRectangle& r) {
    appendEllipse(r), op("s");
}
void PdfCommandConstructor::fillEllipse(const PdfRectangle& r) {
    // Adds the close operator before filling, because appendEllipse leaves the path open.
    appendEllipse(r), op("h"), op("f");
}
void PdfCommandConstructor::fillPath(bool nonzero) {
    op(nonzero ? "f" : "f*");
}
void PdfCommandConstructor::strokePath() {
    op("S");
}
void PdfCommandConstructor::closePath() {
    op("h");
}
void PdfCommandConstructor::closeAndStrokePath() {
    op("s");
}
void PdfCommandConstructor::fillAndStrokePath(bool nonzero) {
    op(nonzero ? "B" : "B*");
}
void PdfCommandConstructor::endPath() {
    op("n");
}
void PdfCommandConstructor::intersectClip(const PdfRectangle& r) {
    appendRectangle(r), op("W"), op("n");
}
void PdfCommandConstructor::intersectClip(bool nonzero) {
    op(nonzero ? "W" : "W*"), op("n");
}

void PdfCommandConstructor::drawXObject(const Ref<PdfStream>& xobject, const PdfMatrix& m) {
    if (!xobject) return;
    const std::string name = resourceName("XObject", xobject, "X");
    // The cm is wrapped in q/Q so it does not outlast the Do. This is why m_ctm is left unchanged.
    op("q");
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        number(v);
    op("cm");
    m_out += " /" + name;
    op("Do");
    op("Q");
}

void PdfCommandConstructor::drawImage(const Ref<PdfStream>& image, const PdfRectangle& r) {
    // The image's unit square is scaled to the rectangle and moved to its lower-left corner. The
    // absolute height keeps the image upright when the rectangle's height is negative.
    drawXObject(image, {r.width(), 0, 0, std::fabs(r.height()), r.left, r.bottom});
}

void PdfCommandConstructor::beginText() {
    op("BT");
}
void PdfCommandConstructor::endText() {
    op("ET");
}

void PdfCommandConstructor::setTextFont(const Ref<PdfDictionary>& font, double size) {
    if (!font) return;
    m_out += " /" + resourceName("Font", font, "F");
    number(size);
    op("Tf");
}

void PdfCommandConstructor::setTextMatrix(const PdfMatrix& m) {
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        number(v);
    op("Tm");
}

void PdfCommandConstructor::setObliqueTextMatrix(double x, double y) {
    // The 0.333 in the matrix's c slot shifts x by a third of y, so glyphs lean to the right.
    m_out += " 1 0 0.333 1";
    point(x, y);
    op("Tm");
}

void PdfCommandConstructor::startTextLineWithOffsets(double x, double y) {
    point(x, y), op("Td");
}

// offsets[i] belongs before byte i, and a further entry at index bytes.size() goes after the last
// byte. For offsets {0, 50, 0, -20} on three bytes the output is "[ <b0> 50 <b1b2> -20 ] TJ".
void PdfCommandConstructor::showText(std::string_view bytes, const std::vector<double>& offsets) {
    if (bytes.empty()) return;
    if (offsets.empty()) {
        m_out += ' ' + hexString(bytes);
        op("Tj");
        return;
    }
    m_out += " [";
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        // A new run starts at each byte with a non-zero offset, and at the end of the bytes.
        const bool newRun = i == bytes.size() || (i > start && i < offsets.size() && offsets[i] != 0);
        if (!newRun) continue;
        if (start < offsets.size() && offsets[start] != 0) number(offsets[start]);
        m_out += ' ' + hexString(bytes.substr(start, i - start));
        start = i;
    }
    // Writes the trailing offset, if any, after the last run.
    if (offsets.size() > bytes.size() && offsets.back() != 0) number(offsets.back());
    m_out += " ]";
    op("TJ");
}

void PdfCommandConstructor::beginMarkedContent() {
    m_out += " /Tx", op("BMC");
}
void PdfCommandConstructor::endMarkedContent() {
    op("EMC");
}

// Appends the bytes verbatim after a space, with no checking.
void PdfCommandConstructor::addCommands(std::string_view bytes) {
    m_out += ' ';
    m_out.append(bytes);
}

// ---- forms --------------------------------------------------------------------------------------

namespace {
Ref<PdfDictionary> formResources(const Ref<PdfStream>& form) {
    Ref<PdfDictionary> resources = form->dictionary()->getDictionary("Resources");
    // A missing or indirect resource dictionary is replaced by a direct shallow copy, so resources
    // added here never change a dictionary shared with other objects.
    if (!resources || form->dictionary()->getRaw("Resources")->asReference()) {
        // A shared (indirect) resource dictionary stays untouched: the form gets its own copy.
        auto own = makeRef<PdfDictionary>();
        if (resources)
            for (const auto& [key, value] : resources->entries())
                own->set(key, value);
        form->dictionary()->set("Resources", own);
        resources = own;
    }
    return resources;
}
} // namespace

PdfXFormCommandConstructor::PdfXFormCommandConstructor(Ref<PdfStream> form, PdfDocumentRepository* repository)
    : PdfCommandConstructor(formResources(form), repository), m_form(std::move(form)) {}

// Returns the largest square centred in the BBox. For example, a BBox of 0 0 20 10 gives 5 0 15
// 10.
PdfRectangle PdfXFormCommandConstructor::contentSquare() const {
    const PdfRectangle box = m_form->dictionary()->getRectangle("BBox");
    const float side = std::min(box.width(), box.height());
    const float cx = (box.left + box.right) / 2, cy = (box.bottom + box.top) / 2;
    return {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
}

void PdfXFormCommandConstructor::setBBox(const PdfRectangle& box, const PdfMatrix& matrix) {
    PdfDictionary& d = *m_form->dictionary();
    d.setName("Type", "XObject");
    d.setName("Subtype", "Form");
    d.setRectangle("BBox", box);
    // An identity matrix removes /Matrix instead of writing the default.
    if (matrix.isIdentity())
        d.remove("Matrix");
    else
        d.setMatrix("Matrix", matrix);
}

// Replaces the stream's data with everything written so far, so it belongs after the last drawing
// call.
void PdfXFormCommandConstructor::finish() {
    m_form->setDecodedData(m_out);
}

} // namespace pdf
