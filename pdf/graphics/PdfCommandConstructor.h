// Writing content streams: each call appends one operator (and its operands) as text, and the
// resources it names (fonts, graphics states, XObjects, patterns) are registered in the resource
// dictionary under names of their own. Annotation and form-field appearances are built with it.
//
//     PdfXFormCommandConstructor c(form, &document.repository());   // form: a /Form XObject stream
//     c.beginText();
//     c.setTextFont(font->font(), 12);                               // PdfEditableFontData
//     c.startTextLineWithOffsets(2, 4);
//     c.showText(font->processString("用户手册"));
//     c.endText();
//     c.finish();                                                    // the form's content := commands()
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfObjects.h"

#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class PdfDocumentRepository;

// A colour as operands: 1 component gray, 3 RGB, 4 CMYK; empty for "no colour".
using PdfColorComponents = std::vector<double>;

class PdfCommandConstructor {
public:
    // 0.5 - (1/sqrt(2) - 0.5) / 0.75: the share of a box's extent between a Bézier control point
    // of a quarter ellipse and the box edge.
    static constexpr double kEllipticFactor = 0.22385762508460333;

    // resources: the dictionary new resource entries go into (created when null). repository:
    // where objects without a number get one (optional; without it they are stored directly).
    explicit PdfCommandConstructor(Ref<PdfDictionary> resources = nullptr,
                                   PdfDocumentRepository* repository = nullptr);
    virtual ~PdfCommandConstructor() = default;

    const Ref<PdfDictionary>& resources() const { return m_resources; }
    // Everything written so far.
    const std::string& commands() const { return m_out; }
    const PdfMatrix& currentMatrix() const { return m_ctm; }

    void saveGraphicsState();
    void restoreGraphicsState();
    void modifyTransformationMatrix(const PdfMatrix& m);
    void setLineWidth(double w);
    void setMiterLimit(double m);
    void setCharacterSpacing(double s);
    void setWordSpacing(double s);
    void setTextHorizontalScaling(double s);
    void setLineCapStyle(int style);
    void setLineJoinStyle(int style);
    void setTextRenderingMode(int mode);
    // Dash array and phase ("[] 0 d" for an empty array: a solid line).
    void setLineStyle(const std::vector<double>& dash, double phase = 0);
    // Registers the graphics-state dictionary under /ExtGState and sets it.
    void setGraphicsStateParameters(const Ref<PdfDictionary>& state);
    // A graphics-state dictionary with the given alphas (negative: not set).
    static Ref<PdfDictionary> makeGraphicsState(double strokingAlpha, double nonStrokingAlpha);
    void setColorForStrokingOperations(const PdfColorComponents& c);
    void setColorForNonStrokingOperations(const PdfColorComponents& c);
    // Pattern colour: "/Pattern cs", the components, the pattern's name, "scn".
    void setPatternForStrokingOperations(const Ref<PdfBase>& pattern, const PdfColorComponents& c);
    void setPatternForNonStrokingOperations(const Ref<PdfBase>& pattern, const PdfColorComponents& c);
    // Non-stroking RGB with alpha: a graphics state with that alpha first when alpha is not 1.
    void setColorForNonStrokingOperations(double r, double g, double b, double alpha);

    // Paths.
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void appendRectangle(const PdfRectangle& r);
    void drawRectangle(const PdfRectangle& r);
    void fillRectangle(const PdfRectangle& r);
    void appendPolygon(const std::vector<PdfPoint>& points); // nothing for fewer than 2 points
    void drawLine(PdfPoint a, PdfPoint b);
    void drawLines(const std::vector<PdfPoint>& points);
    void drawPolygon(const std::vector<PdfPoint>& points);
    void fillPolygon(const std::vector<PdfPoint>& points, bool nonzero);
    void appendEllipse(const PdfRectangle& r);
    void drawEllipse(const PdfRectangle& r);
    void fillEllipse(const PdfRectangle& r);
    void fillPath(bool nonzero);
    void strokePath();
    void closePath();
    void closeAndStrokePath();
    void fillAndStrokePath(bool nonzero);
    void endPath(); // "n"
    void intersectClip(const PdfRectangle& r);
    void intersectClip(bool nonzero); // the current path: "W n" / "W* n"

    // XObjects: "q", m "cm", "/Name Do", "Q". A stream without an object number gets one from the
    // repository when there is one.
    void drawXObject(const Ref<PdfStream>& xobject, const PdfMatrix& m);
    void drawForm(const Ref<PdfStream>& form, const PdfMatrix& m) { drawXObject(form, m); }
    void drawImage(const Ref<PdfStream>& image, const PdfRectangle& r);

    // Text.
    void beginText();
    void endText();
    void setTextFont(const Ref<PdfDictionary>& font, double size);
    void setTextMatrix(const PdfMatrix& m);
    void setObliqueTextMatrix(double x, double y);
    void startTextLineWithOffsets(double x, double y);
    // Without offsets: <hex> Tj. With offsets (one per byte, plus one after the last): a TJ array
    // whose runs start at every byte with a non-zero offset (written before the run), and the
    // last offset at the end when not 0. Nothing for no bytes.
    void showText(std::string_view bytes, const std::vector<double>& offsets = {});

    void beginMarkedContent(); // "/Tx BMC"
    void endMarkedContent();
    // A space and the bytes as they are.
    void addCommands(std::string_view bytes);

    // The resource name of an object in a category (/Font, /XObject, ...), registering it when new.
    std::string resourceName(const std::string& category, const Ref<PdfBase>& object, const char* prefix);

protected:
    void number(double v);
    void op(const char* op);
    void point(double x, double y);
    void color(const PdfColorComponents& c, bool stroking);

    std::string m_out;
    Ref<PdfDictionary> m_resources;
    PdfDocumentRepository* m_repository;
    PdfMatrix m_ctm;
    std::vector<PdfMatrix> m_stack;
};

// A constructor writing a form XObject's content, with the form's own /Resources.
class PdfXFormCommandConstructor : public PdfCommandConstructor {
public:
    PdfXFormCommandConstructor(Ref<PdfStream> form, PdfDocumentRepository* repository = nullptr);
    const Ref<PdfStream>& form() const { return m_form; }
    // The square centred in the bounding box whose side is the smaller of its width and height.
    PdfRectangle contentSquare() const;
    // Makes the stream a /Form XObject with this box and matrix.
    void setBBox(const PdfRectangle& box, const PdfMatrix& matrix = {});
    // Stores the commands as the form's content.
    void finish();

private:
    Ref<PdfStream> m_form;
};

} // namespace pdf
