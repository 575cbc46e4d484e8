// PDF functions (ISO 32000-1 §7.10): sampled (type 0), exponential (2), stitching (3) and
// PostScript calculator (4) functions, the Identity name, and arrays of functions.
// Evaluation is const and keeps no shared state, so one function serves several render threads.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <utility>
#include <vector>

namespace pdf {

class PdfFunction : public PdfReferencedObject {
public:
    // Inputs and outputs beyond these are refused (DeviceN allows 32 colorants).
    static constexpr int kMaxInputs = 32;
    static constexpr int kMaxOutputs = 32;

    // A function dictionary or stream, the name /Identity, or an array of functions (each evaluated
    // on the same inputs, outputs concatenated, as shadings and DeviceN tint arrays use them).
    // References inside are resolved; pass the value itself resolved. Null when it cannot be read.
    static Ref<PdfFunction> create(const Ref<PdfBase>& value);

    int inputCount() const { return m_inputCount; }
    int outputCount() const { return m_outputCount; }
    // in: inputCount() numbers; out: outputCount() numbers. Inputs are clamped to /Domain, outputs
    // to /Range when present; an output that is not finite becomes the low end of its range or 0.
    void evaluate(const double* in, double* out) const;

    const std::vector<std::pair<double, double>>& domain() const { return m_domain; }
    const std::vector<std::pair<double, double>>& range() const { return m_range; }

    // Parsing state shared by a function and the functions it contains: a nesting depth and a
    // total count, so a hostile file cannot make the tree deep or wide.
    struct ParseBudget {
        int depth = 0;
        int functions = 0;
    };
    static Ref<PdfFunction> create(const Ref<PdfBase>& value, ParseBudget& budget);

protected:
    virtual void evaluateRaw(const double* in, double* out) const = 0;
    // Reads /Domain (required) and /Range (required when asked); false when malformed.
    bool readCommon(const PdfDictionary& dict, bool rangeRequired);

    std::vector<std::pair<double, double>> m_domain;
    std::vector<std::pair<double, double>> m_range;
    int m_inputCount = 0;
    int m_outputCount = 0;
};

// Maps x from [x0, x1] onto [y0, y1]; a degenerate source interval gives y0.
inline double interpolate(double x, double x0, double x1, double y0, double y1) {
    double dx = x1 - x0;
    if (dx == 0 || x0 + dx == x0) return y0;
    return y0 + (x - x0) * (y1 - y0) / dx;
}

} // namespace pdf
