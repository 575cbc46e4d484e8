/*
 * Executes parsed command lists against a PdfDevice, keeping the graphics state, a save stack, the
 * path under construction and the text matrices. execute installs the resources and runs each
 * command through run, which updates state or builds paths in device space through the CTM.
 * Painting, clipping, text, images and shadings are forwarded to the device, with beforePaint
 * called first. Forms, Type 3 glyph procedures and shadings pass through PdfNestingGuard, whose
 * depth and object path live in the shared PdfRenderContext, and forms and glyphs run inside
 * NestedContent, which locks the save stack below their entry. While m_hidden is above zero,
 * content that is switched off still changes state but paints nothing.
 */
#include "pdf/graphics/content/PdfContentInterpreter.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/graphics/content/PdfFormCache.h"
#include "pdf/graphics/content/PdfOptionalContent.h"
#include "pdf/model/PdfDocument.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pdf {

namespace {

using O = PdfOperator;

// Non-finite input gives the default, anything else is clamped: clampFinite(NaN, 0, 1e6, 1) is 1
// and clampFinite(2e7, 0, 1e6, 1) is 1e6.
double clampFinite(double v, double lo, double hi, double def) {
    if (!std::isfinite(v)) return def;
    return std::clamp(v, lo, hi);
}

PdfBlendMode blendModeOf(const Ref<PdfBase>& value) {
    // The index in this list is cast to PdfBlendMode, so its order must follow that enum's order.
    static const char* names[] = {"Normal",    "Compatible", "Multiply",   "Screen",    "Overlay",
                                  "Darken",    "Lighten",    "ColorDodge", "ColorBurn", "HardLight",
                                  "SoftLight", "Difference", "Exclusion",  "Hue",       "Saturation",
                                  "Color",     "Luminosity"};
    const PdfName* name = value ? value->asName() : nullptr;
    // An array gives its first entry that resolves to a known non-Normal mode or is literally
    // /Normal: [/Foo /Multiply] gives Multiply and [/Foo /Normal /Screen] gives Normal.
    if (!name && value && value->asArray() && value->asArray()->count() > 0) {
        // An array lists modes in order of preference: the first one we know.
        auto a = value->asArray();
        for (size_t i = 0; i < a->count(); ++i) {
            auto m = blendModeOf(a->get(i));
            if (m != PdfBlendMode::Normal || a->getName(i) == "Normal") return m;
        }
    }
    // An array with no recognised entry, a non-name value or null all give Normal.
    if (!name) return PdfBlendMode::Normal;
    for (size_t i = 0; i < std::size(names); ++i)
        if (name->is(names[i])) return PdfBlendMode(i);
    return PdfBlendMode::Normal;
}

PdfMarkedContent markedContentOf(const PdfCommand& c) {
    PdfMarkedContent content;
    if (c.operand && c.operand->asName()) content.tag = c.operand->asName()->name();
    // A resource that is not a dictionary leaves the properties null, but its number is still
    // recorded.
    if (c.resource) {
        content.properties = Ref<PdfDictionary>(c.resource->asDictionary());
        content.propertiesNumber = c.resourceNumber;
    }
    // The resource name is kept even when it could not be resolved.
    content.propertiesName = c.name;
    return content;
}

} // namespace

bool PdfRenderContext::onPath(int32_t number) const {
    // kUndefined never counts as being on the path, so anonymous content can always enter.
    return number != kUndefined &&
           std::find(objectPath.begin(), objectPath.end(), number) != objectPath.end();
}

PdfNestingGuard::PdfNestingGuard(PdfRenderContext& context, int32_t number) : m_context(context) {
    // Entry is refused past kMaxDepth, or when the object is already being drawn further up: a
    // form A that draws B that draws A stops at the second A.
    if (context.depth >= PdfRenderContext::kMaxDepth || context.onPath(number)) return;
    ++context.depth;
    // Unnumbered content still counts towards the depth, but it adds nothing to the path.
    if (number != kUndefined) {
        context.objectPath.push_back(number);
        m_pushed = true;
    }
    m_entered = true;
}

PdfNestingGuard::~PdfNestingGuard() {
    // Only what the constructor did is undone, so a refused guard changes nothing on destruction.
    if (!m_entered) return;
    --m_context.depth;
    if (m_pushed) m_context.objectPath.pop_back();
}

PdfContentInterpreter::PdfContentInterpreter(PdfRenderContext& context, PdfDevice& device)
    : m_context(context), m_device(device) {
    // The device is told which interpreter drives it.
    device.m_interpreter = this;
}

PdfContentInterpreter::~PdfContentInterpreter() = default;

void PdfContentInterpreter::setInitialMatrix(const PdfMatrix& m) {
    m_state.ctm = m;
    // m_baseMatrix is set as well; runForm moves it to each form's space and NestedContent puts it
    // back.
    m_baseMatrix = m;
}

void PdfContentInterpreter::execute(const PdfCommandList& commands, const PdfResources* resources) {
    {
        // The caller's resources come back however the commands end (out of memory included).
        struct RestoreResources {
            const PdfResources*& slot;
            const PdfResources* value;
            ~RestoreResources() { slot = value; }
        } restore{m_resources, m_resources};
        // The resources are swapped only after the restorer is armed, so the caller's pointer
        // returns even when runEach throws.
        m_resources = resources;
        runEach(commands.commands);
    }
    // Only the outermost run signals the end to the device; forms and glyphs run inside a nesting
    // guard, so their depth is above zero.
    if (m_context.depth == 0) m_device.commandsFinished();
}

void PdfContentInterpreter::runEach(const std::vector<PdfCommand>& commands) {
    // A command that fails on malformed input is stepped over and counted; out-of-memory and
    // anything else passes on.
    for (const auto& command : commands) {
        // Cancellation is checked between commands, never within one.
        if (m_context.isCancelled()) break;
        try {
            run(command);
        } catch (const PdfAbortException&) {
            // Both exception types count as one skipped command, and execution goes on with the
            // next.
            ++m_context.skippedCommands;
        } catch (const PdfException&) {
            ++m_context.skippedCommands;
        }
    }
}

std::shared_ptr<PdfCommandList> PdfContentInterpreter::commandsOf(const Ref<PdfStream>& stream,
                                                                  const PdfResources* resources) {
    // A null stream gives an empty list, so callers can always dereference the result.
    if (!stream) return std::make_shared<PdfCommandList>();
    if (m_context.document) {
        // With a document, the document's form cache is asked for the commands and given a parser
        // to use; without one, the stream is parsed on every call.
        return m_context.document->store<PdfFormCache>().commands(
            stream, [&] { return PdfContentParser::parse(stream->decodedData(), resources); });
    }
    return PdfContentParser::parse(stream->decodedData(), resources);
}

void PdfContentInterpreter::saveState() {
    m_device.beforePaint();
    m_stack.push_back(m_state);
    m_device.stateSaved();
}

void PdfContentInterpreter::restoreState() {
    // m_stackLock keeps nested content from popping states saved outside it; at the top level the
    // lock is 0, so a Q on an empty stack is ignored.
    if (m_stack.size() <= m_stackLock) return; // a surplus "Q" changes nothing
    m_device.beforePaint();
    m_state = std::move(m_stack.back());
    m_stack.pop_back();
    m_device.stateRestored();
}

void PdfContentInterpreter::addPoint(PdfDevicePath::Op op, double x, double y) {
    // Points are stored in device space, while m_current stays in user space for later segments.
    PdfPoint d = m_state.ctm.apply(x, y);
    if (op == PdfDevicePath::Line && m_hasCurrent) {
        PdfPoint prev = m_state.ctm.apply(m_current);
        // A segment clears m_pathFlat only when it moves in both x and y in device space: (0,0) to
        // (10,0) keeps the path flat, while (0,0) to (10,10) does not.
        if (std::fabs(prev.x - d.x) > 1e-6 && std::fabs(prev.y - d.y) > 1e-6) m_pathFlat = false;
    }
    if (op == PdfDevicePath::Move)
        m_path.moveTo(d.x, d.y);
    else
        m_path.lineTo(d.x, d.y);
    m_current = {x, y};
}

void PdfContentInterpreter::closeSubpath() {
    if (!m_hasCurrent) return;
    // A closing line is added only when the current point differs from the subpath start.
    if (!(m_current == m_start)) addPoint(PdfDevicePath::Line, m_start.x, m_start.y);
    m_path.close();
    m_current = m_start;
}

void PdfContentInterpreter::endPath() {
    // A pending W or W* clips with the path only once the path ends, after any fill or stroke; a
    // value of 2 means even-odd.
    if (m_pendingClip && !m_path.empty()) {
        m_device.beforePaint();
        m_device.clipPath(m_path, m_pendingClip == 2);
    }
    // The pending clip is cleared even when the path was empty, so it never carries over to the
    // next path.
    m_pendingClip = 0;
    m_path.clear();
    m_hasCurrent = false;
    m_pathFlat = true;
}

void PdfContentInterpreter::paint(bool fill, bool stroke, bool evenOdd, bool close) {
    if (close) closeSubpath();
    // Hidden content still ends the path below, so its clip still applies.
    if (!m_path.empty() && !m_hidden) {
        m_device.beforePaint();
        if (fill) m_device.fillPath(m_path, evenOdd, m_pathFlat);
        if (stroke) m_device.strokePath(m_path, m_pathFlat);
    }
    endPath();
}

void PdfContentInterpreter::run(const PdfCommand& c) {
    const auto& n = c.numbers;
    // Missing operands read as 0.
    auto num = [&](size_t i) { return i < n.size() ? n[i] : 0.0; };
    switch (c.op) {
    case O::SaveState:
        saveState();
        break;
    case O::RestoreState:
        restoreState();
        break;
    case O::Transform: {
        PdfMatrix m{num(0), num(1), num(2), num(3), num(4), num(5)};
        // The new matrix applies before the existing CTM; a non-finite matrix is ignored.
        if (m.isFinite()) m_state.ctm = m * m_state.ctm;
        break;
    }
    case O::LineWidth:
        // Negative widths take their absolute value; NaN gives width 1.
        m_state.lineWidth = clampFinite(std::fabs(num(0)), 0, 1e6, 1);
        break;
    case O::LineCap:
        m_state.lineCap = std::clamp(int(num(0)), 0, 2);
        break;
    case O::LineJoin:
        m_state.lineJoin = std::clamp(int(num(0)), 0, 2);
        break;
    case O::MiterLimit:
        m_state.miterLimit = clampFinite(num(0), 1, 1e6, 10);
        break;
    case O::Dash: {
        m_state.dash.clear();
        if (c.operand && c.operand->asArray()) {
            for (double d : c.operand->asArray()->toDoubles()) {
                // At most 64 dash entries are kept; non-finite entries become 0 and negatives
                // their absolute value.
                if (m_state.dash.size() >= 64) break;
                m_state.dash.push_back(std::isfinite(d) ? std::fabs(d) : 0.0);
            }
        }
        m_state.dashPhase = clampFinite(num(0), -1e6, 1e6, 0);
        break;
    }
    // Rendering intent is ignored.
    case O::Intent:
        break;
    case O::Flatness:
        m_state.flatness = clampFinite(num(0), 0, 100, 1);
        break;
    case O::ExtGState:
        applyExtGState(c.resource);
        break;
    case O::MoveTo:
        // m sets both the current point and the subpath start that closeSubpath returns to.
        m_current = m_start = {num(0), num(1)};
        addPoint(PdfDevicePath::Move, num(0), num(1));
        m_hasCurrent = true;
        break;
    case O::LineTo:
        // l without a current point is ignored.
        if (m_hasCurrent) addPoint(PdfDevicePath::Line, num(0), num(1));
        break;
    case O::CurveTo:
    case O::CurveToV:
    case O::CurveToY: {
        if (!m_hasCurrent) break;
        PdfPoint p1, p2, p3;
        // v takes the current point as its first control point, and y reuses its second control
        // point as the end point.
        if (c.op == O::CurveTo)
            p1 = {num(0), num(1)}, p2 = {num(2), num(3)}, p3 = {num(4), num(5)};
        else if (c.op == O::CurveToV)
            p1 = m_current, p2 = {num(0), num(1)}, p3 = {num(2), num(3)};
        else
            p1 = {num(0), num(1)}, p2 = {num(2), num(3)}, p3 = p2;
        PdfPoint d1 = m_state.ctm.apply(p1), d2 = m_state.ctm.apply(p2), d3 = m_state.ctm.apply(p3);
        m_path.curveTo(d1.x, d1.y, d2.x, d2.y, d3.x, d3.y);
        m_current = p3;
        // Curves always make the path non-flat.
        m_pathFlat = false;
        break;
    }
    case O::ClosePath:
        closeSubpath();
        break;
    case O::Rectangle: {
        double x = num(0), y = num(1), w = num(2), h = num(3);
        m_start = {x, y};
        addPoint(PdfDevicePath::Move, x, y);
        // The current point is marked before the three lines, so addPoint checks their flatness.
        m_hasCurrent = true;
        addPoint(PdfDevicePath::Line, x + w, y);
        addPoint(PdfDevicePath::Line, x + w, y + h);
        addPoint(PdfDevicePath::Line, x, y + h);
        m_path.close();
        m_current = m_start;
        break;
    }
    case O::Stroke:
        paint(false, true, false, false);
        break;
    case O::CloseStroke:
        paint(false, true, false, true);
        break;
    case O::Fill:
        paint(true, false, false, false);
        break;
    case O::FillEvenOdd:
        paint(true, false, true, false);
        break;
    case O::FillStroke:
        paint(true, true, false, false);
        break;
    case O::FillStrokeEvenOdd:
        paint(true, true, true, false);
        break;
    case O::CloseFillStroke:
        paint(true, true, false, true);
        break;
    case O::CloseFillStrokeEvenOdd:
        paint(true, true, true, true);
        break;
    case O::EndPath:
        endPath();
        break;
    case O::Clip:
        // W and W* only mark the clip; endPath applies it at the next painting operator or n.
        m_pendingClip = 1;
        break;
    case O::ClipEvenOdd:
        m_pendingClip = 2;
        break;
    case O::StrokeSpace:
        setSpace(c, false);
        break;
    case O::FillSpace:
        setSpace(c, true);
        break;
    case O::StrokeColor:
    case O::StrokeColorN:
        setColor(c, false);
        break;
    case O::FillColor:
    case O::FillColorN:
        setColor(c, true);
        break;
    case O::StrokeGray:
    case O::FillGray:
    case O::StrokeRgb:
    case O::FillRgb:
    case O::StrokeCmyk:
    case O::FillCmyk: {
        bool fill = c.op == O::FillGray || c.op == O::FillRgb || c.op == O::FillCmyk;
        // Each operator fixes its device space and clears any pattern, so a later sc on this side
        // reads plain components.
        auto space = (c.op == O::StrokeGray || c.op == O::FillGray) ? PdfRenderColorSpace::deviceGray()
                     : (c.op == O::StrokeRgb || c.op == O::FillRgb) ? PdfRenderColorSpace::deviceRgb()
                                                                    : PdfRenderColorSpace::deviceCmyk();
        std::vector<double> comps(n.begin(), n.end());
        // Components are clamped to [0, 1] and NaN becomes 0; their count is not checked against
        // the space.
        for (double& v : comps)
            v = clampFinite(v, 0, 1, 0);
        if (fill) {
            m_state.fillSpace = space, m_state.fillColor = std::move(comps), m_state.fillPattern = nullptr;
        } else {
            m_state.strokeSpace = space, m_state.strokeColor = std::move(comps),
            m_state.strokePattern = nullptr;
        }
        break;
    }
    case O::BeginText:
        m_inText = true;
        // BT resets both the text matrix and the line matrix.
        m_tm = m_tlm = PdfMatrix::identity();
        break;
    case O::EndText:
        m_inText = false;
        m_device.textEnded();
        break;
    case O::CharSpacing:
        m_state.charSpacing = clampFinite(num(0), -1e6, 1e6, 0);
        break;
    case O::WordSpacing:
        m_state.wordSpacing = clampFinite(num(0), -1e6, 1e6, 0);
        break;
    case O::HorizontalScaling:
        // Horizontal scaling is a percentage; showText divides it by 100.
        m_state.horizontalScaling = clampFinite(num(0), -1e6, 1e6, 100);
        break;
    case O::Leading:
        m_state.leading = clampFinite(num(0), -1e6, 1e6, 0);
        break;
    case O::Font:
        // An unresolved font resource or a failed load keeps the previous font and size.
        if (c.resource) {
            if (Ref<PdfFont> font = loadFont(c.resource, c.resourceNumber)) {
                m_state.font = font;
                m_state.fontSize = clampFinite(num(0), -1e6, 1e6, 0);
            }
        }
        break;
    case O::RenderMode:
        m_state.renderMode = std::clamp(int(num(0)), 0, 7);
        break;
    case O::Rise:
        m_state.rise = clampFinite(num(0), -1e6, 1e6, 0);
        break;
    case O::MoveText:
    case O::MoveTextLeading: {
        // TD also sets the leading to -ty, so 0 -14 TD gives a leading of 14.
        if (c.op == O::MoveTextLeading) m_state.leading = clampFinite(-num(1), -1e6, 1e6, 0);
        // The offset is in the current line's text space.
        PdfMatrix m = PdfMatrix::translation(num(0), num(1)) * m_tlm;
        if (m.isFinite()) m_tm = m_tlm = m;
        break;
    }
    case O::TextMatrix: {
        PdfMatrix m{num(0), num(1), num(2), num(3), num(4), num(5)};
        if (m.isFinite()) m_tm = m_tlm = m;
        break;
    }
    case O::NextLine:
        // T* moves down by the leading from the start of the current line.
        m_tm = m_tlm = PdfMatrix::translation(0, -m_state.leading) * m_tlm;
        break;
    case O::ShowText:
        if (c.operand && c.operand->asString()) showText(c.operand->asString()->bytes(), nullptr);
        break;
    case O::NextLineShow:
        m_tm = m_tlm = PdfMatrix::translation(0, -m_state.leading) * m_tlm;
        if (c.operand && c.operand->asString()) showText(c.operand->asString()->bytes(), nullptr);
        break;
    case O::NextLineSpacingShow:
        // The first number is the word spacing and the second the character spacing, both set
        // before the string is shown.
        m_state.wordSpacing = clampFinite(num(0), -1e6, 1e6, 0);
        m_state.charSpacing = clampFinite(num(1), -1e6, 1e6, 0);
        m_tm = m_tlm = PdfMatrix::translation(0, -m_state.leading) * m_tlm;
        if (c.operand && c.operand->asString()) showText(c.operand->asString()->bytes(), nullptr);
        break;
    case O::ShowTextArray:
        showTextArray(c.operand);
        break;
    case O::XObject:
        doXObject(c);
        break;
    case O::InlineImage:
        // Inline images have no object number, and they use the current resources.
        if (c.operand && c.operand->asStream() && !m_hidden) {
            m_device.beforePaint();
            m_device.drawImage(Ref<PdfStream>(c.operand->asStream()), kUndefined, m_resources);
        }
        break;
    case O::Shading:
        if (c.resource && !m_hidden) {
            // The guard limits shadings that draw through nested content.
            PdfNestingGuard guard(m_context, c.resourceNumber);
            if (guard.entered()) {
                m_device.beforePaint();
                m_device.drawShading(c.resource, m_resources);
            }
        }
        break;
    case O::MarkedContent:
        runMarkedContent(c);
        break;
    case O::Compatibility:
        if (c.group) {
            // A BX group shares the current state; only the resources pointer is put back.
            const PdfResources* saved = m_resources;
            runEach(c.group->commands);
            m_resources = saved;
        }
        break;
    case O::MarkedPoint:
    case O::MarkedPointProps:
        // Marked points open no sequence, so the device gets a single call.
        m_device.markedPoint(markedContentOf(c));
        break;
    default:
        break;
    }
}

void PdfContentInterpreter::runMarkedContent(const PdfCommand& c) {
    // A marked-content command without a group does nothing.
    if (!c.group) return;
    // The sequence ends for the device however its commands end.
    struct End {
        PdfDevice& device;
        ~End() { device.endMarkedContent(); }
    };
    // A sequence of a hidden optional-content group still changes the state, but draws nothing.
    struct Hide {
        int& depth;
        bool on;
        // Subtracting the bool takes off 1 only if this sequence added it.
        ~Hide() { depth -= on; }
    } hide{m_hidden,
           c.operand && c.operand->asName() && c.operand->asName()->is("OC") && !isVisible(c.resource)};
    // m_hidden is a count, so nested hidden sequences stack up: two hidden levels give 2, and
    // drawing resumes only at 0.
    m_hidden += hide.on;
    m_device.beginMarkedContent(markedContentOf(c));
    // End is created only after beginMarkedContent returns, so endMarkedContent is sent only for a
    // sequence that began; it runs before Hide's destructor.
    End end{m_device};
    const PdfResources* saved = m_resources;
    runEach(c.group->commands);
    m_resources = saved;
}

bool PdfContentInterpreter::isVisible(const Ref<PdfBase>& marker) const {
    // With no marker or no document, the content counts as visible.
    if (!marker || !m_context.document) return true;
    // The optional-content state is looked up once, on the first query.
    if (!m_optional) m_optional = &PdfOptionalContent::of(*m_context.document);
    // The answer depends on whether the context is printing.
    return m_optional->isVisible(marker, m_context.printing);
}

void PdfContentInterpreter::applyExtGState(const Ref<PdfBase>& object) {
    PdfDictionary* gs = object ? object->dictionaryOf() : nullptr;
    if (!gs) return;
    // beforePaint is called once before any entry changes the state.
    m_device.beforePaint();
    // Entries are applied in dictionary order; keys not listed here are ignored.
    for (const auto& [key, raw] : gs->entries()) {
        if (key == "LW")
            m_state.lineWidth = clampFinite(std::fabs(gs->getDouble("LW", 1)), 0, 1e6, 1);
        else if (key == "LC")
            m_state.lineCap = std::clamp(gs->getInteger("LC", 0), 0, 2);
        else if (key == "LJ")
            m_state.lineJoin = std::clamp(gs->getInteger("LJ", 0), 0, 2);
        else if (key == "ML")
            m_state.miterLimit = clampFinite(gs->getDouble("ML", 10), 1, 1e6, 10);
        else if (key == "D") {
            auto d = gs->getArray("D");
            // /D must be [dashArray phase]; any other shape leaves the dash as it was.
            if (d && d->count() == 2) {
                m_state.dash.clear();
                if (auto arr = d->getArray(0))
                    for (double v : arr->toDoubles())
                        if (m_state.dash.size() < 64)
                            m_state.dash.push_back(std::isfinite(v) ? std::fabs(v) : 0.0);
                m_state.dashPhase = clampFinite(d->getDouble(1, 0), -1e6, 1e6, 0);
            }
        } else if (key == "ca")
            m_state.fillAlpha = clampFinite(gs->getDouble("ca", 1), 0, 1, 1);
        else if (key == "CA")
            m_state.strokeAlpha = clampFinite(gs->getDouble("CA", 1), 0, 1, 1);
        else if (key == "BM")
            m_state.blendMode = blendModeOf(gs->get("BM"));
        else if (key == "FL")
            m_state.flatness = clampFinite(gs->getDouble("FL", 1), 0, 100, 1);
        else if (key == "SA")
            m_state.strokeAdjust = gs->getBoolean("SA", false);
        else if (key == "Font") {
            auto f = gs->getArray("Font");
            if (f && f->count() == 2 && f->get(0)) {
                // The object number is taken only when the font entry is an indirect reference.
                int32_t number = f->raw(0) && f->raw(0)->asReference() ? f->raw(0)->number() : kUndefined;
                if (Ref<PdfFont> font = loadFont(f->get(0), number)) m_state.font = font;
                m_state.fontSize = clampFinite(f->getDouble(1, 0), -1e6, 1e6, 0);
            }
        } else if (key == "SMask") {
            Ref<PdfBase> v = gs->get("SMask");
            PdfDictionary* sm = v ? v->asDictionary() : nullptr;
            // /None, or any value that is not a dictionary, removes the mask.
            if (!sm) {
                m_state.softMask = nullptr; // /None or anything else: no mask
                continue;
            }
            auto spec = std::make_shared<PdfSoftMaskSpec>();
            // Any /S other than /Alpha, a missing one included, makes a luminosity mask.
            spec->luminosity = sm->getName("S") != "Alpha";
            spec->group = sm->getStream("G");
            spec->groupNumber = sm->getReferenceNumber("G");
            spec->backdrop = sm->getDoubleArray("BC");
            Ref<PdfBase> tr = sm->get("TR");
            // An /Identity transfer is treated as no transfer.
            if (tr && !(tr->asName() && tr->asName()->is("Identity"))) spec->transfer = tr;
            // A mask without a group stream removes the mask rather than keeping the old one.
            if (!spec->group) {
                m_state.softMask = nullptr;
                continue;
            }
            m_state.softMask = spec;
            // The mask keeps the CTM in force when gs runs.
            m_state.softMaskMatrix = m_state.ctm;
        }
    }
}

void PdfContentInterpreter::setSpace(const PdfCommand& c, bool fill) {
    Ref<PdfBase> value = c.resource;
    // Names that are not found among the resources, such as the device spaces, are passed on as
    // the bare name.
    if (!value && !c.name.empty()) value = makeRef<PdfName>(c.name);
    auto space = PdfRenderColorSpace::create(value, m_resources);
    auto& target = fill ? m_state.fillSpace : m_state.strokeSpace;
    target = space;
    // A space that fails to build leaves it null with no components; setColor then infers a space
    // from the operand count.
    std::vector<double> initial = space ? space->initialColor() : std::vector<double>{};
    if (fill)
        m_state.fillColor = initial, m_state.fillPattern = nullptr;
    else
        m_state.strokeColor = initial, m_state.strokePattern = nullptr;
}

void PdfContentInterpreter::setColor(const PdfCommand& c, bool fill) {
    auto& space = fill ? m_state.fillSpace : m_state.strokeSpace;
    if (!space) {
        // A space that could not be made is read by the number of components given.
        size_t count = c.numbers.size();
        // With 1, 3 or 4 numbers the space becomes gray, RGB or CMYK; any other count ignores the
        // command.
        if (count == 1)
            space = PdfRenderColorSpace::deviceGray();
        else if (count == 3)
            space = PdfRenderColorSpace::deviceRgb();
        else if (count == 4)
            space = PdfRenderColorSpace::deviceCmyk();
        else
            return;
    }
    std::vector<double> comps = c.numbers.toVector();
    // At most 32 components are kept; unlike g, rg and k, they are not clamped here.
    if (comps.size() > 32) comps.resize(32);
    if (fill) {
        m_state.fillColor = std::move(comps);
        // The pattern resource is recorded only in a pattern space; otherwise the previous pattern
        // stays in the state.
        if (space->isPattern())
            m_state.fillPattern = c.resource, m_state.fillPatternNumber = c.resourceNumber;
    } else {
        m_state.strokeColor = std::move(comps);
        if (space->isPattern())
            m_state.strokePattern = c.resource, m_state.strokePatternNumber = c.resourceNumber;
    }
}

void PdfContentInterpreter::showTextArray(const Ref<PdfBase>& array) {
    const PdfArray* a = array ? array->asArray() : nullptr;
    if (!a) return;
    std::string bytes;
    // For example, [(AB) -200 (C)] gives bytes "ABC" and offsets [0, 0, -200, 0], so -200 applies
    // before C.
    std::vector<double> offsets; // offsets[i] applies before byte i; one more entry at the end
    double pending = 0;
    for (size_t i = 0; i < a->count(); ++i) {
        const auto& e = a->raw(i);
        // Numbers before an empty string or a null entry carry on to the next string.
        if (!e) continue;
        if (e->isNumber()) {
            double v = e->asNumber()->doubleValue();
            if (std::isfinite(v)) pending += v;
        } else if (auto* s = e->asString()) {
            const std::string& b = s->bytes();
            if (b.empty()) continue;
            offsets.push_back(pending);
            offsets.resize(offsets.size() + b.size() - 1, 0.0);
            bytes += b;
            pending = 0;
        }
    }
    // The trailing entry holds the numbers after the last string, so offsets always has one entry
    // more than bytes.
    offsets.push_back(pending);
    showText(bytes, &offsets);
}

Ref<PdfFont> PdfContentInterpreter::loadFont(const Ref<PdfBase>& object, int32_t number) {
    Ref<PdfDictionary> dict(object ? object->asDictionary() : nullptr);
    if (!dict) return nullptr;
    // A direct dictionary takes its own object number when none is given.
    if (number == kUndefined) number = object->number();
    return PdfFont::load(m_context.document, dict, number);
}

// Offsets are in thousandths of text space; offsets[i] comes before byte i (ISO 32000-1 §9.4.3).
void PdfContentInterpreter::showText(std::string_view bytes, const std::vector<double>* offsets) {
    const PdfFont* font = m_state.font.get();
    // Without a font, nothing is shown and the text matrix does not move.
    if (!font) return;
    // The scratch vectors are taken for this string: a Type 3 glyph procedure may show text too.
    TextScratch text = std::move(m_text);
    // The scratch vectors go back to m_text on any exit, so a nested showText from a glyph
    // procedure uses its own set.
    struct GiveBack {
        TextScratch& from;
        TextScratch& to;
        ~GiveBack() { to = std::move(from); }
    } giveBack{text, m_text};
    auto& glyphs = text.glyphs;
    glyphs.clear();
    font->decode(bytes, glyphs);
    double tfs = m_state.fontSize, th = m_state.horizontalScaling / 100;
    bool vertical = font->isVertical();
    // Byte offsets become glyph offsets: the offsets before a glyph's bytes count before it.
    std::vector<double> glyphOffsets(glyphs.size() + 1, 0.0);
    // With two-byte codes, bytes "ABCD" and offsets [0, 0, -200, 0, 0], glyph 1 gets -200 from
    // bytes 2 and 3, and the last entry goes to the end slot.
    if (offsets && !offsets->empty()) {
        size_t byte = 0, last = offsets->size() - 1;
        for (size_t g = 0; g < glyphs.size(); ++g) {
            // A code length below 1 still consumes one byte.
            int length = std::max(1, glyphs[g].codeLength);
            // byte < last keeps the final entry for the end slot, however many bytes the glyphs
            // claim.
            for (int k = 0; k < length && byte < last; ++k)
                glyphOffsets[g] += (*offsets)[byte++];
        }
        for (size_t k = byte; k < offsets->size(); ++k)
            glyphOffsets[glyphs.size()] += (*offsets)[k];
    }
    // Pen positions in text space; the start shift is scaled like every other offset.
    double start = -glyphOffsets[0] / 1000 * tfs;
    // A leading offset of 100 with size 10 starts the pen at -1 text unit, scaled by th when
    // horizontal.
    double pen = vertical ? start : start * th;
    auto& positions = text.positions;
    auto& advances = text.advances;
    positions.assign(glyphs.size(), PdfPoint{});
    advances.assign(glyphs.size(), 0.0);
    // Positions are divided by sx and sy because the run matrix scales by them again.
    double sx = tfs * th, sy = tfs;
    // A zero or non-finite size or scaling leaves the positions at 0 and draws nothing, but the
    // pen still advances.
    bool drawable = sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const PdfGlyph& g = glyphs[i];
        if (vertical) {
            // The glyph's origin 1 sits on the pen (ISO 32000-1 §9.7.4.3).
            if (drawable) positions[i] = {-g.vx * tfs / sx, (pen - g.vy * tfs) / sy};
            // Vertical advances are not scaled by the horizontal scaling.
            double advance = g.vAdvance * tfs + m_state.charSpacing;
            if (g.isWordSpace) advance += m_state.wordSpacing;
            advance -= glyphOffsets[i + 1] / 1000 * tfs;
            advances[i] = advance;
            pen += advance;
        } else {
            if (drawable) positions[i] = {pen / sx, 0};
            // Width 0.5 at size 12 gives 6; a following offset of -200 adds 2.4, so the advance is
            // 8.4 before th.
            double advance = g.width * tfs + m_state.charSpacing;
            if (g.isWordSpace) advance += m_state.wordSpacing;
            advance -= glyphOffsets[i + 1] / 1000 * tfs;
            advances[i] = advance * th;
            pen += advance * th;
        }
    }
    PdfMatrix tm0 = m_tm;
    if (!glyphs.empty() && drawable && !m_hidden) {
        // The run matrix maps glyph run space to the device: size, scaling and rise, then Tm, then
        // the CTM.
        PdfMatrix trm = PdfMatrix{sx, 0, 0, sy, 0, m_state.rise} * tm0 * m_state.ctm;
        if (trm.isFinite()) {
            PdfGlyphRun run;
            run.font = font;
            run.glyphs = &glyphs;
            run.positions = &positions;
            run.advances = &advances;
            run.textMatrix = tm0;
            run.ctm = m_state.ctm;
            run.runToDevice = trm;
            run.fontSize = tfs;
            run.horizontalScaling = th;
            run.charSpacing = m_state.charSpacing;
            run.wordSpacing = m_state.wordSpacing;
            run.rise = m_state.rise;
            run.renderMode = m_state.renderMode;
            run.vertical = vertical;
            m_device.drawGlyphs(run);
            // Type 3 glyphs are content of their own, drawn for the filling and stroking modes.
            int mode = m_state.renderMode;
            // Only modes 0, 1, 2, 4, 5 and 6 fill or stroke; modes 3 and 7 run no glyph
            // procedures.
            bool paints = mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6;
            if (font->isType3() && paints && m_device.runsGlyphProcedures()) {
                // font is a raw pointer, so this reference keeps it alive while the procedures
                // replace the state's font.
                Ref<PdfFont> keep(m_state.font); // the procedures may change the state's font
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    if (m_context.isCancelled()) break;
                    // Each glyph's matrix is the font matrix, then its pen position, then the run
                    // matrix.
                    PdfMatrix m =
                        font->fontMatrix() * PdfMatrix::translation(positions[i].x, positions[i].y) * trm;
                    executeType3Glyph(*font, glyphs[i], m, m_resources);
                }
            }
        }
    }
    // After the loop, pen is the total advance; Tm moves from tm0 even when nothing was drawn.
    PdfMatrix next = (vertical ? PdfMatrix::translation(0, pen) : PdfMatrix::translation(pen, 0)) * tm0;
    if (next.isFinite()) m_tm = next;
}

void PdfContentInterpreter::doXObject(const PdfCommand& c) {
    if (!c.resource) return;
    PdfStream* stream = c.resource->asStream();
    // Hidden content draws no XObject of any kind.
    if (!stream || m_hidden) return;
    std::string subtype = stream->dictionary()->getName("Subtype");
    if (subtype == "Image") {
        if (!isVisible(stream->dictionary()->get("OC"))) return;
        m_device.beforePaint();
        m_device.drawImage(Ref<PdfStream>(stream), c.resourceNumber, m_resources);
    } else if (subtype == "Form" || subtype.empty()) {
        drawForm(Ref<PdfStream>(stream), c.resourceNumber, m_resources);
    }
}

// While a device composites a group: inside, the alpha, blend mode and soft mask start afresh
// (ISO 32000-1 §11.6.6); they come back (and the group ends) once its content is drawn, so they
// apply when the device composites the result.
class PdfContentInterpreter::TransparencyGroup {
public:
    // This is created only after beginGroup returns true, so every endGroup pairs with a begun
    // group.
    explicit TransparencyGroup(PdfContentInterpreter& self)
        : m_self(self), m_fillAlpha(self.m_state.fillAlpha), m_strokeAlpha(self.m_state.strokeAlpha),
          m_blend(self.m_state.blendMode), m_softMask(self.m_state.softMask) {
        auto& s = self.m_state;
        s.fillAlpha = s.strokeAlpha = 1;
        s.blendMode = PdfBlendMode::Normal;
        s.softMask = nullptr;
    }
    // runForm's NestedContent unwinds first and restores the reset values it saved; the outer
    // values come back here, and this also happens when the content throws.
    ~TransparencyGroup() {
        m_self.m_device.endGroup();
        auto& s = m_self.m_state;
        s.fillAlpha = m_fillAlpha, s.strokeAlpha = m_strokeAlpha, s.blendMode = m_blend;
        s.softMask = m_softMask;
    }
    TransparencyGroup(const TransparencyGroup&) = delete;
    TransparencyGroup& operator=(const TransparencyGroup&) = delete;

private:
    PdfContentInterpreter& m_self;
    double m_fillAlpha, m_strokeAlpha;
    PdfBlendMode m_blend;
    std::shared_ptr<const PdfSoftMaskSpec> m_softMask;
};

// Runs nested content (a form, a glyph procedure) on a part of the stack of its own: the state is
// saved on entry; on leaving, also when the content fails, whatever the content left saved is
// unwound, the entry state restored, and the text object, pattern space and path around it come
// back.
class PdfContentInterpreter::NestedContent {
public:
    // The entry state is saved before the lock is taken, so Q in the content cannot pop it: an
    // outer stack of 2 becomes 3 with lock 3.
    explicit NestedContent(PdfContentInterpreter& self)
        : m_self(self), m_savedLock(self.m_stackLock), m_base(self.m_baseMatrix), m_tm(self.m_tm),
          m_tlm(self.m_tlm), m_inText(self.m_inText) {
        self.saveState();
        m_lock = self.m_stack.size();
        self.m_stackLock = m_lock;
        // Any path under construction is dropped on entry and again on exit, along with a pending
        // clip.
        self.m_path.clear();
        self.m_hasCurrent = false;
        self.m_pendingClip = 0;
    }
    ~NestedContent() {
        auto& self = m_self;
        // The lock is set back to this level first, so the loop pops exactly the states the
        // content left, for example from 5 down to 3.
        self.m_stackLock = m_lock;
        while (self.m_stack.size() > m_lock)
            self.restoreState();
        // The outer lock comes back before the last restore, so that restore can pop the entry
        // save, taking the stack back to 2.
        self.m_stackLock = m_savedLock;
        self.m_baseMatrix = m_base;
        self.m_inText = m_inText;
        self.m_tm = m_tm, self.m_tlm = m_tlm;
        self.m_path.clear();
        self.m_hasCurrent = false;
        self.m_pendingClip = 0;
        self.restoreState();
    }
    NestedContent(const NestedContent&) = delete;
    NestedContent& operator=(const NestedContent&) = delete;

private:
    PdfContentInterpreter& m_self;
    size_t m_lock = 0, m_savedLock;
    PdfMatrix m_base, m_tm, m_tlm;
    bool m_inText;
};

void PdfContentInterpreter::drawForm(const Ref<PdfStream>& form, int32_t number,
                                     const PdfResources* parentResources) {
    // Cancelled runs, hidden content and forms whose /OC is off draw nothing.
    if (!form || m_context.isCancelled() || m_hidden) return;
    if (!isVisible(form->dictionary()->get("OC"))) return;
    // The guard key is the given number or else the form's own, so a form that reaches itself is
    // refused.
    int32_t key = number != kUndefined ? number : form->number();
    PdfNestingGuard guard(m_context, key);
    if (!guard.entered()) return;
    m_device.beforePaint();
    PdfDictionary* dict = form->dictionary();
    Ref<PdfDictionary> resDict = dict->getDictionary("Resources");
    PdfDictionaryResources ownResources(resDict, parentResources);
    // Without its own /Resources, a form uses its parent's resources.
    const PdfResources* res = resDict ? &ownResources : parentResources;
    // The commands are parsed against the resources chosen here, so names resolve in the form's
    // scope.
    auto commands = commandsOf(form, res);
    Ref<PdfDictionary> groupDict = dict->getDictionary("Group");
    if (groupDict && groupDict->getName("S") == "Transparency") {
        PdfTransparencyGroup group;
        group.form = form;
        group.group = groupDict;
        group.isolated = groupDict->getBoolean("I", false);
        group.knockout = groupDict->getBoolean("K", false);
        // A device that declines the group gets the form drawn without one.
        if (m_device.beginGroup(group)) {
            TransparencyGroup inGroup(*this);
            runForm(form, commands, res);
            // The return keeps the form from being drawn a second time below.
            return;
        }
    }
    runForm(form, commands, res);
}

void PdfContentInterpreter::runForm(const Ref<PdfStream>& form,
                                    const std::shared_ptr<PdfCommandList>& commands,
                                    const PdfResources* resources) {
    PdfDictionary* dict = form->dictionary();
    NestedContent nested(*this);
    // /Matrix applies before the CTM; a non-finite one is ignored.
    PdfMatrix matrix = dict->getMatrix("Matrix");
    if (matrix.isFinite()) m_state.ctm = matrix * m_state.ctm;
    // The base matrix becomes form space for the content's run.
    m_baseMatrix = m_state.ctm;
    PdfRectangle box = dict->getRectangle("BBox");
    // Without /BBox there is no clip; a /BBox that is present but empty draws nothing.
    if (dict->contains("BBox")) {
        if (box.isEmpty()) return; // an empty box shows nothing
        m_start = {box.left, box.bottom};
        addPoint(PdfDevicePath::Move, box.left, box.bottom);
        m_hasCurrent = true;
        addPoint(PdfDevicePath::Line, box.right, box.bottom);
        addPoint(PdfDevicePath::Line, box.right, box.top);
        addPoint(PdfDevicePath::Line, box.left, box.top);
        m_path.close();
        m_pendingClip = 1;
        // endPath applies the clip with the nonzero rule and empties the path before the content
        // runs.
        endPath();
    }
    // execute swaps in the form's resources and gives back the caller's afterwards.
    execute(*commands, resources);
}

void PdfContentInterpreter::executeType3Glyph(const PdfFont& font, const PdfGlyph& glyph,
                                              const PdfMatrix& glyphMatrix, const PdfResources* resources) {
    Ref<PdfStream> proc = font.charProc(glyph.code);
    // A code without a glyph procedure, a cancelled run or a non-finite glyph matrix draws
    // nothing.
    if (!proc || m_context.isCancelled() || !glyphMatrix.isFinite()) return;
    PdfNestingGuard guard(m_context, proc->number());
    if (!guard.entered()) return;
    Ref<PdfDictionary> resDict = font.type3Resources();
    PdfDictionaryResources ownResources(resDict, resources);
    // A font without its own resources uses those of the text that shows it.
    const PdfResources* res = resDict ? &ownResources : resources;
    auto commands = commandsOf(proc, res);
    NestedContent nested(*this);
    // The CTM is replaced rather than multiplied, because the glyph matrix already includes the
    // run matrix and the CTM.
    m_state.ctm = glyphMatrix;
    // The procedure runs as ordinary content, outside the text object; NestedContent restores the
    // text state afterwards.
    m_inText = false;
    execute(*commands, res);
}

} // namespace pdf
