/*
 * Wraps one cairo surface and one drawing context to rasterise PDF content in device pixels. A
 * constructor either owns a new image, draws into caller memory, or holds a reference to a
 * printing surface, and every drawing call first checks m_valid, because cairo errors are sticky.
 * Drawing sets a source (colour, tile, raster) and then fills, strokes, masks or paints, clamping
 * coordinates on the way into cairo. pushGroup and popGroup keep the m_knockout stack in step with
 * cairo's groups, and knockOut reads that stack whenever a source is set. Text clips collect glyph
 * outlines in m_pendingClip until applyPendingClip intersects them.
 */
#include "pdf/graphics/platform/PdfCanvas.h"

#include "pdf/fonts/platform/PdfFontFace.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {

// Coordinates far outside any surface are pulled in so the library's fixed-point arithmetic
// cannot overflow; such points lie far beyond every visible pixel.
constexpr double kCoordLimit = 4.0e6;

double clampCoord(double v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// cairo_matrix_init reads the six values as xx, yx, xy, yy, x0, y0, so x' = a x + c y + e and y' =
// b x + d y + f.
cairo_matrix_t toCairo(const PdfMatrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
    return c;
}

// Any mode not listed here falls back to OVER, cairo's normal source-over compositing.
cairo_operator_t toOperator(PdfBlendMode mode) {
    switch (mode) {
    case PdfBlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case PdfBlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case PdfBlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case PdfBlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case PdfBlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case PdfBlendMode::ColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case PdfBlendMode::ColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case PdfBlendMode::HardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case PdfBlendMode::SoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case PdfBlendMode::Difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case PdfBlendMode::Exclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case PdfBlendMode::Hue:
        return CAIRO_OPERATOR_HSL_HUE;
    case PdfBlendMode::Saturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case PdfBlendMode::Color:
        return CAIRO_OPERATOR_HSL_COLOR;
    case PdfBlendMode::Luminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

// A surface over caller pixels whose stride suits the library; copies when it does not.
struct SourceSurface {
    // Stays null when the size is rejected or cairo fails, and callers test it before use.
    cairo_surface_t* surface = nullptr;
    // Holds repacked rows when the caller's stride differs from cairo's. The surface reads this
    // memory in place, so it must outlive the surface.
    std::vector<uint8_t> copy;
    SourceSurface(const uint8_t* pixels, int w, int h, int stride, cairo_format_t format) {
        if (w <= 0 || h <= 0 || w > PdfCanvas::kMaxSide || h > PdfCanvas::kMaxSide) return;
        // cairo rounds rows up to 4 bytes: ARGB32 width 10 needs 40 bytes, and A8 width 10 needs
        // 12.
        int want = cairo_format_stride_for_width(format, w);
        if (want <= 0) return;
        if (stride == want) {
            surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels), format, w, h, stride);
        } else {
            copy.resize(size_t(want) * h);
            // Copies the shorter of the two row lengths. A narrower caller row leaves the rest of
            // each row zero from resize (A8 width 10, stride 10: 10 bytes copied, 2 zero), and a
            // wider row drops its padding.
            int rowBytes = std::min(stride, want);
            for (int y = 0; y < h; ++y)
                std::memcpy(&copy[size_t(y) * want], pixels + size_t(y) * stride, rowBytes);
            surface = cairo_image_surface_create_for_data(copy.data(), format, w, h, want);
        }
        // On failure cairo returns an error surface rather than null, so this turns it into the
        // single null signal that callers check.
        if (surface && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    // The destructor body runs before the members are destroyed, so the surface is gone before
    // copy frees its memory.
    ~SourceSurface() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// True when the matrix only scales (b and c near zero) or swaps the axes (a and d near zero, as in
// a quarter turn), within 1e-9.
bool axisAligned(const PdfMatrix& m) {
    return (std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9) ||
           (std::fabs(m.a) < 1e-9 && std::fabs(m.d) < 1e-9);
}

} // namespace

PdfCanvas::PdfCanvas(int width, int height, int x, int y, Format format)
    : m_width(width), m_height(height), m_x(x), m_y(y) {
    // A rejected size leaves m_cr null and m_valid false, so every drawing method returns at once.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    m_surface = cairo_image_surface_create(format == Format::A8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                           width, height);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) return;
    // The offset makes device point (x, y) land on buffer pixel (0, 0). For example, a canvas with
    // x = 100 draws device column 105 into buffer column 5.
    cairo_surface_set_device_offset(m_surface, -x, -y);
    m_cr = cairo_create(m_surface);
    m_valid = cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
    if (m_valid) {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
        // Curves are flattened to within 0.1 device pixel.
        cairo_set_tolerance(m_cr, 0.1);
    }
}

// No origin here: the stride must equal strideFor(width) exactly, so cairo can use the caller's
// rows unchanged.
PdfCanvas::PdfCanvas(uint8_t* pixels, int width, int height, int stride) : m_width(width), m_height(height) {
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        stride != strideFor(width))
        return;
    m_surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) return;
    m_cr = cairo_create(m_surface);
    m_valid = cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
    if (m_valid) cairo_set_tolerance(m_cr, 0.1);
}

PdfCanvas::PdfCanvas(cairo_surface_t* target, int width, int height) : m_width(width), m_height(height) {
    if (!target || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) return;
    // Takes its own reference, which the destructor releases, so the caller may drop theirs.
    m_surface = cairo_surface_reference(target);
    m_cr = cairo_create(m_surface);
    m_valid = cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
    if (m_valid) {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_tolerance(m_cr, 0.1);
        // Limits drawing to the width x height area in the target's user space.
        cairo_rectangle(m_cr, 0, 0, width, height);
        cairo_clip(m_cr);
        // Only surfaces that keep text (such as document outputs) report true. glyphs() uses this
        // to decide whether to attach clusters.
        m_keepsText = cairo_surface_has_show_text_glyphs(m_surface);
    }
}

// For example, width 100 gives 400 bytes.
int PdfCanvas::strideFor(int width) {
    return cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
}

PdfCanvas::~PdfCanvas() {
    // Flushes before the context is destroyed, so buffered drawing reaches the pixels (this
    // matters for caller memory). The context is then released before the surface.
    if (m_cr) cairo_surface_flush(m_surface);
    if (m_cr) cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
}

bool PdfCanvas::isValid() const {
    // m_valid only records construction, so cairo's sticky status is read on every call to catch
    // later errors.
    return m_valid && cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

uint8_t* PdfCanvas::data() {
    // Returns null for printing surfaces. The flush puts pending drawing into the bytes; after
    // writing them directly, call markDirty.
    if (!m_surface || cairo_surface_get_type(m_surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

int PdfCanvas::stride() const {
    return m_surface && cairo_surface_get_type(m_surface) == CAIRO_SURFACE_TYPE_IMAGE
               ? cairo_image_surface_get_stride(m_surface)
               : 0;
}
void PdfCanvas::flush() {
    if (m_surface) cairo_surface_flush(m_surface);
}
void PdfCanvas::markDirty() {
    if (m_surface) cairo_surface_mark_dirty(m_surface);
}

// The save and restore keep the cleared clip and the SOURCE operator from leaking out. SOURCE
// replaces each pixel, alpha included, where OVER would blend.
void PdfCanvas::clear(uint32_t argb) {
    if (!m_valid) return;
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    // Unpacks non-premultiplied ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255,
    // about 0.502.
    cairo_set_source_rgba(m_cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0,
                          (argb & 255) / 255.0, (argb >> 24) / 255.0);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void PdfCanvas::paintUnder(uint32_t argb) {
    if (!m_valid) return;
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);
    // DEST_OVER gives dst + src x (1 - dst alpha). Opaque pixels stay unchanged, and translucent
    // ones get the colour behind them.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_source_rgba(m_cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0,
                          (argb & 255) / 255.0, (argb >> 24) / 255.0);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

bool PdfCanvas::isImage() const {
    return m_surface && cairo_surface_get_type(m_surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

void PdfCanvas::save() {
    if (!m_valid) return;
    cairo_save(m_cr);
    // Counts only saves made here, so restore ignores unmatched calls instead of popping states
    // that groups pushed.
    ++m_saveDepth;
}

void PdfCanvas::restore() {
    if (!m_valid || m_saveDepth == 0) return;
    cairo_restore(m_cr);
    --m_saveDepth;
}

// ops and points run in parallel: Move and Line consume 2 doubles, Curve 6, Close none. Move,
// Line, Curve, Close therefore reads 10 doubles, and points must hold at least that many.
void PdfCanvas::buildPath(const PdfDevicePath& path) {
    cairo_new_path(m_cr);
    const double* p = path.points.data();
    for (auto op : path.ops) {
        switch (op) {
        case PdfDevicePath::Move:
            cairo_move_to(m_cr, clampCoord(p[0]), clampCoord(p[1]));
            p += 2;
            break;
        case PdfDevicePath::Line:
            cairo_line_to(m_cr, clampCoord(p[0]), clampCoord(p[1]));
            p += 2;
            break;
        case PdfDevicePath::Curve:
            cairo_curve_to(m_cr, clampCoord(p[0]), clampCoord(p[1]), clampCoord(p[2]), clampCoord(p[3]),
                           clampCoord(p[4]), clampCoord(p[5]));
            p += 6;
            break;
        case PdfDevicePath::Close:
            cairo_close_path(m_cr);
            break;
        }
    }
}

void PdfCanvas::clip(const PdfDevicePath& path, bool evenOdd) {
    if (!m_valid) return;
    buildPath(path);
    cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // With anti-aliasing off, the clip edge covers whole pixels. Default anti-aliasing is restored
    // right after, so fills stay smooth.
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
}

void PdfCanvas::clipRect(double x0, double y0, double x1, double y1) {
    if (!m_valid) return;
    cairo_new_path(m_cr);
    // Each corner is clamped before subtracting, so the width and height stay finite. The empty
    // rectangle that applyPendingClip passes clips everything away.
    cairo_rectangle(m_cr, clampCoord(x0), clampCoord(y0), clampCoord(x1) - clampCoord(x0),
                    clampCoord(y1) - clampCoord(y0));
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
}

bool PdfCanvas::clipBounds(int& x0, int& y0, int& x1, int& y1) const {
    if (!m_valid) return false;
    double a, b, c, d;
    cairo_clip_extents(m_cr, &a, &b, &c, &d);
    // floor and ceil widen fractional extents to every partly visible pixel, and the result is
    // then limited to the canvas. Extents 10.3 to 20.7 on a canvas at x = 0, width 15, give x0 =
    // 10 and x1 = 15.
    x0 = std::max<int>(m_x, int(std::floor(a)));
    y0 = std::max<int>(m_y, int(std::floor(b)));
    x1 = std::min<int>(m_x + m_width, int(std::ceil(c)));
    y1 = std::min<int>(m_y + m_height, int(std::ceil(d)));
    return x1 > x0 && y1 > y0;
}

void PdfCanvas::setColor(double r, double g, double b, double alpha) {
    if (!m_valid) return;
    // Non-finite values become 0 and others are clamped to [0, 1]: alpha 1.5 becomes 1, and a NaN
    // red becomes 0.
    auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    cairo_set_source_rgba(m_cr, c(r), c(g), c(b), c(alpha));
    // A solid colour may replace what is under it in a knockout layer.
    knockOut(true);
}

bool PdfCanvas::setTileSource(const PdfCanvas& tile, const PdfMatrix& deviceToTile) {
    if (!m_valid || !tile.m_surface || !deviceToTile.isInvertible()) return false;
    knockOut(false);
    // The flush lets cairo read the tile's latest drawing.
    cairo_surface_flush(tile.m_surface);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile.m_surface);
    // The context's matrix stays at identity, so the pattern matrix maps device pixels straight to
    // tile pixels.
    cairo_matrix_t m = toCairo(deviceToTile);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // A scale of exactly 1 or -1 with no rotation maps whole pixels onto whole pixels, so NEAREST
    // keeps the tile sharp. Every other mapping is filtered.
    bool unit = std::fabs(std::fabs(deviceToTile.a) - 1) < 1e-6 &&
                std::fabs(std::fabs(deviceToTile.d) - 1) < 1e-6 && axisAligned(deviceToTile);
    cairo_pattern_set_filter(pattern, unit ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(m_cr, pattern);
    // The context holds its own reference to the pattern, so dropping this one is safe.
    cairo_pattern_destroy(pattern);
    return true;
}

void PdfCanvas::setRasterSource(const uint8_t* pixels, int width, int height, int stride, int x, int y) {
    if (!m_valid) return;
    knockOut(false);
    SourceSurface src(pixels, width, height, stride, CAIRO_FORMAT_ARGB32);
    // A repacked copy dies with src when this method returns, while the source must stay usable
    // until clearSource. Only in-place surfaces are kept. On rejection the source becomes fully
    // transparent, so later fills draw nothing rather than reuse the previous source.
    if (!src.surface || !src.copy.empty()) {
        // Only caller memory that the library can use in place is accepted.
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src.surface);
    cairo_matrix_t m;
    // The translation maps device point (x, y) to raster pixel (0, 0).
    cairo_matrix_init_translate(&m, -x, -y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
}

void PdfCanvas::clearSource() {
    // Replacing the source with opaque black drops the pattern's hold on caller pixels.
    if (m_valid) cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
}

void PdfCanvas::setBlend(PdfBlendMode mode) {
    if (!m_valid) return;
    cairo_set_operator(m_cr, toOperator(mode));
}

void PdfCanvas::knockOut(bool solid) {
    // In a knockout layer a solid colour replaces what is under its shape (the coverage of the
    // path, glyph or stencil mask); patterns, shadings and images, whose transparent parts are no
    // part of their shape, are composited over it.
    if (m_knockout.empty() || !m_knockout.back()) return;
    // Swaps only between OVER and SOURCE, so any other blend mode is left as it is.
    cairo_operator_t op = cairo_get_operator(m_cr);
    if (solid && op == CAIRO_OPERATOR_OVER) cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    if (!solid && op == CAIRO_OPERATOR_SOURCE) cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
}

void PdfCanvas::fill(const PdfDevicePath& path, bool evenOdd, bool antialias) {
    if (!m_valid || path.empty()) return;
    buildPath(path);
    cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Anti-aliasing is restored only when it was turned off.
    if (!antialias) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(m_cr);
    if (!antialias) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
}

void PdfCanvas::stroke(const PdfDevicePath& path, const PdfStrokeStyle& style, bool antialias) {
    if (!m_valid || path.empty()) return;
    PdfMatrix pen = style.pen;
    // The path is already in device pixels, so the pen's translation is dropped. The pen only
    // shapes the width, caps and dashes.
    pen.e = pen.f = 0;
    double width = style.width;
    std::vector<double> dash = style.dash;
    // A singular pen or non-finite width falls back to a 1-pixel line in device space.
    if (!pen.isInvertible() || !std::isfinite(width)) {
        pen = PdfMatrix::identity();
        width = 1;
    }
    // The path is built before the pen matrix is set, because cairo fixes path points when they
    // are added. The later matrix then changes only how the line width and dashes are measured.
    buildPath(path);
    cairo_save(m_cr);
    cairo_matrix_t m = toCairo(pen);
    cairo_set_matrix(m_cr, &m);
    // A negative width becomes 0.
    cairo_set_line_width(m_cr, std::max(0.0, width));
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                              CAIRO_LINE_JOIN_BEVEL};
    // Out-of-range styles are clamped: cap 7 becomes square, and -1 becomes butt.
    cairo_set_line_cap(m_cr, caps[std::clamp(style.cap, 0, 2)]);
    cairo_set_line_join(m_cr, joins[std::clamp(style.join, 0, 2)]);
    // A miter limit below 1 is raised to 1; a non-finite limit becomes 10.
    cairo_set_miter_limit(m_cr, std::isfinite(style.miterLimit) ? std::max(1.0, style.miterLimit) : 10.0);
    // A dash is used only with 1 to 1024 finite, non-negative entries summing above 0, since cairo
    // errors on negative or all-zero dashes. {3, 0} dashes; {0, 0} and {2, -1} draw solid.
    bool dashOk = !dash.empty() && dash.size() <= 1024;
    double total = 0;
    for (double d : dash) {
        if (!std::isfinite(d) || d < 0)
            dashOk = false;
        else
            total += d;
    }
    if (dashOk && total > 0) {
        double phase = std::isfinite(style.dashPhase) ? style.dashPhase : 0;
        cairo_set_dash(m_cr, dash.data(), int(dash.size()), phase);
    }
    if (!antialias) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
    // A stroke that put cairo into an error clears m_valid, so later calls return early.
    if (!isValid()) m_valid = false;
}

void PdfCanvas::paint(double alpha) {
    if (!m_valid) return;
    // Alpha at or above 1 paints plainly, alpha in (0, 1) paints faded, and zero, negative or NaN
    // alpha paints nothing.
    if (alpha >= 1)
        cairo_paint(m_cr);
    else if (alpha > 0)
        cairo_paint_with_alpha(m_cr, alpha);
}

void PdfCanvas::drawImage(const uint8_t* pixels, int width, int height, int stride,
                          const PdfMatrix& imageToDevice, double alpha, bool smooth) {
    if (!m_valid || !imageToDevice.isInvertible() || alpha <= 0) return;
    knockOut(false);
    SourceSurface src(pixels, width, height, stride, CAIRO_FORMAT_ARGB32);
    if (!src.surface) return;
    // Takes a device point to the image's pixel grid. For a 200x100 image placed by scaling 50x25
    // and translating by (10, 20), device point (35, 32.5) maps to unit point (0.5, 0.5), which is
    // pixel (100, 50).
    PdfMatrix deviceToImage = imageToDevice.inverted() * PdfMatrix::scaling(width, height);
    if (!deviceToImage.isInvertible()) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src.surface);
    cairo_matrix_t m = toCairo(deviceToImage);
    cairo_pattern_set_matrix(pattern, &m);
    // PAD repeats edge pixels, so filtering at the border samples edge colours rather than
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_save(m_cr);
    cairo_set_source(m_cr, pattern);
    // The unit square's four corners in device space bound the area the image covers.
    PdfPoint p0 = imageToDevice.apply(0, 0), p1 = imageToDevice.apply(1, 0), p2 = imageToDevice.apply(1, 1),
             p3 = imageToDevice.apply(0, 1);
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, clampCoord(p0.x), clampCoord(p0.y));
    cairo_line_to(m_cr, clampCoord(p1.x), clampCoord(p1.y));
    cairo_line_to(m_cr, clampCoord(p2.x), clampCoord(p2.y));
    cairo_line_to(m_cr, clampCoord(p3.x), clampCoord(p3.y));
    cairo_close_path(m_cr);
    // Axis-aligned images snap to whole pixels, so neighbouring strips leave no seam.
    if (axisAligned(imageToDevice)) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    if (alpha >= 1) {
        cairo_fill(m_cr);
    } else {
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, alpha);
    }
    cairo_restore(m_cr);
    // restore has already released the context's reference, so this frees the pattern.
    cairo_pattern_destroy(pattern);
}

void PdfCanvas::maskImage(const uint8_t* alpha, int width, int height, int stride,
                          const PdfMatrix& imageToDevice, bool smooth) {
    if (!m_valid || !imageToDevice.isInvertible()) return;
    SourceSurface src(alpha, width, height, stride, CAIRO_FORMAT_A8);
    if (!src.surface) return;
    PdfMatrix deviceToImage = imageToDevice.inverted() * PdfMatrix::scaling(width, height);
    if (!deviceToImage.isInvertible()) return;
    // A surface pattern's default extend is NONE, so outside the raster the mask is transparent
    // and nothing is filled.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src.surface);
    cairo_matrix_t m = toCairo(deviceToImage);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_mask(m_cr, pattern);
    cairo_pattern_destroy(pattern);
}

void PdfCanvas::drawCanvas(const PdfCanvas& other, double alpha) {
    if (!m_valid || !other.m_surface) return;
    cairo_surface_flush(other.m_surface);
    cairo_save(m_cr);
    // Both surfaces carry device offsets, so placing the source at 0, 0 lines the other canvas up
    // at its own origin.
    cairo_set_source_surface(m_cr, other.m_surface, 0, 0);
    paint(alpha);
    cairo_restore(m_cr);
}

void PdfCanvas::pushGroup(bool knockout) {
    if (!m_valid) return;
    // cairo_push_group saves the state and redirects drawing to a layer. The knockout flag tracks
    // that layer, and OVER is set inside it while the outer operator waits in the saved state.
    cairo_push_group(m_cr);
    m_knockout.push_back(knockout);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
}

void PdfCanvas::popGroup(double alpha, PdfBlendMode blend, const PdfCanvas* mask) {
    if (!m_valid) return;
    // cairo_pop_group restores the outer state, including operator and source, before the layer is
    // composited.
    cairo_pattern_t* group = cairo_pop_group(m_cr);
    if (!m_knockout.empty()) m_knockout.pop_back();
    cairo_save(m_cr);
    setBlend(blend);
    if (mask && mask->m_surface) {
        cairo_surface_flush(mask->m_surface);
        // cairo_mask_surface takes no alpha, so the masked layer is formed in a nested group first
        // and then painted with alpha.
        if (alpha < 1) {
            cairo_push_group(m_cr);
            cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
            cairo_set_source(m_cr, group);
            // The mask canvas's device offset places it at its own origin.
            cairo_mask_surface(m_cr, mask->m_surface, 0, 0);
            cairo_pattern_t* masked = cairo_pop_group(m_cr);
            cairo_set_source(m_cr, masked);
            paint(alpha);
            cairo_pattern_destroy(masked);
        } else {
            cairo_set_source(m_cr, group);
            cairo_mask_surface(m_cr, mask->m_surface, 0, 0);
        }
    } else {
        cairo_set_source(m_cr, group);
        paint(alpha);
    }
    cairo_restore(m_cr);
    cairo_pattern_destroy(group);
}

// The font matrix is the run's linear part preceded by a vertical flip. Translation is left out
// because each glyph position carries it. Hinting is off so outlines and advances scale exactly.
// Returns false for a null face or a singular matrix.
static bool setFont(cairo_t* cr, cairo_font_face_t* face, const PdfMatrix& runToDevice) {
    PdfMatrix fm = PdfMatrix::scaling(1, -1) *
                   PdfMatrix{runToDevice.a, runToDevice.b, runToDevice.c, runToDevice.d, 0, 0};
    if (!fm.isInvertible() || !face) return false;
    cairo_set_font_face(cr, face);
    cairo_matrix_t m = toCairo(fm);
    cairo_set_font_matrix(cr, &m);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

// Non-finite positions are dropped, so the result can be shorter than the input.
static std::vector<cairo_glyph_t> toCairoGlyphs(const std::vector<PdfGlyphPosition>& glyphs,
                                                const PdfMatrix& m) {
    std::vector<cairo_glyph_t> out;
    out.reserve(glyphs.size());
    for (const auto& g : glyphs) {
        PdfPoint p = m.apply(g.x, g.y);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        out.push_back({g.index, clampCoord(p.x), clampCoord(p.y)});
    }
    return out;
}

void PdfCanvas::glyphs(_cairo_font_face* face, const std::vector<PdfGlyphPosition>& glyphs,
                       const PdfMatrix& runToDevice, GlyphMode mode, const PdfStrokeStyle* style,
                       const std::vector<std::u32string>* text) {
    if (!m_valid || glyphs.empty() || !runToDevice.isFinite()) return;
    cairo_save(m_cr);
    if (!setFont(m_cr, face, runToDevice)) {
        cairo_restore(m_cr);
        return;
    }
    auto cg = toCairoGlyphs(glyphs, runToDevice);
    // Clusters are attached only when each surviving glyph has one text entry. If a glyph was
    // dropped, the counts differ and plain glyphs are drawn.
    if (mode == GlyphMode::Fill && text && m_keepsText && text->size() == cg.size()) {
        // One cluster per glyph: its text's UTF-8 bytes (none for a glyph without text).
        std::string utf8;
        std::vector<cairo_text_cluster_t> clusters(cg.size());
        for (size_t i = 0; i < cg.size(); ++i) {
            size_t before = utf8.size();
            for (char32_t c : (*text)[i]) {
                // Skips NUL, values above U+10FFFF and surrogates, which cannot be encoded as
                // valid UTF-8. U+00E9, for example, becomes 0xC3 0xA9.
                if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
                if (c < 0x80) {
                    utf8 += char(c);
                } else if (c < 0x800) {
                    utf8 += char(0xC0 | (c >> 6)), utf8 += char(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    utf8 += char(0xE0 | (c >> 12)), utf8 += char(0x80 | ((c >> 6) & 0x3F)),
                        utf8 += char(0x80 | (c & 0x3F));
                } else {
                    utf8 += char(0xF0 | (c >> 18)), utf8 += char(0x80 | ((c >> 12) & 0x3F)),
                        utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
                }
            }
            clusters[i].num_bytes = int(utf8.size() - before);
            clusters[i].num_glyphs = 1;
        }
        cairo_show_text_glyphs(m_cr, utf8.data(), int(utf8.size()), cg.data(), int(cg.size()),
                               clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
        cairo_restore(m_cr);
    } else if (mode == GlyphMode::Fill) {
        cairo_show_glyphs(m_cr, cg.data(), int(cg.size()));
        cairo_restore(m_cr);
    } else {
        // With the matrix at identity, the copied outline is in device pixels. restore drops the
        // font state before the outline is stroked or kept.
        cairo_new_path(m_cr);
        cairo_glyph_path(m_cr, cg.data(), int(cg.size()));
        cairo_path_t* path = cairo_copy_path(m_cr);
        cairo_new_path(m_cr);
        cairo_restore(m_cr);
        PdfDevicePath dp;
        if (path && path->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
                const cairo_path_data_t* d = &path->data[i];
                switch (d->header.type) {
                case CAIRO_PATH_MOVE_TO:
                    dp.moveTo(d[1].point.x, d[1].point.y);
                    break;
                case CAIRO_PATH_LINE_TO:
                    dp.lineTo(d[1].point.x, d[1].point.y);
                    break;
                case CAIRO_PATH_CURVE_TO:
                    dp.curveTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x,
                               d[3].point.y);
                    break;
                case CAIRO_PATH_CLOSE_PATH:
                    dp.close();
                    break;
                }
            }
        }
        if (path) cairo_path_destroy(path);
        // Stroke mode without a style draws nothing.
        if (mode == GlyphMode::Stroke && style) {
            stroke(dp, *style, true);
        } else if (mode == GlyphMode::Clip) {
            // The outline is only appended here, so several runs build one clip path until
            // applyPendingClip.
            m_pendingClip.ops.insert(m_pendingClip.ops.end(), dp.ops.begin(), dp.ops.end());
            m_pendingClip.points.insert(m_pendingClip.points.end(), dp.points.begin(), dp.points.end());
            m_hasPendingClip = true;
        }
    }
}

bool PdfCanvas::fillGlyphMasks(const PdfFontFace& face, const std::vector<PdfGlyphPosition>& glyphs,
                               const PdfMatrix& runToDevice) {
    if (!m_valid || !isImage() || glyphs.empty() || !runToDevice.isFinite() || !runToDevice.isInvertible())
        return false;
    // Pixels per em is the longer image of the two unit axes: a = 12, d = -12 gives 12. The
    // negated test also rejects NaN.
    double em = std::max(std::hypot(runToDevice.a, runToDevice.b), std::hypot(runToDevice.c, runToDevice.d));
    if (!(em <= kMaxMaskEm)) return false;
    const std::array<double, 4> linear{runToDevice.a, runToDevice.b, runToDevice.c, runToDevice.d};
    constexpr int kPhases = PdfFontFace::kSubpixelPhases;
    struct Placed {
        const PdfGlyphBitmap* bitmap;
        int x, y; // top-left in device pixels
    };
    // Glyphs further than this from the surface are left out (no coordinate can overflow).
    const double margin = 4 * kMaxMaskEm;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> phases;
    std::vector<std::pair<int, int>> origins;
    indices.reserve(glyphs.size()), phases.reserve(glyphs.size()), origins.reserve(glyphs.size());
    // Positions far outside the canvas, and NaN ones (every comparison fails), are skipped.
    for (const auto& g : glyphs) {
        PdfPoint p = runToDevice.apply(g.x, g.y);
        if (!(p.x > m_x - margin && p.x < m_x + m_width + margin && p.y > m_y - margin &&
              p.y < m_y + m_height + margin))
            continue;
        double fx = std::floor(p.x);
        // The pixel fraction is rounded to a phase. With 4 phases, x = 10.9 gives phase int(3.6 +
        // 0.5) = 4, which wraps to phase 0 at column 11. y rounds to the nearest whole pixel.
        int ix = int(fx), phase = int((p.x - fx) * kPhases + 0.5);
        if (phase == kPhases) phase = 0, ++ix;
        indices.push_back(uint32_t(g.index));
        phases.push_back(uint8_t(phase));
        origins.emplace_back(ix, int(std::floor(p.y + 0.5)));
    }
    std::vector<std::shared_ptr<const PdfGlyphBitmap>> bitmaps;
    // The loop below pairs bitmaps[i] with origins[i], so the face must return bitmaps in the
    // order and number of indices.
    if (!face.glyphBitmaps(linear, indices, phases, bitmaps)) return false;
    std::vector<Placed> placed;
    placed.reserve(bitmaps.size());
    // The glyph boxes are merged here, then limited to the canvas below.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const PdfGlyphBitmap* bitmap = bitmaps[i].get();
        if (bitmap->width <= 0 || bitmap->height <= 0) continue;
        Placed q{bitmap, origins[i].first + bitmap->left, origins[i].second + bitmap->top};
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x + bitmap->width), y1 = std::max(y1, q.y + bitmap->height);
        placed.push_back(q);
    }
    x0 = std::max(x0, m_x), y0 = std::max(y0, m_y);
    x1 = std::min(x1, m_x + m_width), y1 = std::min(y1, m_y + m_height);
    // Nothing visible still counts as handled, so the caller does not redraw the run through
    // glyphs().
    if (placed.empty() || x1 <= x0 || y1 <= y0) return true;
    // One mask for the run: the glyphs' coverage added up.
    const int w = x1 - x0, h = y1 - y0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    if (stride <= 0) return false;
    std::vector<uint8_t> mask(size_t(stride) * size_t(h), 0);
    for (const auto& q : placed) {
        const PdfGlyphBitmap& b = *q.bitmap;
        int cx0 = std::max(q.x, x0), cx1 = std::min(q.x + b.width, x1);
        int cy0 = std::max(q.y, y0), cy1 = std::min(q.y + b.height, y1);
        for (int y = cy0; y < cy1; ++y) {
            // Coverage rows are packed at the bitmap's width, with no padding.
            const uint8_t* src = b.coverage.data() + size_t(y - q.y) * b.width + (cx0 - q.x);
            uint8_t* dst = mask.data() + size_t(y - y0) * stride + (cx0 - x0);
            for (int x = 0; x < cx1 - cx0; ++x) {
                unsigned v = dst[x] + src[x];
                // Overlapping coverage saturates: 200 plus 100 stores 255.
                dst[x] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, w, h, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // The offset places mask pixel (0, 0) at device (x0, y0). The mask vector lives until return,
    // after the surface is destroyed.
    cairo_surface_set_device_offset(surface, -x0, -y0);
    cairo_mask_surface(m_cr, surface, 0, 0);
    cairo_surface_destroy(surface);
    return true;
}

void PdfCanvas::addGlyphsToPendingClip(_cairo_font_face* face, const std::vector<PdfGlyphPosition>& g,
                                       const PdfMatrix& runToDevice) {
    // The flag is set before drawing, so even a run that glyphs() rejects still clips, to nothing
    // when no outline was collected.
    m_hasPendingClip = true;
    glyphs(face, g, runToDevice, GlyphMode::Clip, nullptr);
}

void PdfCanvas::applyPendingClip() {
    if (!m_hasPendingClip) return;
    m_hasPendingClip = false;
    if (m_pendingClip.empty()) {
        // Text clipping with no glyph outline leaves nothing visible.
        clipRect(0, 0, 0, 0);
    } else {
        clip(m_pendingClip, false);
    }
    m_pendingClip.clear();
}

std::unique_ptr<PdfCanvas> PdfCanvas::toMask(bool luminosity, const uint8_t* lut) const {
    // The mask has this canvas's size and origin. It is returned even when invalid, so callers
    // check isValid.
    auto mask = std::make_unique<PdfCanvas>(m_width, m_height, m_x, m_y, Format::A8);
    if (!mask->isValid() || !m_surface) return mask;
    cairo_surface_flush(m_surface);
    const uint8_t* src = cairo_image_surface_get_data(m_surface);
    int srcStride = cairo_image_surface_get_stride(m_surface);
    uint8_t* dst = mask->data();
    int dstStride = mask->stride();
    for (int y = 0; y < m_height; ++y) {
        // cairo stores ARGB32 as native 32-bit words with alpha in the top byte.
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
        uint8_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = s[x];
            unsigned v;
            if (luminosity) {
                unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                // The weights sum to 256 and apply to premultiplied values, which equals the
                // colour over black. White gives (255 x 256 + 128) >> 8 = 255.
                v = (r * 77 + g * 151 + b * 28 + 128) >> 8; // 0.30 R + 0.59 G + 0.11 B
            } else {
                v = p >> 24;
            }
            d[x] = lut ? lut[v] : uint8_t(v);
        }
    }
    // The pixels were written directly, so cairo must be told before it reads them.
    mask->markDirty();
    return mask;
}

} // namespace pdf
