// The painting device: draws what the content interpreter produces on a canvas: fills and strokes
// with the crisp-line rules, clips, images, shadings, text, tiling patterns, and transparency
// (constant alpha, blend modes, soft masks and transparency groups).
#pragma once

#include "pdf/graphics/content/PdfContentInterpreter.h"
#include "pdf/graphics/device/PdfDevice.h"
#include "pdf/graphics/platform/PdfCanvas.h"

#include <functional>
#include <memory>

namespace pdf {

class PdfRenderingDevice final : public PdfDevice {
public:
    explicit PdfRenderingDevice(PdfCanvas& canvas);
    ~PdfRenderingDevice() override;

    PdfCanvas& canvas() { return m_canvas; }

    void fillPath(const PdfDevicePath& path, bool evenOdd, bool flat) override;
    void strokePath(const PdfDevicePath& path, bool flat) override;
    void clipPath(const PdfDevicePath& path, bool evenOdd) override;
    void stateSaved() override;
    void stateRestored() override;
    void drawImage(const Ref<PdfStream>& image, int32_t number, const PdfResources* resources) override;
    void drawShading(const Ref<PdfBase>& shading, const PdfResources* resources) override;
    bool beginGroup(const PdfTransparencyGroup& group) override;
    void endGroup() override;
    void drawGlyphs(const PdfGlyphRun& run) override;
    void textEnded() override;
    void beforePaint() override;
    void commandsFinished() override;
    // Draws a pending text layer and applies a pending text clip.
    void finish() override;

private:
    const PdfGraphicsState& state() const { return interpreter().state(); }
    const PdfResources* resources() const { return interpreter().resources(); }
    PdfRenderContext& context() const { return interpreter().context(); }
    // Device pixels [x0, x1) x [y0, y1).
    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool contains(const PixelBox& o) const {
            return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1;
        }
    };
    // The pixels a painting operation may touch: the clip, and within it the box of what is drawn
    // (null: the whole clip). False when nothing is visible.
    bool visibleBox(const PixelBox* drawn, PixelBox& box) const;
    static PixelBox boxOf(double x0, double y0, double x1, double y1);
    // Runs one painting operation with the blend mode and soft mask of the state; drawn bounds
    // what it paints, so that the mask and the layer cover no more than that.
    void gate(const std::function<void()>& draw, const PixelBox* drawn = nullptr);
    // The state's soft mask over (at least) the box; null when there is none.
    std::shared_ptr<const PdfCanvas> softMaskCanvas(const PixelBox& box);
    // Sets the canvas source for a fill or stroke; false when nothing should be painted.
    // path (device pixels) bounds what a shading pattern must cover; margin widens it (strokes).
    bool setSource(bool fill, const PdfDevicePath* path = nullptr, double margin = 0);
    bool setPatternSource(const Ref<PdfBase>& pattern, int32_t number, bool fill, const PdfDevicePath* path,
                          double margin);
    // Rasterises a shading over device pixels within the clip (and the box when given).
    bool rasterizeShading(const Ref<PdfBase>& shadingObject, const PdfMatrix& shadingToDevice, bool forSh,
                          const PdfDevicePath* path, double margin);
    // Fills a path with a tiling pattern whose few copies the fill needs are drawn straight onto
    // the canvas under the path's clip (a pattern used as a form: a cell larger than the area);
    // false when the pattern is not such a one and the fill goes through a cell bitmap.
    bool fillWithPatternCopies(const PdfDevicePath& path, bool evenOdd);
    PdfStrokeStyle strokeStyle() const;
    void flushTextLayer();

    PdfCanvas& m_canvas;
    // Soft mask rendered for the state's current mask (one entry); groups being drawn keep theirs.
    std::shared_ptr<const PdfSoftMaskSpec> m_maskSpec;
    PdfMatrix m_maskMatrix;
    PixelBox m_maskBox;
    std::shared_ptr<const PdfCanvas> m_mask;
    // Groups being drawn: how each is composited when it ends.
    struct Group {
        double alpha;
        PdfBlendMode blend;
        std::shared_ptr<const PdfCanvas> mask;
        bool clipped; // a canvas save around the layer, clipped to the group's box
    };
    std::vector<Group> m_groups;
    // Last tiling pattern cell, kept while fills reuse it.
    struct Tile;
    std::unique_ptr<Tile> m_tile;
    // Pixels of the last rasterised shading, the canvas source while it paints.
    std::unique_ptr<uint32_t[]> m_shadingPixels;
    int m_shadingX = 0, m_shadingY = 0, m_shadingW = 0, m_shadingH = 0;
    // Semi-transparent text is drawn opaque into a layer composited once with the alpha.
    bool m_textLayer = false;
    double m_textLayerAlpha = 1;
    PdfBlendMode m_textLayerBlend = PdfBlendMode::Normal;
    bool m_textClipPending = false;
};

} // namespace pdf
