// The function types behind PdfFunction::create.
#pragma once

#include "pdf/graphics/functions/PdfFunction.h"
#include "pdf/graphics/functions/PdfPostScriptCalculator.h"

#include <vector>

namespace pdf {

// Type 0 (ISO 32000-1 §7.10.2): a table of samples, interpolated multilinearly.
class PdfSampledFunction : public PdfFunction {
public:
    // Tables above this many samples are refused (the samples are kept as floats).
    static constexpr int64_t kMaxSamples = int64_t(1) << 24;
    static constexpr int kMaxSampledInputs = 12;

    static Ref<PdfFunction> create(const PdfStream& stream);

protected:
    void evaluateRaw(const double* in, double* out) const override;

private:
    std::vector<int> m_sizes;
    int m_bitsPerSample = 0;
    std::vector<std::pair<double, double>> m_encode;
    std::vector<std::pair<double, double>> m_decode;
    std::vector<float> m_samples; // raw sample values, outputs innermost
    int64_t m_sampleCount = 0;    // samples the grid needs; missing ones read as 0
};

// Type 2 (§7.10.3): y = C0 + x^N (C1 - C0).
class PdfExponentialFunction : public PdfFunction {
public:
    static Ref<PdfFunction> create(const PdfDictionary& dict);

protected:
    void evaluateRaw(const double* in, double* out) const override;

private:
    std::vector<double> m_c0, m_c1;
    double m_exponent = 1;
};

// Type 3 (§7.10.4): one-input functions stitched over sub-domains.
class PdfStitchingFunction : public PdfFunction {
public:
    static Ref<PdfFunction> create(const PdfDictionary& dict, ParseBudget& budget);

protected:
    void evaluateRaw(const double* in, double* out) const override;

private:
    std::vector<Ref<PdfFunction>> m_functions;
    std::vector<double> m_bounds;
    std::vector<std::pair<double, double>> m_encode;
};

// Type 4 (§7.10.5): a PostScript calculator program.
class PdfPostScriptFunction : public PdfFunction {
public:
    static Ref<PdfFunction> create(const PdfStream& stream);
    static Ref<PdfFunction> create(const PdfDictionary& dict, std::string_view program);

protected:
    void evaluateRaw(const double* in, double* out) const override;

private:
    PdfPostScriptCalculator m_program;
};

// The name /Identity: outputs equal inputs (one in, one out per use).
class PdfIdentityFunction : public PdfFunction {
public:
    explicit PdfIdentityFunction(int count = 1);

protected:
    void evaluateRaw(const double* in, double* out) const override;
};

// An array of functions on the same inputs, their outputs concatenated.
class PdfFunctionArray : public PdfFunction {
public:
    static Ref<PdfFunction> create(const PdfArray& array, ParseBudget& budget);

protected:
    void evaluateRaw(const double* in, double* out) const override;

private:
    std::vector<Ref<PdfFunction>> m_functions;
};

} // namespace pdf
