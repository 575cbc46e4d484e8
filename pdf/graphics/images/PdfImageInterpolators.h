// The resamplers: area-averaging reduction (supersampling) and linear enlargement, first across
// then down, with weights in fixed point of 22 fractional bits. A result byte is
// min(255, (sum of weight x byte + 2^21) >> 22).
#pragma once

#include "pdf/graphics/codecs/PdfImageScanlineSource.h"

#include <cstdint>
#include <vector>

namespace pdf {

// The weights of one direction: for each target index, a run of source indices and their weights.
struct PdfInterpolationWeights {
    std::vector<int> start;        // first source index of each target index
    std::vector<int> count;        // number of source indices
    std::vector<uint32_t> offset;  // into weights
    std::vector<uint32_t> weights; // fixed point, 22 fractional bits

    static constexpr int kShift = 22;
    static constexpr uint32_t kOne = 1u << kShift;

    static PdfInterpolationWeights superSampling(int source, int target);
    static PdfInterpolationWeights bilinear(int source, int target);
    static PdfInterpolationWeights forSizes(int source, int target) {
        return target > source ? bilinear(source, target) : superSampling(source, target);
    }
};

// Resamples every row across to the target width.
class PdfHorizontalInterpolator : public PdfImageScanlineSourceDecorator {
public:
    PdfHorizontalInterpolator(PdfScanlineSourcePtr source, int targetWidth);
    int width() const override { return m_targetWidth; }
    void readRow(uint8_t* row) override;

private:
    int m_targetWidth;
    PdfInterpolationWeights m_weights;
};
using PdfSuperSamplingHorizontalInterpolator = PdfHorizontalInterpolator;
using PdfBilinearUpsamplingHorizontalInterpolator = PdfHorizontalInterpolator;

// Resamples down the rows to the target height; reads each source row once, in order.
class PdfVerticalInterpolator : public PdfImageScanlineSourceDecorator {
public:
    PdfVerticalInterpolator(PdfScanlineSourcePtr source, int targetHeight);
    int height() const override { return m_targetHeight; }
    void readRow(uint8_t* row) override;

private:
    const uint8_t* sourceRow(int index);

    int m_targetHeight;
    PdfInterpolationWeights m_weights;
    int m_nextTarget = 0;
    // The two most recently read source rows: a window may start on the row that ended the last.
    std::vector<uint8_t> m_rows[2];
    int m_rowIndex[2] = {-1, -1};
    int m_lastRead = -1;
    std::vector<uint32_t> m_accumulator;
};
using PdfSuperSamplingVerticalInterpolator = PdfVerticalInterpolator;
using PdfBilinearUpsamplingVerticalInterpolator = PdfVerticalInterpolator;

// Resizes a source to the target size (nothing when it already has it): across, then down.
PdfScanlineSourcePtr createInterpolator(PdfScanlineSourcePtr source, int targetWidth, int targetHeight);

} // namespace pdf
