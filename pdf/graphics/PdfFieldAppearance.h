// Appearance streams of form field widgets (ISO 32000-1 §12.7.3.3): after a value changes, each
// widget of the field gets a new normal appearance that shows the value without any form logic
// in the reader — text fields (automatic size, comb cells, several lines, alignment, password
// masks), combo and list boxes, push-button captions, and check boxes and radio buttons that
// come without appearances of their own.
//
// The text is drawn with the field's /DA font from the form's /DR (Helvetica when /DR lacks it).
// A value that font cannot show (Chinese, say) is drawn with an installed font that can, embedded
// as a subset through the document's PdfFontProvider; whoever saves the document then calls
// PdfFontProvider::updateFonts first. Only when no installed font can show it either is the value
// drawn with what it can, and the form asks viewers to rebuild (/NeedAppearances).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <string>

namespace pdf {

class PdfForm;
class PdfFormField;

// Installs the builders on the form: every value change rebuilds the changed field's widgets.
void installFieldAppearances(PdfForm& form);
// Builds the widgets' normal appearances from the field's value. False when the font could not
// show every character (the appearance then leaves those out).
bool buildFieldAppearance(PdfForm& form, PdfFormField& field);

// The parsed /DA string: font resource name and size, and the fill colour operator.
struct PdfDefaultAppearance {
    std::string fontName;      // without slash; empty when /DA has no Tf
    double fontSize = 0;       // 0: automatic
    std::string colorOperator; // "0 g", "1 0 0 rg", ... (empty when none)
    static PdfDefaultAppearance parse(const std::string& da);
};

// A number as content-stream text: at most three decimals, never "inf" or "nan" (those give 0).
std::string appearanceNumber(double v);

} // namespace pdf
