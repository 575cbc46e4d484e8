/*
 * Resizes decoded image rows in two separable passes: a horizontal pass that resamples each row as
 * it is read, and a vertical pass that blends whole source rows into each target row. Both passes
 * take, for each target index, a run of source indices and fixed-point weights from
 * PdfInterpolationWeights. When shrinking or keeping the size, the weights average the area a
 * target pixel covers; when enlarging, they blend the two nearest samples. createInterpolator
 * stacks the vertical pass over the horizontal one, so the vertical pass blends rows already at
 * the target width.
 */
#include "pdf/graphics/images/PdfImageInterpolators.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {
// Negative weights become 0, and the product is truncated, so the weights of one window can sum
// slightly below kOne.
uint32_t fixedWeight(double w) {
    return uint32_t(std::max(0.0, w) * double(PdfInterpolationWeights::kOne));
}
} // namespace

// Each target index i covers the source span [i*s, (i+1)*s); whole samples get weight 1/f and the
// partial ones at each end get their covered fraction over f. For example, source 3 and target 2
// (s = 1.5) give weights 2/3, 1/3 on samples 0, 1 and 1/3, 2/3 on samples 1, 2.
PdfInterpolationWeights PdfInterpolationWeights::superSampling(int source, int target) {
    PdfInterpolationWeights r;
    if (source <= 0 || target <= 0) pdfAbort();
    r.start.resize(target);
    r.count.resize(target);
    r.offset.resize(target);
    // Room for every whole sample once plus up to two partial ones per target, so pushes do not
    // reallocate.
    r.weights.reserve(size_t(source) + 2 * size_t(target));
    // The window bounds are computed in single precision: the sample weights depend on it.
    const float s = float(source) / float(target);
    for (int i = 0; i < target; ++i) {
        float lo = float(i) * s, hi = float(i + 1) * s;
        float c = std::ceil(lo);
        float f = std::min(hi, float(source)) - lo;
        // A zero, negative or NaN width would divide by zero below, so the window is treated as
        // one sample wide.
        if (!(f > 0)) f = 1;
        r.offset[i] = uint32_t(r.weights.size());
        int first = -1, n = 0;
        auto push = [&](int index, float w) {
            index = std::clamp(index, 0, source - 1);
            if (first < 0) first = index;
            // Indices are consecutive; a clamp at the edge folds onto the last one.
            if (first + n - 1 == index && n > 0) {
                r.weights.back() += fixedWeight(w);
                return;
            }
            r.weights.push_back(fixedWeight(w));
            ++n;
        };
        // Sample c-1 is cut by the window's left edge and counts by the part lying inside.
        if (c - lo != 0) push(int(c) - 1, (c - lo) / f);
        int fl = int(std::floor(hi));
        int last = std::min(fl, source);
        for (int k = int(c); k < last; ++k)
            push(k, 1 / f);
        // Sample floor(hi) is cut by the right edge; at the image end (fl == source) nothing lies
        // beyond.
        if (hi - std::floor(hi) != 0 && fl < source) push(fl, (hi - std::floor(hi)) / f);
        // A window that covered no sample takes the nearest one at full weight, so count is never
        // 0.
        if (n == 0) push(std::min(int(lo), source - 1), 1);
        r.start[i] = first;
        r.count[i] = n;
    }
    return r;
}

// Target i samples source position x = i*s between samples b and b+1. For source 2 and target 4,
// target 1 (x = 0.5) gets 0.5 and 0.5, and target 3 (x = 1.5) drops the missing sample 2, so
// normalising leaves weight 1 on sample 1 and the last sample repeats.
PdfInterpolationWeights PdfInterpolationWeights::bilinear(int source, int target) {
    PdfInterpolationWeights r;
    if (source <= 0 || target <= 0) pdfAbort();
    r.start.resize(target);
    r.count.resize(target);
    r.offset.resize(target);
    const double s = double(source) / double(target);
    for (int i = 0; i < target; ++i) {
        double x = i * s;
        int b = int(std::floor(x));
        double w0 = std::max(0.0, 1 - std::fabs(b - x));
        double w1 = b + 1 < source ? std::max(0.0, 1 - std::fabs(b + 1 - x)) : 0.0;
        double sum = w0 + w1;
        if (!(sum > 0)) {
            w0 = 1;
            sum = 1;
        }
        r.offset[i] = uint32_t(r.weights.size());
        r.start[i] = std::min(b, source - 1);
        r.weights.push_back(fixedWeight(w0 / sum));
        r.count[i] = 1;
        if (w1 > 0) {
            r.weights.push_back(fixedWeight(w1 / sum));
            r.count[i] = 2;
        }
    }
    return r;
}

PdfHorizontalInterpolator::PdfHorizontalInterpolator(PdfScanlineSourcePtr source, int targetWidth)
    : PdfImageScanlineSourceDecorator(std::move(source)), m_targetWidth(targetWidth),
      m_weights(PdfInterpolationWeights::forSizes(m_source->width(), targetWidth)) {}

// The sum starts at half of kOne so the shift rounds to nearest. Weights total about kOne, so 255
// * kOne stays well inside 32 bits.
void PdfHorizontalInterpolator::readRow(uint8_t* row) {
    const uint8_t* src = readSourceRow();
    const int nc = componentCount();
    for (int i = 0; i < m_targetWidth; ++i) {
        const uint32_t* w = m_weights.weights.data() + m_weights.offset[i];
        const uint8_t* s = src + size_t(m_weights.start[i]) * nc;
        const int n = m_weights.count[i];
        uint8_t* out = row + size_t(i) * nc;
        for (int c = 0; c < nc; ++c) {
            uint32_t sum = 1u << (PdfInterpolationWeights::kShift - 1);
            for (int k = 0; k < n; ++k)
                sum += w[k] * s[size_t(k) * nc + c];
            uint32_t v = sum >> PdfInterpolationWeights::kShift;
            out[c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

PdfVerticalInterpolator::PdfVerticalInterpolator(PdfScanlineSourcePtr source, int targetHeight)
    : PdfImageScanlineSourceDecorator(std::move(source)), m_targetHeight(targetHeight),
      m_weights(PdfInterpolationWeights::forSizes(m_source->height(), targetHeight)) {
    size_t n = size_t(width()) * componentCount();
    m_rows[0].resize(n);
    m_rows[1].resize(n);
    m_accumulator.resize(n);
}

// Requests come in non-decreasing order, as the window starts do, so a row is either one of the
// two cached ones or lies ahead. The slot with the lower index is reused, and rows in between are
// read into it and overwritten.
const uint8_t* PdfVerticalInterpolator::sourceRow(int index) {
    for (int k = 0; k < 2; ++k)
        if (m_rowIndex[k] == index) return m_rows[k].data();
    // Rows are read in order; skipped rows (never needed) are read past.
    int slot = m_rowIndex[0] < m_rowIndex[1] ? 0 : 1;
    while (m_lastRead < index) {
        m_source->readRow(m_rows[slot].data());
        ++m_lastRead;
    }
    m_rowIndex[slot] = index;
    return m_rows[slot].data();
}

void PdfVerticalInterpolator::readRow(uint8_t* row) {
    size_t n = m_accumulator.size();
    // Calls beyond the last target row repeat the last target row's window.
    int j = std::min(m_nextTarget, m_targetHeight - 1);
    if (m_nextTarget < m_targetHeight) ++m_nextTarget;
    const uint32_t* w = m_weights.weights.data() + m_weights.offset[j];
    int first = m_weights.start[j], count = m_weights.count[j];
    std::fill(m_accumulator.begin(), m_accumulator.end(), 1u << (PdfInterpolationWeights::kShift - 1));
    for (int k = 0; k < count; ++k) {
        const uint8_t* s = sourceRow(first + k);
        uint32_t wk = w[k];
        uint32_t* acc = m_accumulator.data();
        for (size_t i = 0; i < n; ++i)
            acc[i] += wk * s[i];
    }
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = m_accumulator[i] >> PdfInterpolationWeights::kShift;
        row[i] = uint8_t(v > 255 ? 255 : v);
    }
}

// Aborts on a non-positive target size. The source is returned as is when it already has both
// dimensions.
PdfScanlineSourcePtr createInterpolator(PdfScanlineSourcePtr source, int targetWidth, int targetHeight) {
    if (targetWidth <= 0 || targetHeight <= 0) pdfAbort();
    if (source->width() != targetWidth)
        source = std::make_unique<PdfHorizontalInterpolator>(std::move(source), targetWidth);
    if (source->height() != targetHeight)
        source = std::make_unique<PdfVerticalInterpolator>(std::move(source), targetHeight);
    return source;
}

} // namespace pdf
