// The drawing surface of the renderer: a premultiplied ARGB32 (or A8) pixel buffer with one
// drawing context whose matrix stays at identity. Paths arrive in device pixels. Every matrix is
// checked (finite, invertible) before it reaches the drawing library, whose errors are sticky.
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/graphics/device/PdfDeviceTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _cairo;
struct _cairo_surface;
struct _cairo_font_face;

namespace pdf {

class PdfFontFace;

struct PdfStrokeStyle {
    double width = 1; // in pen space
    int cap = 0;      // 0 butt, 1 round, 2 projecting square
    int join = 0;     // 0 miter, 1 round, 2 bevel
    double miterLimit = 10;
    std::vector<double> dash; // in pen space; empty = solid
    double dashPhase = 0;
    PdfMatrix pen; // linear map from pen space to device pixels (translation ignored)
};

struct PdfGlyphPosition {
    unsigned long index;
    double x, y; // in the glyph run's space
};

class PdfCanvas {
public:
    enum class Format { Argb32, A8 };
    static constexpr int kMaxSide = 32767;

    // A surface covering device pixels [x, x + width) x [y, y + height); transparent.
    PdfCanvas(int width, int height, int x = 0, int y = 0, Format format = Format::Argb32);
    // Draws into caller memory (premultiplied ARGB32 rows of stride bytes, stride from strideFor).
    PdfCanvas(uint8_t* pixels, int width, int height, int stride);
    static int strideFor(int width);
    // Draws onto another kind of surface (a printing surface) whose device transform maps this
    // canvas's width x height pixels where they belong; the canvas holds a reference to it.
    PdfCanvas(_cairo_surface* target, int width, int height);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    bool isValid() const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    int originX() const { return m_x; }
    int originY() const { return m_y; }
    uint8_t* data();
    int stride() const;
    // Makes pending drawing visible in data() / finishes direct changes to data().
    void flush();
    void markDirty();

    void clear(uint32_t argb);
    // Composites an opaque colour under everything drawn (the paper under a page drawn on a
    // transparent backdrop).
    void paintUnder(uint32_t argb);
    // A bitmap in memory (not a printing surface).
    bool isImage() const;
    void save();
    void restore();
    int saveDepth() const { return m_saveDepth; }

    // Clipping intersects; anti-aliasing is off for clips so edges stay whole pixels.
    void clip(const PdfDevicePath& path, bool evenOdd);
    void clipRect(double x0, double y0, double x1, double y1);
    // The clip's bounds in device pixels, limited to the surface; false when nothing is visible.
    bool clipBounds(int& x0, int& y0, int& x1, int& y1) const;

    void setColor(double r, double g, double b, double alpha);
    // A repeating tile as the source: deviceToTile maps device pixels into the tile's pixels.
    bool setTileSource(const PdfCanvas& tile, const PdfMatrix& deviceToTile);
    // Premultiplied ARGB32 pixels covering device pixels [x, x + width) x [y, y + height) as the
    // source (a rasterised shading); the memory must stay valid until clearSource().
    void setRasterSource(const uint8_t* pixels, int width, int height, int stride, int x, int y);
    void clearSource();
    void setBlend(PdfBlendMode mode);

    void fill(const PdfDevicePath& path, bool evenOdd, bool antialias = true);
    void stroke(const PdfDevicePath& path, const PdfStrokeStyle& style, bool antialias = true);
    void paint(double alpha = 1);

    // Draws premultiplied ARGB32 pixels; imageToDevice maps the image's unit square (row 0 at
    // the top, y growing downwards) to the device.
    void drawImage(const uint8_t* pixels, int width, int height, int stride, const PdfMatrix& imageToDevice,
                   double alpha, bool smooth);
    // Fills with the current source through an 8-bit alpha raster placed as drawImage places images.
    void maskImage(const uint8_t* alpha, int width, int height, int stride, const PdfMatrix& imageToDevice,
                   bool smooth);
    // Composites another canvas placed at its own device origin.
    void drawCanvas(const PdfCanvas& other, double alpha);

    // Offscreen layers sized to the clip: everything drawn until popGroup goes to the layer, which
    // is then composited with the alpha, blend mode and optional A8 mask canvas. In a knockout
    // layer each object of a solid colour drawn with the normal blend mode replaces what earlier
    // objects of the layer left under its shape instead of being composited over them.
    void pushGroup(bool knockout = false);
    void popGroup(double alpha, PdfBlendMode blend, const PdfCanvas* mask);

    // Glyph runs: a run matrix maps the positions' space to device pixels.
    enum class GlyphMode { Fill, Stroke, Clip };
    // text, when given, holds each glyph's Unicode text; surfaces that keep text (a printing
    // surface) store it with the glyphs so the printed text can still be extracted.
    void glyphs(_cairo_font_face* face, const std::vector<PdfGlyphPosition>& glyphs,
                const PdfMatrix& runToDevice, GlyphMode mode, const PdfStrokeStyle* style,
                const std::vector<std::u32string>* text = nullptr);
    // Fills glyphs of up to kMaxMaskEm pixels per em with the current source through masks the face
    // rasterises at sub-pixel horizontal positions (kSubpixelPhases per pixel), where the drawing
    // library would put each glyph on a whole pixel. False (nothing drawn) when the canvas is no
    // bitmap or the glyphs are larger or the face cannot rasterise them: glyphs() draws them then.
    static constexpr double kMaxMaskEm = 64;
    bool fillGlyphMasks(const PdfFontFace& face, const std::vector<PdfGlyphPosition>& glyphs,
                        const PdfMatrix& runToDevice);
    // True when glyphs' text is worth passing (the surface keeps it).
    bool keepsText() const { return m_keepsText; }
    // Adds glyph outlines to a pending clip path that applyPendingClip intersects at once.
    void addGlyphsToPendingClip(_cairo_font_face* face, const std::vector<PdfGlyphPosition>& glyphs,
                                const PdfMatrix& runToDevice);
    void applyPendingClip();

    // A8 canvas from this ARGB canvas: the alpha channel, or the luminosity (0.30 R + 0.59 G + 0.11 B)
    // of the colours composited over black. lut maps each value (may be null).
    std::unique_ptr<PdfCanvas> toMask(bool luminosity, const uint8_t* lut) const;

    static bool matrixUsable(const PdfMatrix& m) { return m.isInvertible(); }

private:
    void buildPath(const PdfDevicePath& path);
    void knockOut(bool solid);
    bool m_valid = false;
    bool m_keepsText = false;
    int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
    int m_saveDepth = 0;
    _cairo_surface* m_surface = nullptr;
    _cairo* m_cr = nullptr;
    PdfDevicePath m_pendingClip;
    std::vector<bool> m_knockout; // per open layer
    bool m_hasPendingClip = false;
};

} // namespace pdf
