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
    SaveState, RestoreState, Transform, LineWidth, LineCap, LineJoin, MiterLimit, Dash, Intent, Flatness,
    ExtGState,
    MoveTo, LineTo, CurveTo, CurveToV, CurveToY, ClosePath, Rectangle,
    Stroke, CloseStroke, Fill, FillEvenOdd, FillStroke, FillStrokeEvenOdd, CloseFillStroke,
    CloseFillStrokeEvenOdd, EndPath, Clip, ClipEvenOdd,
    StrokeSpace, FillSpace, StrokeColor, FillColor, StrokeColorN, FillColorN, StrokeGray, FillGray,
    StrokeRgb, FillRgb, StrokeCmyk, FillCmyk,
    BeginText, EndText, CharSpacing, WordSpacing, HorizontalScaling, Leading, Font, RenderMode, Rise,
    MoveText, MoveTextLeading, TextMatrix, NextLine, ShowText, ShowTextArray, NextLineShow,
    NextLineSpacingShow, GlyphWidth, GlyphWidthBox,
    XObject, Shading, InlineImage, MarkedPoint, MarkedPointProps,
    // groups (nested lists)
    MarkedContent, Compatibility,
};

class PdfCommandList;

// One operator with its operands. Numbers are kept as doubles in stream order; a string, array
// or name operand goes to `operand`; the resource it names (font, ExtGState, XObject, shading,
// colour space, pattern, properties) is resolved into `resource`.
struct PdfCommand {
    PdfOperator op = PdfOperator::Unknown;
    std::vector<double> numbers;
    Ref<PdfBase> operand;       // string (Tj ' "), array (TJ d), inline image stream (BI)
    std::string name;           // resource name, tag or unknown operator text
    Ref<PdfBase> resource;      // resolved resource; null when absent
    int32_t resourceNumber = kUndefined; // object number of the resource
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
