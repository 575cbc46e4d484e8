// What annotations carry beyond the common entries of PdfAnnotation (ISO 32000-1 §12.5.2-§12.5.6):
// colours, borders and border effects, markup entries (title, subject, opacity, popup, reply),
// and the geometry of each kind (ink lists, quadrilaterals, vertices and line endings). Read
// robustly: wrong types give defaults, counts are capped, references are kept as object numbers
// and never followed (so /Popup <-> /Parent loops cannot recurse).
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/model/PdfAnnotation.h"

#include <string>
#include <vector>

namespace pdf {

class PdfPage;

// The kinds that have more to them than the common entries; Other for the rest.
enum class PdfAnnotationKind {
    Other,
    Link,
    Widget,
    Popup,
    Text,
    FreeText,
    FileAttachment,
    Square,
    Circle,
    Redact,
    Stamp,
    Ink,
    Caret,
    Highlight,
    Underline,
    Squiggly,
    StrikeOut,
    Polygon,
    PolyLine,
    Line,
};

enum class PdfLineEndingStyle {
    None,
    Square,
    Circle,
    Diamond,
    OpenArrow,
    ClosedArrow,
    Butt,
    ROpenArrow,
    RClosedArrow,
    Slash
};

// /Border: corner radii, width and dash.
struct PdfAnnotationBorder {
    double horizontalCornerRadius = 0, verticalCornerRadius = 0, lineWidth = 1;
    std::vector<double> dash;
};

// How a border is drawn (ISO 32000-1 §12.5.4); the dashed kinds follow the dash array.
enum class PdfBorderStyle { Solid, Dot, Dash, DashDot, DashDotDot, Beveled, Inset, Underline };

// /BS: style name ("S", "D", "B", "I", "U"), width and dash.
struct PdfAnnotationBorderStyle {
    bool present = false;
    std::string styleName = "S";
    double width = 1;
    std::vector<double> dash;

    // "B", "I", "U" as named; "D" by its dash array: two lengths are dots when the first equals
    // the width, else dashes; four dash-dot, six dash-dot-dot; anything else solid.
    PdfBorderStyle style() const;
};

// The intents (/IT) the kinds below know; Other for none or an unknown name.
enum class PdfAnnotationIntent {
    Other,
    FreeTextCallout,
    FreeTextTypeWriter,
    LineArrow,
    LineDimension,
    PolygonCloud,
    PolygonDimension,
    PolyLineDimension,
};

// The four text markups, in this order.
enum class PdfTextMarkupType { Highlight, Underline, Squiggly, StrikeOut };

// /BE: a cloudy border with an intensity.
struct PdfAnnotationBorderEffect {
    bool cloudy = false;
    double intensity = 0;
    // Bumps need a size: the intensity used for drawing lies in (0, 2].
    double drawingIntensity() const;
};

struct PdfQuadrilateral {
    PdfPoint p1, p2, p3, p4;
};

struct PdfMarkupAnnotation : PdfAnnotation {
    PdfAnnotationKind kind = PdfAnnotationKind::Other;
    std::string contents;                 // /Contents
    std::string uniqueName;               // /NM
    std::vector<double> color;            // /C: 0, 1, 3 or 4 components
    std::vector<double> interiorColor;    // /IC
    PdfAnnotationBorder border;           // /Border
    PdfAnnotationBorderStyle borderStyle; // /BS
    PdfAnnotationBorderEffect borderEffect;
    bool hasPadding = false;
    double padding[4] = {0, 0, 0, 0}; // /RD: left, bottom, right, top differences

    // Markup entries.
    std::string title, subject, intent; // /T, /Subj, /IT
    double opacity = 1;                 // /CA, clamped to 0..1
    int32_t popup = kUndefined;         // /Popup (object number)
    int32_t parent = kUndefined;        // /Parent of a popup (object number)
    int32_t inReplyTo = kUndefined;     // /IRT (object number)
    std::string replyType;              // /RT
    std::string state, stateModel;      // /State, /StateModel of a text annotation
    std::string iconName;               // /Name
    bool open = false;                  // /Open

    std::string modified;     // /M, as written (a date string, or free text)
    std::string creationDate; // /CreationDate
    std::string richText;     // /RC
    int32_t structParent = kUndefined;

    // Free text: /DA, /Q (0 left, 1 centred, 2 right), /DS and the callout line /CL (two or three
    // points: start, knee when given, end).
    std::string defaultAppearance, defaultStyle;
    int justification = 0;
    std::vector<PdfPoint> callout;

    // Lines: leader lines /LL, /LLE, /LLO (0 when absent), the caption /Cap shown, on top (/CP
    // /Top) rather than inline, moved by /CO.
    double leaderLineLength = 0, leaderLineExtension = 0, leaderLineOffset = 0;
    bool showCaption = false, captionOnTop = false;
    PdfPoint captionOffset{0, 0};

    // Geometry by kind.
    std::vector<std::vector<PdfPoint>> inks; // /InkList
    std::vector<PdfQuadrilateral> quads;     // /QuadPoints (none unless a multiple of 8 numbers)
    std::vector<PdfPoint> vertices;          // /Vertices, or /L of a line
    PdfLineEndingStyle startEnding = PdfLineEndingStyle::None, finishEnding = PdfLineEndingStyle::None;

    // Caps on hostile files: points of all ink lists, vertices, quadrilaterals.
    static constexpr size_t kMaxPoints = 1u << 16;
    static constexpr size_t kMaxQuads = 1u << 14;

    static PdfAnnotationKind kindOf(const std::string& subtype);
    static PdfLineEndingStyle lineEndingOf(const std::string& name);
    // The border width to draw with: /BS when present, else /Border.
    double borderWidth() const { return borderStyle.present ? borderStyle.width : border.lineWidth; }
    // Whether the program can build an appearance for this kind.
    bool hasAppearanceBuilder() const;
    // /IT of the kinds that know intents (free text, line, polygon, polyline); Other otherwise.
    PdfAnnotationIntent intentKind() const;

    // The families the kinds fall into: markup (every kind except links, widgets, popups and
    // unknown ones), shapes (square, circle), text markup (highlight, underline, squiggly,
    // strike-out), paths (polygon, polyline, line), of which polyline and line are open.
    bool isMarkup() const;
    bool isShape() const { return kind == PdfAnnotationKind::Square || kind == PdfAnnotationKind::Circle; }
    bool isTextMarkup() const;
    bool isPath() const { return kind == PdfAnnotationKind::Polygon || isOpenPath(); }
    bool isOpenPath() const { return kind == PdfAnnotationKind::PolyLine || kind == PdfAnnotationKind::Line; }
    // The kind of a text markup; Highlight for the other kinds.
    PdfTextMarkupType textMarkupType() const;
    // Drawn on screen at all: neither hidden nor no-view, and a rectangle of non-zero width and
    // height.
    bool isVisible() const;

    // Reads everything; false when the object is not a dictionary.
    bool read(const Ref<PdfDictionary>& annotation);
    // Every annotation of the page that is a dictionary, in /Annots order (an /Annots that is not
    // an array gives none; nulls and other values are skipped).
    static std::vector<PdfMarkupAnnotation> readPage(PdfPage& page);
};

} // namespace pdf
