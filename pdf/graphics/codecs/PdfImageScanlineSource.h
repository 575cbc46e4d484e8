// Image rows, top to bottom, as every decoder yields them and every stage of the image pipeline
// passes them on: one row per call.
// A row holds width x componentCount bytes, one byte (0..255) per component, and the alpha
// byte after the colour bytes of each pixel when the source has alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pdf {

class IPdfImageScanlineSource {
public:
    virtual ~IPdfImageScanlineSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Bytes per pixel, the alpha byte included.
    virtual int componentCount() const = 0;
    virtual bool hasAlpha() const = 0;
    // Fills the next row (width() x componentCount() bytes). Past the last row the content is
    // unspecified but the call is safe.
    virtual void readRow(uint8_t* row) = 0;
};

using PdfScanlineSourcePtr = std::unique_ptr<IPdfImageScanlineSource>;

// Base of the stages that wrap another source.
class PdfImageScanlineSourceDecorator : public IPdfImageScanlineSource {
public:
    explicit PdfImageScanlineSourceDecorator(PdfScanlineSourcePtr source)
        : m_source(std::move(source)), m_sourceRow(size_t(m_source->width()) * m_source->componentCount()) {}
    int width() const override { return m_source->width(); }
    int height() const override { return m_source->height(); }
    int componentCount() const override { return m_source->componentCount(); }
    bool hasAlpha() const override { return m_source->hasAlpha(); }

protected:
    const uint8_t* readSourceRow() {
        m_source->readRow(m_sourceRow.data());
        return m_sourceRow.data();
    }
    PdfScanlineSourcePtr m_source;
    std::vector<uint8_t> m_sourceRow;
};

// Every byte b becomes 255 - b (a stencil mask turned into coverage, a JBIG2 bitmap into PDF's sense).
class PdfInvertedImageScanlineSource : public PdfImageScanlineSourceDecorator {
public:
    using PdfImageScanlineSourceDecorator::PdfImageScanlineSourceDecorator;
    void readRow(uint8_t* row) override {
        m_source->readRow(row);
        size_t n = size_t(width()) * componentCount();
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(255 - row[i]);
    }
};

} // namespace pdf
