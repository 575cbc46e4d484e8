/*
 * Maps operator text to PdfOperator, giving how many numbers each operator takes and in which
 * resource category a name operand is resolved. findOperator looks the text up in a hash map built
 * from kOperators on the first call, and operatorText does the reverse by a linear scan.
 * operatorText also knows the group and inline-image operators, which are absent from the table.
 * totalCount walks nested groups recursively.
 */
#include "pdf/graphics/content/PdfCommandList.h"

#include <unordered_map>

namespace pdf {

namespace {

using O = PdfOperator;

// The operators of ISO 32000-1 Annex A that draw or change state.
constexpr PdfOperatorInfo kOperators[] = {
    {"\"", O::NextLineSpacingShow, 2, ""},
    {"'", O::NextLineShow, 0, ""},
    {"B", O::FillStroke, 0, ""},
    {"B*", O::FillStrokeEvenOdd, 0, ""},
    {"BT", O::BeginText, 0, ""},
    {"CS", O::StrokeSpace, 0, "ColorSpace"},
    {"DP", O::MarkedPointProps, 0, "Properties"},
    {"Do", O::XObject, 0, "XObject"},
    {"ET", O::EndText, 0, ""},
    {"G", O::StrokeGray, 1, ""},
    {"J", O::LineCap, 1, ""},
    {"K", O::StrokeCmyk, 4, ""},
    {"M", O::MiterLimit, 1, ""},
    {"MP", O::MarkedPoint, 0, ""},
    {"Q", O::RestoreState, 0, ""},
    {"RG", O::StrokeRgb, 3, ""},
    {"S", O::Stroke, 0, ""},
    {"SC", O::StrokeColor, -1, ""},
    {"SCN", O::StrokeColorN, -1, "Pattern"},
    {"T*", O::NextLine, 0, ""},
    {"TD", O::MoveTextLeading, 2, ""},
    {"TJ", O::ShowTextArray, 0, ""},
    {"TL", O::Leading, 1, ""},
    {"Tc", O::CharSpacing, 1, ""},
    {"Td", O::MoveText, 2, ""},
    {"Tf", O::Font, 1, "Font"},
    {"Tj", O::ShowText, 0, ""},
    {"Tm", O::TextMatrix, 6, ""},
    {"Tr", O::RenderMode, 1, ""},
    {"Ts", O::Rise, 1, ""},
    {"Tw", O::WordSpacing, 1, ""},
    {"Tz", O::HorizontalScaling, 1, ""},
    {"W", O::Clip, 0, ""},
    {"W*", O::ClipEvenOdd, 0, ""},
    {"b", O::CloseFillStroke, 0, ""},
    {"b*", O::CloseFillStrokeEvenOdd, 0, ""},
    {"c", O::CurveTo, 6, ""},
    {"cm", O::Transform, 6, ""},
    {"cs", O::FillSpace, 0, "ColorSpace"},
    {"d", O::Dash, 1, ""},
    {"d0", O::GlyphWidth, 2, ""},
    {"d1", O::GlyphWidthBox, 6, ""},
    {"f", O::Fill, 0, ""},
    {"f*", O::FillEvenOdd, 0, ""},
    {"g", O::FillGray, 1, ""},
    {"gs", O::ExtGState, 0, "ExtGState"},
    {"h", O::ClosePath, 0, ""},
    {"i", O::Flatness, 1, ""},
    {"j", O::LineJoin, 1, ""},
    {"k", O::FillCmyk, 4, ""},
    {"l", O::LineTo, 2, ""},
    {"m", O::MoveTo, 2, ""},
    {"n", O::EndPath, 0, ""},
    {"q", O::SaveState, 0, ""},
    {"re", O::Rectangle, 4, ""},
    {"rg", O::FillRgb, 3, ""},
    {"ri", O::Intent, 0, ""},
    {"s", O::CloseStroke, 0, ""},
    {"sc", O::FillColor, -1, ""},
    {"scn", O::FillColorN, -1, "Pattern"},
    {"sh", O::Shading, 0, "Shading"},
    {"v", O::CurveToV, 4, ""},
    {"w", O::LineWidth, 1, ""},
    {"y", O::CurveToY, 4, ""},
    {"F", O::Fill, 0, ""}, // obsolete synonym of "f"
};

} // namespace

const PdfOperatorInfo* findOperator(std::string_view text) {
    // The map is built once, on the first call; its string_view keys point into the static table,
    // so they stay valid.
    static const std::unordered_map<std::string_view, const PdfOperatorInfo*> table = [] {
        std::unordered_map<std::string_view, const PdfOperatorInfo*> t;
        for (const auto& info : kOperators)
            t.emplace(info.text, &info);
        return t;
    }();
    auto it = table.find(text);
    // Text that is not in the table gives null.
    return it == table.end() ? nullptr : it->second;
}

std::string_view operatorText(PdfOperator op) {
    // The first match wins: O::Fill gives "f", because the synonym "F" is listed last.
    for (const auto& info : kOperators)
        if (info.op == op) return info.text;
    // These operators have no table entry; MarkedContent gives "BDC" whichever marked-content
    // operator opened the group.
    switch (op) {
    case O::InlineImage:
        return "BI";
    case O::MarkedContent:
        return "BDC";
    case O::Compatibility:
        return "BX";
    default:
        // Unknown and any operator absent from both the table and the switch give an empty string.
        return "";
    }
}

size_t PdfCommandList::totalCount() const {
    size_t n = 0;
    for (const auto& c : commands)
        n += c.group ? 1 + c.group->totalCount() : 1;
    return n;
}

} // namespace pdf
