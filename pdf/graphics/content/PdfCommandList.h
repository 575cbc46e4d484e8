// Content streams as lists of commands: one command per operator with its decoded operands and
// the resource it names, resolved when the stream is parsed.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

enum class PdfOperator : uint8_t {
    Unknown,
    SaveState,
    RestoreState,
    Transform,
    LineWidth,
    LineCap,
    LineJoin,
    MiterLimit,
    Dash,
    Intent,
    Flatness,
    ExtGState,
    MoveTo,
    LineTo,
    CurveTo,
    CurveToV,
    CurveToY,
    ClosePath,
    Rectangle,
    Stroke,
    CloseStroke,
    Fill,
    FillEvenOdd,
    FillStroke,
    FillStrokeEvenOdd,
    CloseFillStroke,
    CloseFillStrokeEvenOdd,
    EndPath,
    Clip,
    ClipEvenOdd,
    StrokeSpace,
    FillSpace,
    StrokeColor,
    FillColor,
    StrokeColorN,
    FillColorN,
    StrokeGray,
    FillGray,
    StrokeRgb,
    FillRgb,
    StrokeCmyk,
    FillCmyk,
    BeginText,
    EndText,
    CharSpacing,
    WordSpacing,
    HorizontalScaling,
    Leading,
    Font,
    RenderMode,
    Rise,
    MoveText,
    MoveTextLeading,
    TextMatrix,
    NextLine,
    ShowText,
    ShowTextArray,
    NextLineShow,
    NextLineSpacingShow,
    GlyphWidth,
    GlyphWidthBox,
    XObject,
    Shading,
    InlineImage,
    MarkedPoint,
    MarkedPointProps,
    // groups (nested lists)
    MarkedContent,
    Compatibility,
};

class PdfCommandList;

// The numeric operands of one command: up to six kept inline (every operator but the colour
// operators of large DeviceN spaces), so parsing does not allocate per command.
class PdfOperands {
public:
    static constexpr size_t kInline = 6;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    double operator[](size_t i) const { return data()[i]; }
    double& operator[](size_t i) { return data()[i]; }
    const double* begin() const { return data(); }
    const double* end() const { return data() + m_size; }
    void push_back(double v) {
        if (m_size < kInline) {
            m_inline[m_size] = v;
        } else {
            if (m_size == kInline) m_heap.assign(m_inline, m_inline + kInline);
            m_heap.push_back(v);
        }
        ++m_size;
    }
    void assign(size_t n, double v) {
        m_size = 0;
        m_heap.clear();
        for (size_t i = 0; i < n; ++i)
            push_back(v);
    }
    std::vector<double> toVector() const { return std::vector<double>(begin(), end()); }
    bool operator==(const std::vector<double>& o) const { return toVector() == o; }

private:
    const double* data() const { return m_size > kInline ? m_heap.data() : m_inline; }
    double* data() { return m_size > kInline ? m_heap.data() : m_inline; }
    double m_inline[kInline] = {};
    std::vector<double> m_heap;
    size_t m_size = 0;
};

// One operator with its operands. Numbers are kept as doubles in stream order; a string, array
// or name operand goes to `operand`; the resource it names (font, ExtGState, XObject, shading,
// colour space, pattern, properties) is resolved into `resource`.
struct PdfCommand {
    PdfOperator op = PdfOperator::Unknown;
    PdfOperands numbers;
    Ref<PdfBase> operand;                  // string (Tj ' "), array (TJ d), inline image stream (BI)
    std::string name;                      // resource name, tag or unknown operator text
    Ref<PdfBase> resource;                 // resolved resource; null when absent
    int32_t resourceNumber = kUndefined;   // object number of the resource
    std::shared_ptr<PdfCommandList> group; // BMC/BDC and BX groups
};

// The operator table: text, operation and how many numbers it takes from the stack (-1: all).
struct PdfOperatorInfo {
    std::string_view text;
    PdfOperator op;
    int numbers;
    // The category in which a name operand is resolved ("" when the operator takes no name).
    std::string_view category;
};
const PdfOperatorInfo* findOperator(std::string_view text);
std::string_view operatorText(PdfOperator op);

class PdfCommandList {
public:
    std::vector<PdfCommand> commands;
    // Commands including those nested in groups.
    size_t totalCount() const;
};

} // namespace pdf
