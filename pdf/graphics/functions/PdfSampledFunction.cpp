/*
 * Reads a Type 0 sample table from its stream and evaluates it by multilinear interpolation.
 * create checks the dictionary (the common keys through readCommon, then Size, BitsPerSample,
 * Encode and Decode) and unpacks the decoded bits into floats. In the table, the outputs of one
 * grid point are adjacent and the first input varies fastest. evaluateRaw maps each input through
 * Domain and Encode to a grid coordinate, blends the 2^m surrounding grid points, and maps each
 * blended value through Decode.
 */
#include "pdf/graphics/functions/PdfFunctionTypes.h"

#include <algorithm>
#include <cmath>

namespace pdf {

Ref<PdfFunction> PdfSampledFunction::create(const PdfStream& stream) {
    const PdfDictionary* dict = stream.dictionary();
    if (!dict) return nullptr;
    Ref<PdfSampledFunction> f(new PdfSampledFunction);
    if (!f->readCommon(*dict, true)) return nullptr;
    const int m = f->m_inputCount, n = f->m_outputCount;
    if (m > kMaxSampledInputs) return nullptr;
    auto sizes = dict->getArray("Size");
    if (!sizes || sizes->count() != size_t(m)) return nullptr;
    // total starts at n, so it counts sample values, not grid points. It is checked after every
    // multiply, so it stays small: Size [256 256] with 3 outputs gives 196608.
    int64_t total = n;
    for (int i = 0; i < m; ++i) {
        int s = sizes->getInteger(size_t(i));
        if (s < 1) return nullptr;
        f->m_sizes.push_back(s);
        total *= s;
        if (total > kMaxSamples) return nullptr;
    }
    f->m_sampleCount = total;
    const int bps = dict->getInteger("BitsPerSample");
    if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 12 && bps != 16 && bps != 24 && bps != 32)
        return nullptr;
    f->m_bitsPerSample = bps;

    auto readPairsOf = [&](std::string_view key, size_t count, std::vector<std::pair<double, double>>& out) {
        auto arr = dict->getArray(key);
        if (!arr || arr->count() != 2 * count) return false;
        for (size_t i = 0; i < count; ++i) {
            double a = arr->getDouble(2 * i, NAN), b = arr->getDouble(2 * i + 1, NAN);
            if (!std::isfinite(a) || !std::isfinite(b)) return false;
            out.emplace_back(a, b);
        }
        return true;
    };
    // A missing or malformed /Encode or /Decode takes the default (ISO 32000-1 Table 39).
    if (!readPairsOf("Encode", size_t(m), f->m_encode)) {
        f->m_encode.clear();
        for (int s : f->m_sizes)
            f->m_encode.emplace_back(0.0, double(s - 1));
    }
    if (!readPairsOf("Decode", size_t(n), f->m_decode)) f->m_decode = f->m_range;

    // Bits rounded up to whole bytes: three 12-bit samples are 36 bits, which is 5 bytes.
    const size_t needBytes = size_t((total * bps + 7) / 8);
    std::string data = stream.decodedData(true, needBytes);
    // Data shorter than the grid leaves the remaining samples at 0.
    const int64_t available = std::min<int64_t>(total, int64_t(data.size()) * 8 / bps);
    f->m_samples.resize(size_t(available));
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    uint64_t bitPos = 0;
    for (int64_t i = 0; i < available; ++i, bitPos += uint64_t(bps)) {
        uint32_t v = 0;
        // A 12-bit sample either starts on a byte boundary (a full byte, then the high nibble of
        // the next) or in mid-byte (a low nibble, then the next full byte).
        if (bps == 12) {
            size_t b = size_t(bitPos / 8);
            v = bitPos % 8 == 0 ? (uint32_t(p[b]) << 4) | (p[b + 1] >> 4)
                                : (uint32_t(p[b] & 0x0F) << 8) | p[b + 1];
        } else if (bps >= 8) {
            // 8, 16, 24 and 32 bits are whole bytes, read big-endian.
            for (size_t b = size_t(bitPos / 8); b < size_t((bitPos + uint64_t(bps)) / 8); ++b)
                v = (v << 8) | p[b];
        } else {
            // Samples of 1, 2 or 4 bits never straddle a byte; the high bits come first. For
            // example, a 2-bit sample at bit 2 is shifted right by 4.
            uint8_t byte = p[bitPos / 8];
            int shift = 8 - int(bitPos % 8) - bps;
            v = (byte >> shift) & ((1u << bps) - 1);
        }
        f->m_samples[size_t(i)] = float(v);
    }
    return f;
}

void PdfSampledFunction::evaluateRaw(const double* in, double* out) const {
    const int m = m_inputCount, n = m_outputCount;
    int64_t base[kMaxSampledInputs];
    double frac[kMaxSampledInputs];
    int64_t stride[kMaxSampledInputs];
    int64_t s = n;
    // stride[i] is n times the sizes of the earlier inputs, so the index of a grid point is the
    // sum over i of coordinate times stride.
    for (int i = 0; i < m; ++i) {
        double e = interpolate(in[i], m_domain[size_t(i)].first, m_domain[size_t(i)].second,
                               m_encode[size_t(i)].first, m_encode[size_t(i)].second);
        const int size = m_sizes[size_t(i)];
        // A NaN coordinate fails e > 0 and so maps to 0.
        if (!std::isfinite(e)) e = e > 0 ? double(size - 1) : 0.0;
        e = std::clamp(e, 0.0, double(size - 1));
        double fl = std::floor(e);
        base[i] = int64_t(fl);
        frac[i] = e - fl;
        // At the top edge there is no next grid point, so the upper neighbour gets zero weight; a
        // dimension of size 1 always uses its one point.
        if (base[i] >= size - 1) base[i] = size - 1, frac[i] = 0;
        stride[i] = s;
        s *= size;
    }
    double acc[kMaxOutputs] = {};
    // Each bit of c picks the lower or upper neighbour in one dimension; with m = 2 the four
    // weights are (1-fx)(1-fy), fx(1-fy), (1-fx)fy and fx·fy.
    const int corners = 1 << m;
    for (int c = 0; c < corners; ++c) {
        double w = 1;
        int64_t index = 0;
        // Stops as soon as the weight reaches 0, and such corners are skipped, so neighbours past
        // an edge are never indexed.
        for (int i = 0; i < m && w != 0; ++i) {
            if (c & (1 << i)) {
                w *= frac[i];
                index += (base[i] + 1) * stride[i];
            } else {
                w *= 1 - frac[i];
                index += base[i] * stride[i];
            }
        }
        if (w == 0) continue;
        for (int j = 0; j < n; ++j) {
            int64_t k = index + j;
            acc[j] += w * (k < int64_t(m_samples.size()) ? m_samples[size_t(k)] : 0.0f);
        }
    }
    // The largest sample is 2^bps - 1, such as 255 for 8 bits. The blend is clamped to [0, that]
    // and then mapped linearly onto Decode.
    const double maxSample = std::ldexp(1.0, m_bitsPerSample) - 1;
    for (int j = 0; j < n; ++j) {
        double v = std::clamp(acc[j], 0.0, maxSample);
        out[j] = interpolate(v, 0, maxSample, m_decode[size_t(j)].first, m_decode[size_t(j)].second);
    }
}

} // namespace pdf
