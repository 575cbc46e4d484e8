/*
 * Turns annotation dictionaries into PdfMarkupAnnotation values. read fills the common entries
 * through readCommon, then each kind-specific entry. Every numeric array goes through readNumbers,
 * which rejects non-numbers and non-finite values and caps the count. Scalars are clamped or
 * defaulted so that drawing code gets usable numbers, and readColor and readDash add the rules for
 * colours and dash arrays. The classifiers (kindOf, intentKind, isMarkup and the rest) map
 * /Subtype and /IT names to enums, and readPage runs read over a page's /Annots.
 */
#include "pdf/model/PdfMarkupAnnotation.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Numbers of an array value; non-numbers and non-finite values end the list as invalid.
bool readNumbers(const Ref<PdfArray>& array, std::vector<double>& out, size_t max) {
    out.clear();
    if (!array) return false;
    // Only the first max entries are read, so a longer array is cut rather than rejected; callers
    // that need to detect over-long arrays pass a max one above the size they accept.
    const size_t n = std::min(array->count(), max);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Ref<PdfBase> v = array->get(i);
        // On failure, out keeps the numbers read so far, so callers must check the return value
        // before using them.
        if (!v || !v->isNumber()) return false;
        double d = v->asNumber()->doubleValue();
        if (!std::isfinite(d)) return false;
        out.push_back(d);
    }
    return true;
}

std::vector<double> readColor(const Ref<PdfArray>& array) {
    std::vector<double> c;
    // Five are read so that a five-number array is seen as size 5 and rejected instead of being
    // cut to CMYK. Sizes 1, 3 and 4 (gray, RGB, CMYK) pass, and an empty /C gives an empty colour,
    // as an absent one does. Example: [0.2 1.5 -1] becomes [0.2 1 0].
    if (!readNumbers(array, c, 5) || (c.size() != 1 && c.size() != 3 && c.size() != 4)) return {};
    for (double& v : c)
        v = std::clamp(v, 0.0, 1.0);
    return c;
}

std::vector<double> readDash(const Ref<PdfBase>& value) {
    std::vector<double> dash;
    if (!value) return dash;
    // An array of up to 16 numbers is used, and a single number becomes a one-entry dash; any
    // other value gives no dash.
    if (value->asArray()) {
        if (!readNumbers(Ref<PdfArray>(value->asArray()), dash, 16)) return {};
    } else if (value->isNumber()) {
        dash.push_back(value->asNumber()->doubleValue());
    }
    // A dash of only zeros (or negative lengths) draws nothing useful: solid instead.
    bool positive = false;
    for (double d : dash) {
        // One negative length discards the whole dash. Example: [3 0] stays, [0 0] and [3 -1] both
        // become empty.
        if (d < 0) return {};
        if (d > 0) positive = true;
    }
    return positive ? dash : std::vector<double>{};
}

} // namespace

PdfBorderStyle PdfAnnotationBorderStyle::style() const {
    if (styleName == "B") return PdfBorderStyle::Beveled;
    if (styleName == "I") return PdfBorderStyle::Inset;
    if (styleName == "U") return PdfBorderStyle::Underline;
    // Any other name, including the default "S", is solid.
    if (styleName != "D") return PdfBorderStyle::Solid;
    switch (dash.size()) {
    case 2:
        // Example: width 2 with dash [2 4] is Dot, while dash [3 4] is Dash. Odd counts such as
        // the {3} that read sets for a /D style without a usable dash fall to the default branch
        // and give Dash.
        return dash[0] == width ? PdfBorderStyle::Dot : PdfBorderStyle::Dash;
    case 4:
        return PdfBorderStyle::DashDot;
    case 6:
        return PdfBorderStyle::DashDotDot;
    default:
        return PdfBorderStyle::Dash;
    }
}

double PdfAnnotationBorderEffect::drawingIntensity() const {
    // The negated test also sends NaN to 0.1. Example: 0 gives 0.1, 0.5 stays 0.5, 3 gives 2.
    if (!(intensity > 0.1)) return 0.1;
    return std::min(intensity, 2.0);
}

PdfAnnotationKind PdfMarkupAnnotation::kindOf(const std::string& s) {
    static const std::pair<const char*, PdfAnnotationKind> table[] = {
        {"Link", PdfAnnotationKind::Link},
        {"Widget", PdfAnnotationKind::Widget},
        {"Popup", PdfAnnotationKind::Popup},
        {"Text", PdfAnnotationKind::Text},
        {"FreeText", PdfAnnotationKind::FreeText},
        {"FileAttachment", PdfAnnotationKind::FileAttachment},
        {"Square", PdfAnnotationKind::Square},
        {"Circle", PdfAnnotationKind::Circle},
        {"Redact", PdfAnnotationKind::Redact},
        {"Stamp", PdfAnnotationKind::Stamp},
        {"Ink", PdfAnnotationKind::Ink},
        {"Caret", PdfAnnotationKind::Caret},
        {"Highlight", PdfAnnotationKind::Highlight},
        {"Underline", PdfAnnotationKind::Underline},
        {"Squiggly", PdfAnnotationKind::Squiggly},
        {"StrikeOut", PdfAnnotationKind::StrikeOut},
        {"Polygon", PdfAnnotationKind::Polygon},
        {"PolyLine", PdfAnnotationKind::PolyLine},
        {"Line", PdfAnnotationKind::Line},
    };
    // A linear, case-sensitive scan; an empty or unknown subtype gives Other.
    for (const auto& [name, kind] : table)
        if (s == name) return kind;
    return PdfAnnotationKind::Other;
}

PdfLineEndingStyle PdfMarkupAnnotation::lineEndingOf(const std::string& name) {
    static const char* names[] = {"None",        "Square", "Circle",     "Diamond",      "OpenArrow",
                                  "ClosedArrow", "Butt",   "ROpenArrow", "RClosedArrow", "Slash"};
    // The names are in the order of PdfLineEndingStyle, so index i casts to the matching
    // enumerator; unknown names give None.
    for (int i = 0; i < 10; ++i)
        if (name == names[i]) return PdfLineEndingStyle(i);
    return PdfLineEndingStyle::None;
}

bool PdfMarkupAnnotation::hasAppearanceBuilder() const {
    switch (kind) {
    case PdfAnnotationKind::Text:
    case PdfAnnotationKind::Square:
    case PdfAnnotationKind::Circle:
    case PdfAnnotationKind::Ink:
    case PdfAnnotationKind::Caret:
    case PdfAnnotationKind::Highlight:
    case PdfAnnotationKind::Underline:
    case PdfAnnotationKind::Squiggly:
    case PdfAnnotationKind::StrikeOut:
    case PdfAnnotationKind::Polygon:
    case PdfAnnotationKind::PolyLine:
    case PdfAnnotationKind::Line:
        return true;
    default:
        return false;
    }
}

PdfAnnotationIntent PdfMarkupAnnotation::intentKind() const {
    using I = PdfAnnotationIntent;
    switch (kind) {
    case PdfAnnotationKind::FreeText:
        if (intent == "FreeTextCallout") return I::FreeTextCallout;
        // Both capitalisations of the typewriter intent are accepted.
        if (intent == "FreeTextTypewriter" || intent == "FreeTextTypeWriter") return I::FreeTextTypeWriter;
        return I::Other;
    case PdfAnnotationKind::Line:
        return intent == "LineArrow" ? I::LineArrow : intent == "LineDimension" ? I::LineDimension : I::Other;
    case PdfAnnotationKind::Polygon:
        return intent == "PolygonCloud"       ? I::PolygonCloud
               : intent == "PolygonDimension" ? I::PolygonDimension
                                              : I::Other;
    case PdfAnnotationKind::PolyLine:
        return intent == "PolyLineDimension" ? I::PolyLineDimension : I::Other;
    default:
        return I::Other;
    }
}

bool PdfMarkupAnnotation::isMarkup() const {
    switch (kind) {
    case PdfAnnotationKind::Other:
    case PdfAnnotationKind::Link:
    case PdfAnnotationKind::Widget:
    case PdfAnnotationKind::Popup:
        return false;
    default:
        return true;
    }
}

bool PdfMarkupAnnotation::isTextMarkup() const {
    return kind == PdfAnnotationKind::Highlight || kind == PdfAnnotationKind::Underline ||
           kind == PdfAnnotationKind::Squiggly || kind == PdfAnnotationKind::StrikeOut;
}

PdfTextMarkupType PdfMarkupAnnotation::textMarkupType() const {
    switch (kind) {
    case PdfAnnotationKind::Underline:
        return PdfTextMarkupType::Underline;
    case PdfAnnotationKind::Squiggly:
        return PdfTextMarkupType::Squiggly;
    case PdfAnnotationKind::StrikeOut:
        return PdfTextMarkupType::StrikeOut;
    default:
        return PdfTextMarkupType::Highlight;
    }
}

bool PdfMarkupAnnotation::isVisible() const {
    // A zero-width or zero-height rectangle counts as not visible even when no flag hides it.
    return !hasFlag(Hidden) && !hasFlag(NoView) && rect.width() != 0 && rect.height() != 0;
}

bool PdfMarkupAnnotation::read(const Ref<PdfDictionary>& d) {
    if (!readCommon(d)) return false;
    rect = rect.normalized();
    kind = kindOf(subtype);
    contents = d->getTextString("Contents");
    uniqueName = d->getTextString("NM");
    color = readColor(d->getArray("C"));
    interiorColor = readColor(d->getArray("IC"));

    std::vector<double> numbers;
    // Reading stops at three numbers, so a dash array in the fourth entry does not make
    // readNumbers fail. /Border is taken only when all three are present and none is negative;
    // otherwise the defaults stay.
    if (readNumbers(d->getArray("Border"), numbers, 3) && numbers.size() == 3 && numbers[0] >= 0 &&
        numbers[1] >= 0 && numbers[2] >= 0) {
        border.horizontalCornerRadius = numbers[0];
        border.verticalCornerRadius = numbers[1];
        border.lineWidth = numbers[2];
        // The Border array is non-null here because readNumbers succeeded on it; its fourth entry
        // is itself an array and goes through readDash.
        if (Ref<PdfArray> a = d->getArray("Border"); a->count() > 3) border.dash = readDash(a->get(3));
    }
    if (Ref<PdfDictionary> bs = d->getDictionary("BS")) {
        borderStyle.present = true;
        borderStyle.styleName = bs->getName("S", "S");
        double w = bs->getDouble("W", 1);
        // A negative, infinite or NaN width becomes 1, and large widths are capped at 1000.
        borderStyle.width = std::isfinite(w) && w >= 0 ? std::min(w, 1000.0) : 1;
        borderStyle.dash = borderStyle.styleName == "D" ? readDash(bs->get("D")) : std::vector<double>{};
        // A dashed style with no usable dash falls back to a single 3-unit dash.
        if (borderStyle.styleName == "D" && borderStyle.dash.empty()) borderStyle.dash = {3};
    }
    if (Ref<PdfDictionary> be = d->getDictionary("BE")) {
        borderEffect.cloudy = be->getName("S") == "C";
        double i = be->getDouble("I", 0);
        // A non-finite intensity becomes 0; others are clamped to 0..2, and drawingIntensity
        // raises small values later.
        borderEffect.intensity = std::isfinite(i) ? std::clamp(i, 0.0, 2.0) : 0;
    }
    // /RD needs exactly four numbers; negative differences become 0.
    if (readNumbers(d->getArray("RD"), numbers, 4) && numbers.size() == 4) {
        hasPadding = true;
        for (int i = 0; i < 4; ++i)
            padding[i] = std::max(0.0, numbers[i]);
    }

    title = d->getTextString("T");
    subject = d->getTextString("Subj");
    intent = d->getName("IT");
    double ca = d->getDouble("CA", 1);
    // A non-finite /CA gives full opacity rather than 0.
    opacity = std::isfinite(ca) ? std::clamp(ca, 0.0, 1.0) : 1;
    popup = d->getReferenceNumber("Popup");
    parent = d->getReferenceNumber("Parent");
    inReplyTo = d->getReferenceNumber("IRT");
    replyType = d->getName("RT");
    state = d->getTextString("State");
    stateModel = d->getTextString("StateModel");
    iconName = d->getName("Name");
    open = d->getBoolean("Open", false);

    modified = d->getTextString("M");
    creationDate = d->getTextString("CreationDate");
    richText = d->getTextString("RC");
    structParent = d->getInteger("StructParent", kUndefined);

    defaultAppearance = d->getTextString("DA");
    defaultStyle = d->getTextString("DS");
    const int q = d->getInteger("Q", 0);
    // Any /Q outside 0..2 is treated as left-aligned.
    justification = q >= 0 && q <= 2 ? q : 0;
    // Four numbers give two points and six give three. Up to seven are read, so an array of eight
    // numbers reads as seven and is ignored instead of being cut to six.
    if (readNumbers(d->getArray("CL"), numbers, 7) && (numbers.size() == 4 || numbers.size() == 6))
        for (size_t k = 0; k < numbers.size(); k += 2)
            callout.push_back({numbers[k], numbers[k + 1]});

    // Absent and non-finite values both read as 0.
    auto finite = [&](const char* key) {
        const double v = d->getDouble(key, 0);
        return std::isfinite(v) ? v : 0;
    };
    leaderLineLength = finite("LL");
    leaderLineExtension = finite("LLE");
    leaderLineOffset = finite("LLO");
    showCaption = d->getBoolean("Cap", false);
    captionOnTop = d->getName("CP") == "Top";
    // Exactly two numbers are needed; reading up to three lets a longer array be seen and ignored.
    if (readNumbers(d->getArray("CO"), numbers, 3) && numbers.size() == 2)
        captionOffset = {numbers[0], numbers[1]};

    size_t points = 0;
    if (Ref<PdfArray> inkList = d->getArray("InkList")) {
        // Points are counted over all ink lists, and each list's cap shrinks by what earlier lists
        // used, so together they hold at most kMaxPoints points. Example: after a first list of
        // 65000 points, the next is read to at most 2 × 536 numbers. A list that is not all
        // numbers is skipped whole, and an odd trailing number is dropped.
        for (size_t i = 0; i < inkList->count() && points < kMaxPoints; ++i) {
            if (!readNumbers(inkList->getArray(i), numbers, 2 * (kMaxPoints - points))) continue;
            std::vector<PdfPoint> ink;
            for (size_t k = 0; k + 1 < numbers.size(); k += 2)
                ink.push_back({numbers[k], numbers[k + 1]});
            points += ink.size();
            if (!ink.empty()) inks.push_back(std::move(ink));
        }
    }
    // One number beyond the cap is read, so an over-long array reads as 8 × kMaxQuads + 1 numbers,
    // fails the multiple-of-8 test and gives no quadrilaterals rather than a truncated set.
    if (readNumbers(d->getArray("QuadPoints"), numbers, 8 * kMaxQuads + 1) && numbers.size() % 8 == 0) {
        for (size_t k = 0; k < numbers.size(); k += 8)
            quads.push_back({{numbers[k], numbers[k + 1]},
                             {numbers[k + 2], numbers[k + 3]},
                             {numbers[k + 4], numbers[k + 5]},
                             {numbers[k + 6], numbers[k + 7]}});
    }
    // A line's two endpoints come from /L; every other kind reads /Vertices. An over-long array
    // here is cut to kMaxPoints points, and an odd trailing number is dropped.
    const char* verticesKey = kind == PdfAnnotationKind::Line ? "L" : "Vertices";
    if (readNumbers(d->getArray(verticesKey), numbers, 2 * kMaxPoints))
        for (size_t k = 0; k + 1 < numbers.size(); k += 2)
            vertices.push_back({numbers[k], numbers[k + 1]});
    // An array of at least two names gives both ends; a lone name sets only the finishing end and
    // leaves the start at None.
    if (Ref<PdfArray> le = d->getArray("LE"); le && le->count() >= 2) {
        startEnding = lineEndingOf(le->getName(0));
        finishEnding = lineEndingOf(le->getName(1));
    } else if (std::string single = d->getName("LE"); !single.empty()) {
        finishEnding = lineEndingOf(single);
    }
    return true;
}

std::vector<PdfMarkupAnnotation> PdfMarkupAnnotation::readPage(PdfPage& page) {
    std::vector<PdfMarkupAnnotation> result;
    Ref<PdfArray> annots = page.annotations();
    if (!annots) return result;
    for (size_t i = 0; i < annots->count(); ++i) {
        PdfMarkupAnnotation annotation;
        // Entries that read rejects are dropped, so an index into result need not equal the index
        // of the same annotation in /Annots.
        if (annotation.read(annots->getDictionary(i))) result.push_back(std::move(annotation));
    }
    return result;
}

} // namespace pdf
