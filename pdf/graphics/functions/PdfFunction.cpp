/*
 * Builds PDF functions from dictionaries, streams, the Identity name and arrays, and evaluates
 * them. create dispatches on /FunctionType and passes one ParseBudget through nested arrays and
 * stitching functions, so nesting depth and total count stay bounded. readCommon parses /Domain
 * and /Range for every dictionary type. evaluate is the public entry point: it replaces non-finite
 * inputs, clamps them to the domain, calls the subclass's evaluateRaw, then clamps or cleans the
 * outputs. Arrays and stitching functions call evaluate on their children, so each child clamps
 * its own inputs and outputs.
 */
#include "pdf/graphics/functions/PdfFunction.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/functions/PdfFunctionTypes.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Checked in create: nesting depth and the total number of functions parsed through one budget.
constexpr int kMaxFunctionDepth = 16;
constexpr int kMaxFunctionCount = 1024;

// Pairs of numbers from an array; false when it is no array of an even count of finite numbers.
bool readPairs(const Ref<PdfArray>& arr, std::vector<std::pair<double, double>>& out) {
    out.clear();
    // An odd count fails; an empty array succeeds with nothing, and readCommon then rejects an
    // empty domain.
    if (!arr || arr->count() % 2 != 0) return false;
    for (size_t i = 0; i + 1 < arr->count(); i += 2) {
        auto a = arr->get(i), b = arr->get(i + 1);
        if (!a || !b || !a->isNumber() || !b->isNumber()) return false;
        double x = a->asNumber()->doubleValue(), y = b->asNumber()->doubleValue();
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        out.emplace_back(x, y);
    }
    return true;
}

double clampTo(double v, const std::pair<double, double>& r) {
    // A reversed pair clamps to its first value.
    return std::max(r.first, std::min(r.second, v));
}

} // namespace

bool PdfFunction::readCommon(const PdfDictionary& dict, bool rangeRequired) {
    if (!readPairs(dict.getArray("Domain"), m_domain) || m_domain.empty()) return false;
    // Domain pairs are put in order, but range pairs are not, so a reversed range clamps every
    // output to its first value.
    for (auto& d : m_domain)
        if (d.first > d.second) std::swap(d.first, d.second);
    if (m_domain.size() > size_t(kMaxInputs)) return false;
    m_inputCount = int(m_domain.size());
    if (dict.contains("Range")) {
        if (!readPairs(dict.getArray("Range"), m_range)) return false;
        if (m_range.size() > size_t(kMaxOutputs)) return false;
    } else if (rangeRequired) {
        return false;
    }
    // A /Range that is present but empty still fails when a range is required.
    if (rangeRequired && m_range.empty()) return false;
    // Subclasses may later overwrite this count when no /Range is given.
    m_outputCount = int(m_range.size());
    return true;
}

void PdfFunction::evaluate(const double* in, double* out) const {
    double x[kMaxInputs];
    for (int i = 0; i < m_inputCount; ++i) {
        // A NaN or infinite input takes the low end of its domain; only the first m_inputCount
        // inputs are read.
        double v = std::isfinite(in[i]) ? in[i] : m_domain[size_t(i)].first;
        x[i] = clampTo(v, m_domain[size_t(i)]);
    }
    evaluateRaw(x, out);
    // Outputs are clamped only when the range matches the output count. An exponential function
    // without /Range has an empty range, so its outputs are only cleaned of non-finite values.
    const bool clampOut = m_range.size() == size_t(m_outputCount);
    for (int j = 0; j < m_outputCount; ++j) {
        if (clampOut) {
            const auto& r = m_range[size_t(j)];
            // Infinities clamp to a range end, for example +inf in [0,1] gives 1; only NaN takes
            // the low end.
            out[j] = std::isfinite(out[j]) || std::isinf(out[j]) ? clampTo(out[j], r) : r.first;
        } else if (!std::isfinite(out[j])) {
            out[j] = 0;
        }
    }
}

Ref<PdfFunction> PdfFunction::create(const Ref<PdfBase>& value) {
    ParseBudget budget;
    return create(value, budget);
}

Ref<PdfFunction> PdfFunction::create(const Ref<PdfBase>& value, ParseBudget& budget) {
    if (!value) return nullptr;
    // The count rises on every attempt and never falls, so it bounds the whole tree. Depth is
    // raised only while this call runs, and the guard lowers it again on every exit, including
    // exceptions.
    if (budget.depth >= kMaxFunctionDepth || ++budget.functions > kMaxFunctionCount) return nullptr;
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(budget.depth);
    try {
        if (auto name = value->asName()) {
            // Identity here has one input and one output.
            if (name->is("Identity")) return makeRef<PdfIdentityFunction>(1);
            return nullptr;
        }
        if (auto arr = value->asArray()) return PdfFunctionArray::create(*arr, budget);
        PdfStream* stream = value->asStream();
        const PdfDictionary* dict = stream ? stream->dictionary() : value->asDictionary();
        if (!dict) return nullptr;
        switch (dict->getInteger("FunctionType")) {
        case 0:
            // Sampled and PostScript functions need stream data, so a plain dictionary gives null.
            return stream ? PdfSampledFunction::create(*stream) : nullptr;
        case 2:
            return PdfExponentialFunction::create(*dict);
        case 3:
            return PdfStitchingFunction::create(*dict, budget);
        case 4:
            return stream ? PdfPostScriptFunction::create(*stream) : nullptr;
        default:
            return nullptr;
        }
    } catch (const PdfAbortException&) {
        // Only PdfAbortException becomes null here; other exceptions reach the caller.
        return nullptr;
    }
}

// --- Identity and arrays ---

PdfIdentityFunction::PdfIdentityFunction(int count) {
    m_inputCount = m_outputCount = count;
    // The domain is so wide that clamping leaves finite inputs almost always unchanged.
    m_domain.assign(size_t(count), {-1e300, 1e300});
}

void PdfIdentityFunction::evaluateRaw(const double* in, double* out) const {
    std::copy(in, in + m_inputCount, out);
}

Ref<PdfFunction> PdfFunctionArray::create(const PdfArray& array, ParseBudget& budget) {
    if (array.empty()) return nullptr;
    Ref<PdfFunctionArray> f(new PdfFunctionArray);
    for (size_t i = 0; i < array.count(); ++i) {
        auto sub = PdfFunction::create(array.get(i), budget);
        if (!sub) return nullptr;
        // Every element must take as many inputs as the first.
        if (!f->m_functions.empty() && sub->inputCount() != f->m_inputCount) return nullptr;
        f->m_inputCount = sub->inputCount();
        f->m_outputCount += sub->outputCount();
        // The concatenated outputs may not exceed kMaxOutputs in total.
        if (f->m_outputCount > kMaxOutputs) return nullptr;
        f->m_functions.push_back(sub);
    }
    // The array takes the first element's domain and has no range, so only its children clamp
    // their outputs.
    f->m_domain = f->m_functions[0]->domain();
    return f;
}

void PdfFunctionArray::evaluateRaw(const double* in, double* out) const {
    for (const auto& f : m_functions) {
        f->evaluate(in, out);
        // Outputs are laid end to end, so three one-output functions fill out[0..2].
        out += f->outputCount();
    }
}

// --- Type 2 ---

Ref<PdfFunction> PdfExponentialFunction::create(const PdfDictionary& dict) {
    Ref<PdfExponentialFunction> f(new PdfExponentialFunction);
    if (!f->readCommon(dict, false) || f->m_inputCount != 1) return nullptr;
    auto readList = [&](std::string_view key, double def, std::vector<double>& out) -> bool {
        auto arr = dict.getArray(key);
        // An absent key gives its single default, while a key that is present but not a non-empty
        // array fails.
        if (!dict.contains(key)) {
            out.assign(1, def);
            return true;
        }
        if (!arr || arr->empty() || arr->count() > size_t(kMaxOutputs)) return false;
        for (size_t i = 0; i < arr->count(); ++i) {
            auto v = arr->get(i);
            if (!v || !v->isNumber()) return false;
            out.push_back(v->asNumber()->doubleValue());
        }
        return true;
    };
    if (!readList("C0", 0, f->m_c0) || !readList("C1", 1, f->m_c1)) return nullptr;
    // Defaults of one value stretch to the other array's length.
    if (!dict.contains("C0") && f->m_c1.size() > 1) f->m_c0.assign(f->m_c1.size(), 0);
    if (!dict.contains("C1") && f->m_c0.size() > 1) f->m_c1.assign(f->m_c0.size(), 1);
    // Mismatched lengths, such as C0 [0 0] with C1 [1 1 1], are refused.
    if (f->m_c0.size() != f->m_c1.size()) return nullptr;
    auto n = dict.get("N");
    if (!n || !n->isNumber() || !std::isfinite(n->asNumber()->doubleValue())) return nullptr;
    f->m_exponent = n->asNumber()->doubleValue();
    // The output count comes from C0's length and replaces the count taken from /Range.
    f->m_outputCount = int(f->m_c0.size());
    return f;
}

void PdfExponentialFunction::evaluateRaw(const double* in, double* out) const {
    // For example, N = 2, x = 0.5, C0 [0] and C1 [1] give 0.25.
    double p = std::pow(in[0], m_exponent);
    for (size_t i = 0; i < m_c0.size(); ++i)
        out[i] = m_c0[i] + p * (m_c1[i] - m_c0[i]);
}

// --- Type 3 ---

Ref<PdfFunction> PdfStitchingFunction::create(const PdfDictionary& dict, ParseBudget& budget) {
    Ref<PdfStitchingFunction> f(new PdfStitchingFunction);
    if (!f->readCommon(dict, false) || f->m_inputCount != 1) return nullptr;
    auto list = dict.getArray("Functions");
    if (!list || list->empty()) return nullptr;
    // With /Range, every sub-function must match its length; otherwise the first sub-function sets
    // the count.
    int outputs = f->m_range.empty() ? -1 : int(f->m_range.size());
    for (size_t i = 0; i < list->count(); ++i) {
        auto sub = PdfFunction::create(list->get(i), budget);
        if (!sub || sub->inputCount() != 1) return nullptr;
        if (outputs < 0) outputs = sub->outputCount();
        if (sub->outputCount() != outputs) return nullptr;
        f->m_functions.push_back(sub);
    }
    f->m_outputCount = outputs;
    const size_t k = f->m_functions.size();
    auto bounds = dict.getArray("Bounds");
    // Fewer than k-1 bounds are refused, and extra ones are ignored.
    if (!bounds || bounds->count() < k - 1) return nullptr;
    for (size_t i = 0; i + 1 < k; ++i) {
        auto v = bounds->get(i);
        if (!v || !v->isNumber()) return nullptr;
        f->m_bounds.push_back(v->asNumber()->doubleValue());
    }
    // Without a usable /Encode every sub-function sees its sub-domain as 0..1.
    if (!readPairs(dict.getArray("Encode"), f->m_encode) || f->m_encode.size() < k)
        f->m_encode.assign(k, {0.0, 1.0});
    return f;
}

void PdfStitchingFunction::evaluateRaw(const double* in, double* out) const {
    const double x = in[0];
    const size_t k = m_functions.size();
    size_t j = 0;
    // j is the first bound that x lies below, so x equal to a bound goes to the next sub-function:
    // with Bounds [0.5], x = 0.5 gives j = 1.
    while (j + 1 < k && !(x < m_bounds[j]))
        ++j;
    double lo = j == 0 ? m_domain[0].first : m_bounds[j - 1];
    double hi = j + 1 == k ? m_domain[0].second : m_bounds[j];
    // For example, with Domain [0 1], Bounds [0.5] and Encode [0 1 1 0], x = 0.25 gives j = 0, lo
    // 0, hi 0.5 and e = 0.5.
    double e = interpolate(x, lo, hi, m_encode[j].first, m_encode[j].second);
    m_functions[j]->evaluate(&e, out);
}

// --- Type 4 ---

Ref<PdfFunction> PdfPostScriptFunction::create(const PdfStream& stream) {
    if (!stream.dictionary()) return nullptr;
    // Programs longer than this cannot compile within the instruction limit anyway.
    std::string text = stream.decodedData(true, size_t(1) << 20);
    return create(*stream.dictionary(), text);
}

Ref<PdfFunction> PdfPostScriptFunction::create(const PdfDictionary& dict, std::string_view program) {
    Ref<PdfPostScriptFunction> f(new PdfPostScriptFunction);
    // Type 4 needs /Range, which evaluateRaw relies on when the program fails.
    if (!f->readCommon(dict, true)) return nullptr;
    if (!f->m_program.compile(program)) return nullptr;
    return f;
}

void PdfPostScriptFunction::evaluateRaw(const double* in, double* out) const {
    // A program that fails (stack underflow, a type error, its operation budget) gives the low
    // end of every range.
    if (!m_program.run(in, m_inputCount, out, m_outputCount))
        for (int j = 0; j < m_outputCount; ++j)
            out[j] = m_range[size_t(j)].first;
}

} // namespace pdf
