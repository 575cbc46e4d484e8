/*
 * Turns the content interpreter's drawing calls into PdfCanvas operations: fills, strokes, clips,
 * images, shadings, glyph runs and transparency groups. Each painting call goes through gate. gate
 * sets the blend mode and, when the state has a soft mask, draws into a group clipped to the
 * visible pixel box and composites it through the mask canvas built by softMaskCanvas. setSource
 * sets either a flat colour or a source from setPatternSource or rasterizeShading. The last tiling
 * cell is kept in m_tile and the last mask in m_mask, and each is reused while its inputs match.
 * Translucent text collects in one text layer that flushTextLayer composites, and glyph clips wait
 * until textEnded or finish.
 */
#include "pdf/graphics/render/PdfRenderingDevice.h"

#include "pdf/base/PdfException.h"
#include "pdf/fonts/platform/PdfFontFace.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/graphics/functions/PdfFunction.h"
#include "pdf/graphics/images/PdfDocumentImage.h"
#include "pdf/graphics/images/PdfImageCache.h"
#include "pdf/graphics/shading/PdfShading.h"
#include "pdf/model/PdfDocument.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Largest number of pixels a pattern cell may use.
constexpr int64_t kMaxTilePixels = 16 * 1024 * 1024;

// Length of (x, y) after m's applyVector. It gives the device size of one image unit or one
// pattern step.
double vectorLength(const PdfMatrix& m, double x, double y) {
    PdfPoint v = m.applyVector(x, y);
    return std::hypot(v.x, v.y);
}

// Smallest and largest stretch of the matrix's linear part.
void stretches(const PdfMatrix& m, double& lo, double& hi) {
    // Computes the singular values of [[a b][c d]]: s1 is the sum of their squares and det their
    // product, so hi² and lo² are the roots of t² − s1·t + det². Example: a=2, d=1, b=c=0 gives
    // s1=5, det=2, disc=3, hi=2, lo=1.
    double a = m.a, b = m.b, c = m.c, d = m.d;
    double s1 = a * a + b * b + c * c + d * d;
    double det = std::fabs(a * d - b * c);
    // Rounding can make the discriminant slightly negative for uniform scales, so it is held at
    // zero.
    double disc = std::sqrt(std::max(0.0, s1 * s1 - 4 * det * det));
    hi = std::sqrt((s1 + disc) / 2);
    // A zero linear part gives hi 0; lo is then set to 0 rather than dividing by zero.
    lo = hi > 0 ? det / hi : 0;
}

// A path whose extent is below one pixel on an axis is widened to one pixel there, so zero-width
// rectangles and zero-length lines stay visible.
PdfDevicePath widenedIfThin(const PdfDevicePath& path, bool& replaced) {
    replaced = false;
    double x0, y0, x1, y1;
    // A path without bounds returns an empty path with replaced false, so callers keep the
    // original.
    if (!path.bounds(x0, y0, x1, y1)) return {};
    // Paths at least a pixel on both axes are left as they are.
    if (x1 - x0 >= 1 && y1 - y0 >= 1) return {};
    if (x1 - x0 < 1) {
        double cx = (x0 + x1) / 2;
        // The one-pixel span is the pixel holding the centre. Example: 3.2..3.4 has centre 3.3 and
        // becomes 3..4.
        x0 = std::floor(cx), x1 = x0 + 1;
    }
    if (y1 - y0 < 1) {
        double cy = (y0 + y1) / 2;
        y0 = std::floor(cy), y1 = y0 + 1;
    }
    PdfDevicePath r;
    // The result is the axis-aligned rectangle over the bounds. An axis that was already a pixel
    // or more keeps its extent, and the path's own shape is dropped.
    r.moveTo(x0, y0), r.lineTo(x1, y0), r.lineTo(x1, y1), r.lineTo(x0, y1), r.close();
    replaced = true;
    return r;
}

} // namespace

// One rendered tiling-pattern cell with the inputs it was made from. setPatternSource reuses it
// while pattern, matrix and colour match, and the span too when the area was spanned.
struct PdfRenderingDevice::Tile {
    Ref<PdfBase> pattern;
    PdfMatrix patternToDevice;
    std::vector<double> color;
    // The part of pattern space the bitmap holds: one step from the origin along an axis whose
    // step fits the bitmap limits, else the fill area's extent along it (empty when neither axis
    // needed that).
    PdfRectangle span;
    std::unique_ptr<PdfCanvas> canvas;
    // Handed to setTileSource with the cell canvas, so device pixels sample the right place in the
    // cell.
    PdfMatrix deviceToTile;
};

PdfRenderingDevice::PdfRenderingDevice(PdfCanvas& canvas) : m_canvas(canvas) {}

PdfRenderingDevice::~PdfRenderingDevice() = default;

// Ends the page: it composites any open text layer, then applies a glyph clip still pending from
// render modes 4 to 7.
void PdfRenderingDevice::finish() {
    flushTextLayer();
    if (m_textClipPending) {
        m_textClipPending = false;
        m_canvas.applyPendingClip();
    }
}

void PdfRenderingDevice::commandsFinished() {
    flushTextLayer();
}

// An open text layer is composited before other painting, so the text stays below what is drawn
// after it.
void PdfRenderingDevice::beforePaint() {
    flushTextLayer();
}

// Canvas saves follow the interpreter's state stack one for one, so clips made by clipPath are
// undone with it.
void PdfRenderingDevice::stateSaved() {
    m_canvas.save();
}

void PdfRenderingDevice::stateRestored() {
    m_canvas.restore();
}

// Rounds outward and adds one pixel on each side. Values are clamped to ±1e9 so huge or infinite
// coordinates still convert to int. Inverted or NaN bounds give a default PixelBox. Example: x
// from 2.3 to 5.5 becomes 1..7.
PdfRenderingDevice::PixelBox PdfRenderingDevice::boxOf(double x0, double y0, double x1, double y1) {
    auto lo = [](double v) { return int(std::clamp(std::floor(v), -1e9, 1e9)); };
    auto hi = [](double v) { return int(std::clamp(std::ceil(v), -1e9, 1e9)); };
    if (!(x0 <= x1) || !(y0 <= y1)) return {};
    return {lo(x0) - 1, lo(y0) - 1, hi(x1) + 1, hi(y1) + 1};
}

bool PdfRenderingDevice::visibleBox(const PixelBox* drawn, PixelBox& box) const {
    // Starts from the canvas clip bounds and narrows them to drawn when given. It returns false
    // when the clip is empty or nothing with area is left.
    if (!m_canvas.clipBounds(box.x0, box.y0, box.x1, box.y1)) return false;
    if (drawn) {
        box.x0 = std::max(box.x0, drawn->x0), box.y0 = std::max(box.y0, drawn->y0);
        box.x1 = std::min(box.x1, drawn->x1), box.y1 = std::min(box.y1, drawn->y1);
    }
    return box.x1 > box.x0 && box.y1 > box.y0;
}

// Draws the soft mask's group form onto an offscreen canvas at the mask's own matrix, then
// converts it with toMask, by luminosity or alpha, through the /TR table when there is one.
std::shared_ptr<const PdfCanvas> PdfRenderingDevice::softMaskCanvas(const PixelBox& box) {
    const auto& spec = state().softMask;
    if (!spec) return nullptr;
    // The cached mask is reused while spec and matrix are unchanged and its box covers the new
    // one. Any other change rebuilds it for the new box alone.
    if (m_mask && m_maskSpec == spec && m_maskMatrix == state().softMaskMatrix && m_maskBox.contains(box))
        return m_mask;
    m_maskSpec = spec;
    m_maskMatrix = state().softMaskMatrix;
    m_mask.reset();
    // Only the pixels the masked drawing can reach are made.
    m_maskBox = box;
    // The canvas covers the box only, placed at the box's device origin.
    auto content = std::make_unique<PdfCanvas>(box.x1 - box.x0, box.y1 - box.y0, box.x0, box.y0);
    // m_mask is already reset here, so the next call tries again.
    if (!content->isValid()) return nullptr;
    if (spec->luminosity) {
        // The backdrop /BC in the group's colour space; black by default.
        double rgb[3] = {0, 0, 0};
        // The backdrop counts only when its component count fits the group's colour space;
        // otherwise black stays.
        if (!spec->backdrop.empty()) {
            Ref<PdfDictionary> group = spec->group->dictionary()->getDictionary("Group");
            auto space = PdfRenderColorSpace::create(group ? group->get("CS") : nullptr, resources());
            if (space && size_t(space->componentCount()) == spec->backdrop.size())
                space->toRgb(spec->backdrop.data(), spec->backdrop.size(), rgb);
        }
        // Example: backdrop rgb (1, 0.5, 0) clears to 0xFFFF8000, since lround(127.5) is 128.
        content->clear(0xFF000000u | uint32_t(std::lround(rgb[0] * 255)) << 16 |
                       uint32_t(std::lround(rgb[1] * 255)) << 8 | uint32_t(std::lround(rgb[2] * 255)));
    }
    {
        // The mask gets its own device and interpreter. The scope ends them before the content
        // canvas is read.
        PdfRenderingDevice maskDevice(*content);
        PdfContentInterpreter maskContent(context(), maskDevice);
        maskContent.setInitialMatrix(m_maskMatrix);
        maskContent.drawForm(spec->group, spec->groupNumber, resources());
        maskContent.finish();
    }
    // The transfer function /TR maps each mask value (ISO 32000-1 §11.6.5.2).
    uint8_t lut[256];
    bool useLut = false;
    if (spec->transfer) {
        Ref<PdfFunction> tr;
        // A transfer function that cannot be built is ignored, and mask values are then left
        // unmapped.
        try {
            tr = PdfFunction::create(spec->transfer);
        } catch (const PdfAbortException&) {
        }
        if (tr && tr->inputCount() == 1 && tr->outputCount() >= 1) {
            double in, out[PdfFunction::kMaxOutputs];
            // Samples the function at i/255. Non-finite outputs count as 0 and all are clamped to
            // 0..1, so an output of 0.5 becomes 128.
            for (int i = 0; i < 256; ++i) {
                in = i / 255.0;
                tr->evaluate(&in, out);
                lut[i] =
                    uint8_t(std::lround(std::clamp(std::isfinite(out[0]) ? out[0] : 0.0, 0.0, 1.0) * 255));
            }
            useLut = true;
        }
    }
    m_mask = content->toMask(spec->luminosity, useLut ? lut : nullptr);
    return m_mask;
}

// Without a soft mask, the drawing goes straight to the canvas, with a non-Normal blend set around
// it and reset to Normal afterwards. With a mask, it is drawn into a group over the visible box
// and composited through the mask.
void PdfRenderingDevice::gate(const std::function<void()>& draw, const PixelBox* drawn) {
    PdfBlendMode blend = state().blendMode;
    if (!state().softMask) {
        if (blend != PdfBlendMode::Normal) m_canvas.setBlend(blend);
        draw();
        if (blend != PdfBlendMode::Normal) m_canvas.setBlend(PdfBlendMode::Normal);
        return;
    }
    PixelBox box;
    // With nothing visible, both the drawing and the mask build are skipped.
    if (!visibleBox(drawn, box)) return;
    std::shared_ptr<const PdfCanvas> mask = softMaskCanvas(box);
    if (!mask) {
        // A mask that could not be made leaves the drawing unmasked.
        if (blend != PdfBlendMode::Normal) m_canvas.setBlend(blend);
        draw();
        if (blend != PdfBlendMode::Normal) m_canvas.setBlend(PdfBlendMode::Normal);
        return;
    }
    // The layer covers the box only (whole pixels: the clip changes nothing drawn inside).
    m_canvas.save();
    m_canvas.clipRect(box.x0, box.y0, box.x1, box.y1);
    m_canvas.pushGroup();
    draw();
    // Opacity 1 here, since the drawing's source already carries the fill or stroke alpha.
    m_canvas.popGroup(1, blend, mask.get());
    m_canvas.restore();
}

PdfStrokeStyle PdfRenderingDevice::strokeStyle() const {
    const auto& s = state();
    PdfStrokeStyle style;
    style.cap = s.lineCap;
    style.join = s.lineJoin;
    style.miterLimit = s.miterLimit;
    style.dash = s.dash;
    style.dashPhase = s.dashPhase;
    // The pen is the CTM without translation, so line widths are scaled and sheared as in user
    // space.
    PdfMatrix pen{s.ctm.a, s.ctm.b, s.ctm.c, s.ctm.d, 0, 0};
    double lo, hi;
    stretches(pen, lo, hi);
    // Example: a CTM scale of 0.5 with width 1 gives hi 0.5, so the stroke becomes one device
    // pixel. Dashes are multiplied by sqrt|det| = 0.5, because the identity pen now reads them in
    // device units.
    if (!pen.isInvertible() || s.lineWidth * hi < 1) {
        // Hairlines and lines thinner than a pixel are one device pixel wide (dashes scale along).
        double scale = std::sqrt(std::fabs(pen.determinant()));
        // A determinant that overflows leaves the dashes unscaled.
        if (!std::isfinite(scale)) scale = 1;
        for (double& d : style.dash)
            d *= scale;
        style.dashPhase *= scale;
        style.pen = PdfMatrix::identity();
        style.width = 1;
    } else {
        style.pen = pen;
        style.width = s.lineWidth;
    }
    return style;
}

// Returns false when there is nothing to paint with: no colour space, a pattern space without a
// pattern, or a pattern that fails. path and margin only bound the area a pattern source must
// cover.
bool PdfRenderingDevice::setSource(bool fill, const PdfDevicePath* path, double margin) {
    const auto& s = state();
    const auto& space = fill ? s.fillSpace : s.strokeSpace;
    const auto& comps = fill ? s.fillColor : s.strokeColor;
    double alpha = fill ? s.fillAlpha : s.strokeAlpha;
    if (!space) return false;
    if (space->isPattern()) {
        const auto& pattern = fill ? s.fillPattern : s.strokePattern;
        if (!pattern) return false;
        return setPatternSource(pattern, fill ? s.fillPatternNumber : s.strokePatternNumber, fill, path,
                                margin);
    }
    double rgb[3];
    space->toRgb(comps.data(), comps.size(), rgb);
    // Flat colours carry the fill or stroke alpha in the colour itself.
    m_canvas.setColor(rgb[0], rgb[1], rgb[2], alpha);
    return true;
}

bool PdfRenderingDevice::setPatternSource(const Ref<PdfBase>& pattern, int32_t number, bool fill,
                                          const PdfDevicePath* path, double margin) {
    PdfDictionary* dict = pattern->dictionaryOf();
    if (!dict) return false;
    int type = dict->getInteger("PatternType", 1);
    PdfMatrix matrix = dict->getMatrix("Matrix");
    // Pattern space maps to the device through /Matrix and the interpreter's base matrix, not the
    // current CTM.
    PdfMatrix patternToDevice = matrix * interpreter().baseMatrix();
    if (!patternToDevice.isInvertible()) return false;
    if (type == 2) {
        // The guard is keyed by object number and refuses a pattern that reaches itself through
        // its own content.
        PdfNestingGuard guard(context(), number != kUndefined ? number : pattern->number());
        if (!guard.entered()) return false;
        return rasterizeShading(dict->get("Shading"), patternToDevice, false, path, margin);
    }
    // Only pattern types 1 (tiling) and 2 (shading) are drawn.
    if (type != 1) return false;
    PdfStream* stream = pattern->asStream();
    if (!stream) return false;
    const auto& s = state();
    std::vector<double> color = fill ? s.fillColor : s.strokeColor;
    // The sign of a step does not change the repetition, so only the magnitude is used.
    double xstep = std::fabs(dict->getDouble("XStep", 0)), ystep = std::fabs(dict->getDouble("YStep", 0));
    PdfRectangle box = dict->getRectangle("BBox");
    if (!(xstep > 0) || !(ystep > 0) || !std::isfinite(xstep) || !std::isfinite(ystep)) return false;
    // Device length of one step on each axis. Example: XStep 10 under a scale of 3 gives sx 30.
    double sx = vectorLength(patternToDevice, xstep, 0), sy = vectorLength(patternToDevice, 0, ystep);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    // Cell bitmaps are limited to the device area and the library's surface size.
    int limitW = std::min(PdfCanvas::kMaxSide, std::max(64, m_canvas.width()));
    int limitH = std::min(PdfCanvas::kMaxSide, std::max(64, m_canvas.height()));
    // Along an axis whose step is larger than that, the area to fill meets at most a copy or two:
    // the bitmap then holds the area's extent along that axis at device resolution (it never
    // repeats inside the area) instead of a whole step shrunk to fit.
    PdfRectangle span{0, 0, float(xstep), float(ystep)};
    bool spansArea = false;
    if (sx > limitW || sy > limitH) {
        int cx0, cy0, cx1, cy1;
        double px0 = -HUGE_VAL, py0 = -HUGE_VAL, px1 = HUGE_VAL, py1 = HUGE_VAL;
        if (!m_canvas.clipBounds(cx0, cy0, cx1, cy1)) return false;
        // The path's bounds, with margin added for strokes, narrow the clip bounds. Without a path
        // the clip alone decides.
        if (path && path->bounds(px0, py0, px1, py1))
            px0 -= margin, py0 -= margin, px1 += margin, py1 += margin;
        // Two pixels more on each side keep the bitmap's edges (where sampling wraps) outside.
        PdfRectangle device{float(std::max<double>(cx0, px0) - 2), float(std::max<double>(cy0, py0) - 2),
                            float(std::min<double>(cx1, px1) + 2), float(std::min<double>(cy1, py1) + 2)};
        // An area with no size leaves nothing to fill.
        if (device.isEmpty()) return false;
        PdfRectangle area = patternToDevice.inverted().transformRect(device);
        if (sx > limitW) span.left = area.left, span.right = area.right, spansArea = true;
        if (sy > limitH) span.bottom = area.bottom, span.top = area.top, spansArea = true;
    }
    // The span counts only when the area was spanned. Otherwise it is one full step, which the
    // pattern already fixes.
    if (m_tile && m_tile->pattern == pattern && m_tile->patternToDevice == patternToDevice &&
        m_tile->color == color && (!spansArea || m_tile->span == span)) {
        return m_canvas.setTileSource(*m_tile->canvas, m_tile->deviceToTile);
    }
    const double spanW = double(span.right) - span.left, spanH = double(span.top) - span.bottom;
    if (!(spanW > 0) || !(spanH > 0)) return false;
    // Pixels the span needs at device resolution. A full step gives devW = sx, so a 30-pixel step
    // makes a 30-pixel-wide cell.
    const double devW = sx * spanW / xstep, devH = sy * spanH / ystep;
    int w = int(std::clamp(std::ceil(devW), 1.0, double(limitW)));
    int h = int(std::clamp(std::ceil(devH), 1.0, double(limitH)));
    // Both sides are halved until the cell fits kMaxTilePixels. Example: 8192 x 4096 (32M pixels)
    // becomes 4096 x 2048.
    while (int64_t(w) * h > kMaxTilePixels)
        w = std::max(1, w / 2), h = std::max(1, h / 2);
    auto tile = std::make_unique<Tile>();
    tile->pattern = pattern;
    tile->patternToDevice = patternToDevice;
    tile->color = color;
    tile->span = span;
    tile->canvas = std::make_unique<PdfCanvas>(w, h);
    if (!tile->canvas->isValid()) return false;
    // Maps the span's pattern-space rectangle onto the w x h cell bitmap.
    PdfMatrix toTile =
        PdfMatrix::translation(-span.left, -span.bottom) * PdfMatrix::scaling(w / spanW, h / spanH);
    {
        PdfNestingGuard guard(context(), number != kUndefined ? number : pattern->number());
        if (!guard.entered()) return false;
        // Copies of the cell around the origin cover a box that spills over the step; along an
        // axis that holds the area's extent, the copies whose box meets the area.
        int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        if (!box.isEmpty()) {
            // These are the copies whose shifted box can reach the step at the origin, at most two
            // either way. Example: BBox -5..15 with XStep 10 gives i0 = floor(-1.5) = -2 and i1 =
            // ceil(0.5) = 1.
            i0 = std::clamp(int(std::floor(-box.right / xstep)), -2, 0);
            i1 = std::clamp(int(std::ceil(-box.left / xstep)), 0, 2);
            j0 = std::clamp(int(std::floor(-box.top / ystep)), -2, 0);
            j1 = std::clamp(int(std::ceil(-box.bottom / ystep)), 0, 2);
        }
        // Picks the copies k whose box [boxLo + k·step, boxHi + k·step] meets [lo, hi]. Example:
        // area 100..130, box 0..10, step 50 gives copies 1 to 3; at most 16 copies past c0 are
        // kept.
        auto meeting = [](double lo, double hi, double boxLo, double boxHi, double step, int& c0, int& c1) {
            const double first = std::floor((lo - boxHi) / step), last = std::ceil((hi - boxLo) / step);
            // Non-finite bounds keep the default range.
            if (!std::isfinite(first) || !std::isfinite(last)) return;
            c0 = int(std::clamp(first, -1e9, 1e9));
            c1 = int(std::clamp(last, double(c0), c0 + 16.0)); // the area is less than a step wide
        };
        const bool boxed = !box.isEmpty();
        if (sx > limitW)
            meeting(span.left, span.right, boxed ? box.left : 0, boxed ? box.right : xstep, xstep, i0, i1);
        if (sy > limitH)
            meeting(span.bottom, span.top, boxed ? box.bottom : 0, boxed ? box.top : ystep, ystep, j0, j1);
        Ref<PdfDictionary> resDict = dict->getDictionary("Resources");
        PdfDictionaryResources ownResources(resDict, resources());
        // The pattern's own /Resources come first, falling back to the enclosing resources.
        const PdfResources* res = resDict ? &ownResources : resources();
        auto commands = interpreter().commandsOf(Ref<PdfStream>(stream), res);
        bool uncoloured = dict->getInteger("PaintType", 1) == 2;
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                // Each copy gets a fresh device and interpreter drawing on the tile canvas, so no
                // state carries over from one copy to the next.
                PdfRenderingDevice cellDevice(*tile->canvas);
                PdfContentInterpreter cell(context(), cellDevice);
                cell.setInitialMatrix(PdfMatrix::translation(i * xstep, j * ystep) * toTile);
                // Uncoloured (PaintType 2) cells take their colour from the pattern space's
                // underlying space and the current components.
                if (uncoloured) {
                    auto under = (fill ? s.fillSpace : s.strokeSpace)->underlying();
                    if (under) {
                        cell.state().fillSpace = cell.state().strokeSpace = under;
                        cell.state().fillColor = cell.state().strokeColor = color;
                    }
                }
                // The save comes before the BBox clip, so restoreState removes the clip before the
                // next copy.
                cell.saveState();
                if (!box.isEmpty()) {
                    PdfDevicePath clip;
                    PdfMatrix m = cell.state().ctm;
                    PdfPoint a = m.apply(box.left, box.bottom), b = m.apply(box.right, box.bottom),
                             c = m.apply(box.right, box.top), d = m.apply(box.left, box.top);
                    clip.moveTo(a.x, a.y), clip.lineTo(b.x, b.y), clip.lineTo(c.x, c.y),
                        clip.lineTo(d.x, d.y);
                    clip.close();
                    tile->canvas->clip(clip, false);
                }
                cell.execute(*commands, res);
                cell.finish();
                cell.restoreState();
                // A cancel abandons the new cell and leaves m_tile as it was.
                if (context().isCancelled()) return false;
            }
        }
    }
    // Device pixels to tile pixels: device -> pattern space -> tile.
    tile->deviceToTile = patternToDevice.inverted() * toTile;
    m_tile = std::move(tile);
    return m_canvas.setTileSource(*m_tile->canvas, m_tile->deviceToTile);
}

// Renders the shading into a pixel buffer aligned to device pixels over the clip bounds, narrowed
// as below, and sets it as the canvas source at its device offset. The buffer stays in
// m_shadingPixels after return, so the source stays usable for the paint that follows.
bool PdfRenderingDevice::rasterizeShading(const Ref<PdfBase>& shadingObject, const PdfMatrix& shadingToDevice,
                                          bool forSh, const PdfDevicePath* path, double margin) {
    if (!shadingObject || !shadingToDevice.isInvertible()) return false;
    Ref<PdfShading> shading = PdfShading::create(shadingObject, const_cast<PdfResources*>(resources()));
    if (!shading) return false;
    int x0, y0, x1, y1;
    if (!m_canvas.clipBounds(x0, y0, x1, y1)) return false;
    // Each call narrows the bounds to the given rectangle, rounded outward.
    auto limit = [&](double a, double b, double c, double d) {
        x0 = std::max(x0, int(std::floor(a))), y0 = std::max(y0, int(std::floor(b)));
        x1 = std::min(x1, int(std::ceil(c))), y1 = std::min(y1, int(std::ceil(d)));
    };
    PdfRectangle painted;
    // Only for sh is the shading's own painted extent used, with one more pixel on each side.
    if (forSh && shading->paintedBounds(painted)) {
        PdfRectangle r = shadingToDevice.transformRect(painted);
        limit(r.left - 1, r.bottom - 1, r.right + 1, r.top + 1);
    }
    double px0, py0, px1, py1;
    if (path && path->bounds(px0, py0, px1, py1))
        limit(px0 - margin - 1, py0 - margin - 1, px1 + margin + 1, py1 + margin + 1);
    // Returns false when the bounds leave no pixels, so no buffer is made.
    if (x1 <= x0 || y1 <= y0) return false;
    m_shadingW = x1 - x0, m_shadingH = y1 - y0, m_shadingX = x0, m_shadingY = y0;
    // rasterize writes every pixel: the buffer is not cleared first.
    m_shadingPixels.reset(new uint32_t[size_t(m_shadingW) * size_t(m_shadingH)]);
    shading->rasterize(m_shadingPixels.get(), m_shadingW, m_shadingH, m_shadingW * 4, shadingToDevice, x0, y0,
                       forSh);
    m_canvas.setRasterSource(reinterpret_cast<const uint8_t*>(m_shadingPixels.get()), m_shadingW, m_shadingH,
                             m_shadingW * 4, x0, y0);
    return true;
}

// Draws a tiling fill as vector copies of the cell straight onto the canvas, clipped to the path,
// when at most four copies meet the area. True means the fill is done, even when nothing was
// visible; false lets fillPath use the bitmap tile source.
bool PdfRenderingDevice::fillWithPatternCopies(const PdfDevicePath& path, bool evenOdd) {
    const auto& s = state();
    if (!s.fillSpace || !s.fillSpace->isPattern() || !s.fillPattern) return false;
    PdfStream* stream = s.fillPattern->asStream();
    PdfDictionary* dict = stream ? stream->dictionary() : nullptr;
    if (!dict || dict->getInteger("PatternType", 1) != 1) return false;
    PdfMatrix patternToDevice = dict->getMatrix("Matrix") * interpreter().baseMatrix();
    double xstep = std::fabs(dict->getDouble("XStep", 0)), ystep = std::fabs(dict->getDouble("YStep", 0));
    PdfRectangle box = dict->getRectangle("BBox").normalized();
    if (!patternToDevice.isInvertible() || !(xstep > 0) || !(ystep > 0) || !std::isfinite(xstep) ||
        !std::isfinite(ystep) || box.isEmpty())
        return false;
    // The area to fill, in pattern space.
    int cx0, cy0, cx1, cy1;
    double px0, py0, px1, py1;
    // An empty clip or a path without bounds leaves nothing to fill, which counts as done.
    if (!m_canvas.clipBounds(cx0, cy0, cx1, cy1) || !path.bounds(px0, py0, px1, py1)) return true;
    double x0 = std::max<double>(cx0, px0), y0 = std::max<double>(cy0, py0);
    double x1 = std::min<double>(cx1, px1), y1 = std::min<double>(cy1, py1);
    if (x1 <= x0 || y1 <= y0) return true;
    PdfRectangle area =
        patternToDevice.inverted().transformRect(PdfRectangle{float(x0), float(y0), float(x1), float(y1)});
    // The copies of the cell's box that meet it.
    double i0 = std::ceil((area.left - box.right) / xstep), i1 = std::floor((area.right - box.left) / xstep);
    double j0 = std::ceil((area.bottom - box.top) / ystep), j1 = std::floor((area.top - box.bottom) / ystep);
    if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return false;
    if (i1 < i0 || j1 < j0) return true;
    constexpr double kMaxCopies = 4;
    // More than four copies fall back to the bitmap tile.
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMaxCopies) return false;
    int32_t number = s.fillPatternNumber != kUndefined ? s.fillPatternNumber : stream->number();
    PdfNestingGuard guard(context(), number);
    // A pattern that reaches itself draws nothing, and that counts as done.
    if (!guard.entered()) return true;
    Ref<PdfDictionary> resDict = dict->getDictionary("Resources");
    PdfDictionaryResources ownResources(resDict, resources());
    const PdfResources* res = resDict ? &ownResources : resources();
    auto commands = interpreter().commandsOf(Ref<PdfStream>(stream), res);
    bool uncoloured = dict->getInteger("PaintType", 1) == 2;
    // A translucent fill goes into one group composited at fillAlpha.
    bool translucent = s.fillAlpha < 1;
    m_canvas.save();
    m_canvas.clip(path, evenOdd);
    if (translucent) m_canvas.pushGroup();
    for (double i = i0; i <= i1; ++i) {
        for (double j = j0; j <= j1; ++j) {
            // The copies draw directly on this device's canvas, inside the path clip set above.
            PdfRenderingDevice cellDevice(m_canvas);
            PdfContentInterpreter cell(context(), cellDevice);
            cell.setInitialMatrix(PdfMatrix::translation(i * xstep, j * ystep) * patternToDevice);
            if (uncoloured) {
                if (auto under = s.fillSpace->underlying()) {
                    cell.state().fillSpace = cell.state().strokeSpace = under;
                    cell.state().fillColor = cell.state().strokeColor = s.fillColor;
                }
            }
            cell.saveState();
            PdfDevicePath clip;
            PdfMatrix m = cell.state().ctm;
            PdfPoint a = m.apply(box.left, box.bottom), b = m.apply(box.right, box.bottom),
                     c = m.apply(box.right, box.top), d = m.apply(box.left, box.top);
            clip.moveTo(a.x, a.y), clip.lineTo(b.x, b.y), clip.lineTo(c.x, c.y), clip.lineTo(d.x, d.y);
            clip.close();
            m_canvas.clip(clip, false);
            cell.execute(*commands, res);
            cell.finish();
            // Every level the cell left open is restored, including the one saved before its BBox
            // clip, so the next copy starts from the path clip.
            while (cell.stackDepth() > 0)
                cell.restoreState();
            // Breaking out still reaches the popGroup and restore below, so the canvas stack stays
            // balanced.
            if (context().isCancelled()) break;
        }
    }
    if (translucent) m_canvas.popGroup(s.fillAlpha, PdfBlendMode::Normal, nullptr);
    m_canvas.restore();
    return true;
}

// Tries vector pattern copies first. Otherwise it sets the source and fills; flat paths thinner
// than a pixel are widened before filling.
void PdfRenderingDevice::fillPath(const PdfDevicePath& path, bool evenOdd, bool flat) {
    double x0, y0, x1, y1;
    PixelBox drawn = path.bounds(x0, y0, x1, y1) ? boxOf(x0, y0, x1, y1) : PixelBox{};
    gate(
        [&] {
            if (fillWithPatternCopies(path, evenOdd)) return;
            if (!setSource(true, &path)) return;
            bool replaced = false;
            PdfDevicePath thin = flat ? widenedIfThin(path, replaced) : PdfDevicePath();
            m_canvas.fill(replaced ? thin : path, evenOdd, !flat);
        },
        &drawn);
}

void PdfRenderingDevice::strokePath(const PdfDevicePath& path, bool flat) {
    PdfStrokeStyle style = strokeStyle();
    double lo, hi;
    stretches(style.pen, lo, hi);
    // How far the stroke can reach past the path: width times the largest stretch, times the miter
    // limit when that is above 1. Example: width 2, hi 1.5 and miter limit 10 give 30 pixels.
    double margin = style.width * hi * std::max(1.0, style.miterLimit);
    double x0, y0, x1, y1;
    // An infinite margin gives gate no drawn box, so only the clip bounds the layer.
    PixelBox drawn = path.bounds(x0, y0, x1, y1) && std::isfinite(margin)
                         ? boxOf(x0 - margin, y0 - margin, x1 + margin, y1 + margin)
                         : PixelBox{};
    gate(
        [&] {
            if (!setSource(false, &path, margin)) return;
            // Axis-aligned lines at least a pixel wide are drawn without smoothing, so rules stay crisp.
            bool crisp = flat && style.width * lo >= 1;
            m_canvas.stroke(path, style, !crisp);
        },
        std::isfinite(margin) ? &drawn : nullptr);
}

void PdfRenderingDevice::clipPath(const PdfDevicePath& path, bool evenOdd) {
    bool replaced = false;
    // Clips are widened like thin fills, so a zero-width clip still leaves a pixel.
    PdfDevicePath thin = widenedIfThin(path, replaced);
    m_canvas.clip(replaced ? thin : path, evenOdd);
}

void PdfRenderingDevice::drawImage(const Ref<PdfStream>& image, int32_t number,
                                   const PdfResources* resources) {
    const PdfMatrix& ctm = state().ctm;
    // The unit square with the first row at the top, into the device.
    PdfMatrix imageToDevice = PdfMatrix{1, 0, 0, -1, 0, 1} * ctm;
    if (!imageToDevice.isInvertible()) return;
    double wantW = vectorLength(ctm, 1, 0), wantH = vectorLength(ctm, 0, 1);
    if (!std::isfinite(wantW) || !std::isfinite(wantH)) return;
    // The visible part of the page bounds what is worth decoding.
    double limit = 2.0 * std::max(m_canvas.width(), m_canvas.height()) + 2;
    int reqW = int(std::clamp(std::round(wantW), 1.0, limit));
    int reqH = int(std::clamp(std::round(wantH), 1.0, limit));
    auto* res = const_cast<PdfResources*>(resources);
    std::unique_ptr<PdfDocumentImage> decoder;
    // Inline images have no object number on either the call or the stream.
    bool isInline = number == kUndefined && image->number() == kUndefined;
    if (isInline)
        decoder = PdfDocumentImage::fromInline(image->dictionaryRef(), image->rawData(), res);
    else
        decoder = PdfDocumentImage::fromStream(image, res);
    if (!decoder) return;
    PdfImageParameters params = decoder->normalizeParameters(reqW, reqH);
    if (params.isNull) return;
    Ref<PdfDecodedImage> bitmap;
    int32_t key = number != kUndefined ? number : image->number();
    // Decoded images are cached by object number and decoded size. Inline images and object 0 are
    // decoded on every draw.
    if (context().document && key != kUndefined && key > 0) {
        bitmap = context().document->store<PdfDocumentImageDataStorage>().cache().get(
            key, params.width, params.height, [&] { return decoder->createImageData(params); });
    } else {
        bitmap = decoder->createImageData(params);
    }
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    // What the decoder could not read is reported with the failed commands; the rest is drawn.
    if (bitmap->isIncomplete()) ++context().skippedCommands;
    // Images enlarged a lot keep hard pixel edges unless they ask for /Interpolate, as established
    // readers draw them; one-bit images already from 1.35 times; everything else is smoothed.
    bool enlarged = wantW > 1.35 * decoder->width() || wantH > 1.35 * decoder->height();
    bool muchEnlarged = wantW >= 4.0 * decoder->width() && wantH >= 4.0 * decoder->height();
    bool smooth =
        decoder->shouldInterpolate() || !(muchEnlarged || (enlarged && decoder->bitsPerComponent() == 1));
    PdfRectangle unit = imageToDevice.transformRect(PdfRectangle{0, 0, 1, 1});
    PixelBox drawn = boxOf(unit.left, unit.bottom, unit.right, unit.top);
    gate(
        [&] {
            // Alpha8 images are stencil masks painted with the current fill source.
            if (bitmap->format() == PdfDecodedImage::Format::Alpha8) {
                if (!setSource(true)) return;
                m_canvas.maskImage(bitmap->data(), bitmap->width(), bitmap->height(), bitmap->stride(),
                                   imageToDevice, smooth);
            } else {
                m_canvas.drawImage(bitmap->data(), bitmap->width(), bitmap->height(), bitmap->stride(),
                                   imageToDevice, state().fillAlpha, smooth);
            }
        },
        &drawn);
}

// Paints the shading over the clip, limited to its painted bounds. The source is cleared
// afterwards so later drawing does not pick it up, and the buffer is freed once the source no
// longer refers to it.
void PdfRenderingDevice::drawShading(const Ref<PdfBase>& shading, const PdfResources* resources) {
    gate([&] {
        if (!rasterizeShading(shading, state().ctm, true, nullptr, 0)) return;
        m_canvas.paint(state().fillAlpha);
        m_canvas.clearSource();
    });
    m_shadingPixels.reset();
}

// Returns true when it has pushed a layer and a Group entry for endGroup to pop, and false when
// the content can be drawn straight onto the backdrop.
bool PdfRenderingDevice::beginGroup(const PdfTransparencyGroup& group) {
    const auto& s = state();
    if (!group.isolated && !group.knockout && !s.softMask && s.fillAlpha >= 1 &&
        s.blendMode == PdfBlendMode::Normal) {
        // A non-isolated group composited at full opacity with the normal blend mode is the same as
        // its content painted on the backdrop (ISO 32000-1 §11.4.7): no offscreen image needed.
        return false;
    }
    // The layer and the mask cover the group's box within the clip only.
    PdfRectangle bbox = group.form->dictionary()->getRectangle("BBox").normalized();
    PdfMatrix formToDevice = group.form->dictionary()->getMatrix("Matrix") * s.ctm;
    PixelBox drawn, box;
    bool bounded = !bbox.isEmpty() && formToDevice.isFinite();
    if (bounded) {
        PdfRectangle r = formToDevice.transformRect(bbox);
        drawn = boxOf(r.left, r.bottom, r.right, r.top);
    }
    // A group that is off the clip still gets a one-pixel layer, so the push and the pop stay
    // matched.
    if (!visibleBox(bounded ? &drawn : nullptr, box)) box = PixelBox{0, 0, 1, 1};
    // The mask is held until the group ends: the group's content may set masks of its own.
    m_groups.push_back({s.fillAlpha, s.blendMode, s.softMask ? softMaskCanvas(box) : nullptr, true});
    m_canvas.save();
    m_canvas.clipRect(box.x0, box.y0, box.x1, box.y1);
    m_canvas.pushGroup(group.knockout);
    return true;
}

void PdfRenderingDevice::endGroup() {
    // An empty group stack makes this do nothing.
    if (m_groups.empty()) return;
    Group group = std::move(m_groups.back());
    m_groups.pop_back();
    // A text layer opened inside the group is composited before the group's own layer is popped,
    // so the layers stay nested.
    flushTextLayer();
    m_canvas.popGroup(group.alpha, group.blend, group.mask.get());
    if (group.clipped) m_canvas.restore();
}

// Composites the open text layer with the alpha and blend taken when it was pushed.
void PdfRenderingDevice::flushTextLayer() {
    if (!m_textLayer) return;
    m_textLayer = false;
    PixelBox box;
    std::shared_ptr<const PdfCanvas> mask;
    // The mask covers the whole visible clip, since the text layer keeps no box of its own.
    if (state().softMask && visibleBox(nullptr, box)) mask = softMaskCanvas(box);
    m_canvas.popGroup(m_textLayerAlpha, m_textLayerBlend, mask.get());
}

void PdfRenderingDevice::drawGlyphs(const PdfGlyphRun& text) {
    // Type 3 glyphs are drawn by their procedures, which the interpreter runs.
    if (!text.font || text.font->isType3()) return;
    const PdfFont& font = *text.font;
    const auto& glyphs = *text.glyphs;
    const auto& positions = *text.positions;
    int mode = text.renderMode;
    // Render modes: 0 fill, 1 stroke, 2 both, 3 invisible, 4 to 6 the same as 0 to 2 plus clip,
    // and 7 clip only.
    bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    bool clips = mode >= 4;
    if (!fills && !strokes && !clips) return;
    if (!font.face()) return;
    // cairo's face is asked for only where cairo draws: glyphs too large for bitmaps, strokes,
    // clips and the vector surfaces that keep the text.
    const PdfFontFace& fontFace = *font.face();
    const auto& s = state();
    bool layered = s.fillAlpha < 1 || s.strokeAlpha < 1 || s.softMask || s.blendMode != PdfBlendMode::Normal;
    // One layer holds all the glyphs until it is flushed, so overlapping glyphs are not made
    // translucent against each other.
    if (layered && (fills || strokes) && !m_textLayer) {
        m_textLayer = true;
        m_textLayerAlpha = fills ? s.fillAlpha : s.strokeAlpha;
        m_textLayerBlend = s.blendMode;
        m_canvas.pushGroup();
    }
    bool filling = fills && setSource(true);
    // Inside the layer the colour is opaque, since popGroup applies the alpha once for the whole
    // layer.
    if (filling && m_textLayer) {
        double rgb[3];
        s.fillSpace->toRgb(s.fillColor.data(), s.fillColor.size(), rgb);
        if (!s.fillSpace->isPattern()) m_canvas.setColor(rgb[0], rgb[1], rgb[2], 1);
    }
    PdfStrokeStyle style;
    if (strokes) style = strokeStyle();
    // Glyphs of a substitute face drawn wider or narrower to the document's widths: one piece of
    // the run per scale, the scale put into the run's matrix.
    std::vector<PdfGlyphPosition> run;
    std::vector<std::u32string> glyphText;
    run.reserve(glyphs.size());
    // Splits the run into pieces of equal hScale. Example: scales 1, 1, 0.9, 0.9, 1 give three
    // pieces.
    for (size_t begin = 0; begin < glyphs.size();) {
        float scale = glyphs[begin].hScale;
        size_t end = begin + 1;
        while (end < glyphs.size() && glyphs[end].hScale == scale)
            ++end;
        run.clear();
        glyphText.clear();
        for (size_t i = begin; i < end; ++i) {
            // x is divided by the scale because the piece's matrix scales x back up.
            run.push_back({glyphs[i].glyphIndex, positions[i].x / scale, positions[i].y});
            if (m_canvas.keepsText()) glyphText.push_back(glyphs[i].unicode);
        }
        PdfMatrix runToDevice =
            scale == 1 ? text.runToDevice : PdfMatrix::scaling(scale, 1) * text.runToDevice;
        // Glyph masks fill the glyphs on bitmap canvases. cairo draws them when the canvas keeps
        // text or the masks could not be drawn.
        if (filling && (m_canvas.keepsText() || !m_canvas.fillGlyphMasks(fontFace, run, runToDevice))) {
            if (_cairo_font_face* face = fontFace.cairoFace())
                m_canvas.glyphs(face, run, runToDevice, PdfCanvas::GlyphMode::Fill, nullptr,
                                m_canvas.keepsText() ? &glyphText : nullptr);
        }
        _cairo_font_face* face = strokes || clips ? fontFace.cairoFace() : nullptr;
        if (strokes && face && setSource(false)) {
            if (m_textLayer && !s.strokeSpace->isPattern()) {
                double rgb[3];
                s.strokeSpace->toRgb(s.strokeColor.data(), s.strokeColor.size(), rgb);
                m_canvas.setColor(rgb[0], rgb[1], rgb[2], 1);
            }
            m_canvas.glyphs(face, run, runToDevice, PdfCanvas::GlyphMode::Stroke, &style);
            // The fill source comes back for the next piece.
            if (filling && end < glyphs.size()) {
                setSource(true);
                if (m_textLayer && !s.fillSpace->isPattern()) {
                    double rgb[3];
                    s.fillSpace->toRgb(s.fillColor.data(), s.fillColor.size(), rgb);
                    m_canvas.setColor(rgb[0], rgb[1], rgb[2], 1);
                }
            }
        }
        if (clips && face) {
            // Clip glyphs collect across runs and are applied together by textEnded or finish.
            m_canvas.addGlyphsToPendingClip(face, run, runToDevice);
            m_textClipPending = true;
        }
        begin = end;
    }
}

// Closes the text object: it composites the text layer, then applies the collected glyph clip.
void PdfRenderingDevice::textEnded() {
    flushTextLayer();
    if (m_textClipPending) {
        m_textClipPending = false;
        m_canvas.applyPendingClip();
    }
}

} // namespace pdf
