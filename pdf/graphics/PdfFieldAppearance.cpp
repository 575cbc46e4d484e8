/*
 * Builds the normal appearance streams (form XObjects) of a form's text, choice, push-button,
 * check-box and radio fields from their /DA string, /DR resources and /MK settings.
 * installFieldAppearances registers a builder on the form, and each call runs buildFieldAppearance
 * for one field. Check boxes and radio groups get generated on/Off states only when a widget has
 * none. The other kinds share one FieldFont per field: the /DR font or Helvetica, replaced by an
 * installed embeddable font when it cannot show the value. For each widget, makeFrame draws the
 * background and border, a content writer adds text, icon or mark operators, and makeForm and
 * setNormalAppearance store the result under /AP /N.
 */
#include "pdf/graphics/PdfFieldAppearance.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfParser.h"
#include "pdf/fonts/PdfEditableFont.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormText.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace pdf {

// Prints with three decimals, then trims trailing zeros and a bare point, e.g. 12.500 gives "12.5"
// and 3.000 gives "3"; non-finite input is written as 0.
std::string appearanceNumber(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // %.3f always prints a point, so trimming zeros stops at the point at the latest, and 100.000
    // loses only its fraction.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // Small negatives round to "-0.000" and trim to "-0", e.g. -0.0004; they are written as "0".
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

// Collects operands until an operator keyword and acts only on Tf and on g, rg and k, so a later
// Tf or colour overrides an earlier one. For example "/Helv 0 Tf 0 g" gives fontName Helv,
// fontSize 0 and colorOperator "0 g".
PdfDefaultAppearance PdfDefaultAppearance::parse(const std::string& da) {
    PdfDefaultAppearance out;
    PdfParser parser(da);
    std::vector<Ref<PdfBase>> operands;
    // At most 10000 tokens are read; a parse exception or a null token ends the loop sooner,
    // keeping whatever was found so far.
    for (int guard = 0; guard < 10000; ++guard) {
        Ref<PdfBase> token;
        try {
            token = parser.readObject();
        } catch (...) {
            break;
        }
        if (!token) break;
        if (token->objectType() != PdfBaseType::CommandName) {
            operands.push_back(token);
            continue;
        }
        // A CommandName token is read as a PdfKeyword to get its operator word.
        const std::string& op = static_cast<PdfKeyword*>(token.get())->word();
        // An operand that is not a number counts as 0.
        auto num = [&](size_t i) {
            return operands[i]->isNumber() ? operands[i]->asNumber()->doubleValue() : 0.0;
        };
        // Only the last two operands are used, and the first of them must be a name; a size that
        // is zero, negative or not finite is stored as 0, which textContent treats as automatic
        // sizing.
        if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2]->asName()) {
            out.fontName = operands[operands.size() - 2]->asName()->name();
            double size = num(operands.size() - 1);
            out.fontSize = std::isfinite(size) && size > 0 ? size : 0;
        } else if ((op == "g" && operands.size() >= 1) || (op == "rg" && operands.size() >= 3) ||
                   (op == "k" && operands.size() >= 4)) {
            // Each component is clamped to [0, 1] and reformatted, so "1.5 0 0 rg" is stored as "1
            // 0 0 rg".
            size_t n = op == "g" ? 1 : op == "rg" ? 3 : 4;
            std::string text;
            for (size_t i = operands.size() - n; i < operands.size(); ++i)
                text += appearanceNumber(std::clamp(num(i), 0.0, 1.0)) + " ";
            out.colorOperator = text + op;
        }
        // Operands are dropped after every operator, so the operands of unrelated operators never
        // reach Tf or a colour.
        operands.clear();
    }
    return out;
}

namespace {

// The resource name a push button's icon (/MK /I: a form XObject or an image) is drawn with.
constexpr const char* kIconName = "CalvIcon";

// Bounds for automatic font sizes in textContent; several lines never get more than 12.
constexpr double kMinAutoSize = 4, kMaxAutoSize = 148, kMaxMultiLineAutoSize = 12;

// Builds a PDF literal string from font codes: parentheses and backslashes get a backslash, CR and
// LF become \r and \n. For example a(b becomes (a\(b).
std::string literal(const std::string& bytes) {
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + ")";
}

// The component count picks the operator family, e.g. [1 0 0] as a stroke gives "1 0 0 RG". A
// missing array or any other count, including 0 or 2, returns empty, and callers then draw nothing
// in that colour.
std::string colorOf(const Ref<PdfArray>& color, bool stroke) {
    if (!color) return {};
    auto n = color->count();
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += appearanceNumber(std::clamp(color->getDouble(i, 0), 0.0, 1.0)) + " ";
    if (n == 1) return out + (stroke ? "G" : "g");
    if (n == 3) return out + (stroke ? "RG" : "rg");
    if (n == 4) return out + (stroke ? "K" : "k");
    return {};
}

// The font a field writes with: the /DA font of the form's /DR, else Helvetica; for a value that
// font cannot show, an installed font embedded as a subset (editable is then set).
struct FieldFont {
    // The name the content's Tf uses, and the key under which makeForm puts resource into /Font.
    std::string resourceName;
    Ref<PdfBase> resource; // what goes into the appearance's /Font (a reference when /DR has one)
    // The simple font whose single-byte codes are written; null when neither the /DR font nor
    // Helvetica could be made.
    Ref<PdfFont> font;
    // Not owned here. When set, encoding and measuring go through it instead of codes.
    PdfEditableFontData* editable = nullptr;
    // Unicode character to single-byte code, filled by fieldFont from bytes 32 to 255.
    std::unordered_map<char32_t, uint8_t> codes;
    // Used unless the font reports a positive ascent or a negative descent.
    double ascent = 718, descent = -207; // glyph space

    // Whether every character of the text has a code in the simple font.
    bool covers(const std::u32string& text) const {
        // CR and LF are layout, not glyphs, so they need no code.
        for (char32_t c : text)
            if (c != U'\r' && c != U'\n' && !codes.count(c)) return false;
        return true;
    }
    // The codes of text; false when a character has no code (it is left out).
    bool encode(const std::u32string& text, std::string& out) const {
        // The editable font turns the UTF-8 text into codes itself; the result says whether it can
        // show all of it.
        if (editable) {
            const std::string utf8 = formtext::toUtf8(text);
            out += editable->processString(utf8);
            return editable->canShow(utf8);
        }
        bool all = true;
        // A character without a code is skipped while the rest is still written, so a partly shown
        // value still appears.
        for (char32_t c : text) {
            auto it = codes.find(c);
            if (it == codes.end()) {
                all = false;
                continue;
            }
            out += char(it->second);
        }
        return all;
    }
    // Width of the text at a size, in text space units.
    double measure(const std::u32string& text, double size) const {
        if (editable) return editable->textWidth(formtext::toUtf8(text), size);
        // Sums glyph widths of the encoded bytes in thousandths of the size, e.g. widths 500 and
        // 278 at size 10 give 7.78; characters without codes add nothing.
        std::string codesText;
        encode(text, codesText);
        double w = 0;
        for (unsigned char c : codesText)
            w += font->glyphWidth(c);
        return w * size / 1000;
    }
    // With the default metrics, 718 minus -207 is 925, so size 12 gives a line of 11.1.
    double lineHeight(double size) const { return (ascent - descent) * size / 1000; }
};

// Loads the /DA font from /DR /Font and drops it when it is composite, because only one-byte codes
// are written. When no usable font remains, a new Helvetica dictionary with WinAnsiEncoding takes
// its place. The code map and metrics are then read from whichever font was kept.
FieldFont fieldFont(PdfForm& form, const PdfDefaultAppearance& da) {
    FieldFont f;
    auto& repo = form.document().repository();
    Ref<PdfDictionary> dr = form.defaultResources();
    Ref<PdfDictionary> fonts = dr ? dr->getDictionary("Font") : nullptr;
    Ref<PdfDictionary> dict;
    int32_t number = kUndefined;
    if (fonts && !da.fontName.empty()) {
        dict = fonts->getDictionary(da.fontName);
        // The object number is kept so the appearance's /Font points at the same object rather
        // than holding a copy.
        number = fonts->getReferenceNumber(da.fontName);
    }
    if (dict) {
        f.font = PdfFont::load(&form.document(), dict, number);
        if (f.font && f.font->isComposite()) f.font = nullptr;
    }
    if (f.font) {
        f.resourceName = da.fontName;
        // A reference when /DR held the font indirectly, else the dictionary itself.
        f.resource =
            number != kUndefined ? Ref<PdfBase>(makeRef<PdfReference>(number, 0)) : Ref<PdfBase>(dict);
    } else {
        auto helv = makeRef<PdfDictionary>(&repo);
        helv->setName("Type", "Font");
        helv->setName("Subtype", "Type1");
        helv->setName("BaseFont", "Helvetica");
        helv->setName("Encoding", "WinAnsiEncoding");
        f.font = PdfFont::create(helv);
        // The /DA name is kept when given, else "Helv", so Tf and /Font agree.
        f.resourceName = da.fontName.empty() ? "Helv" : da.fontName;
        f.resource = helv;
    }
    if (!f.font) return f;
    // Bytes are decoded from 255 down to 32, so when two bytes give the same character the lower
    // byte, assigned last, wins.
    for (int c = 255; c >= 32; --c) {
        std::string byte(1, char(c));
        auto glyphs = f.font->decode(byte);
        // Only a byte that decodes to exactly one glyph with exactly one code point gets a
        // mapping.
        if (glyphs.size() == 1 && glyphs[0].unicode.size() == 1) f.codes[glyphs[0].unicode[0]] = uint8_t(c);
    }
    // Font metrics replace the defaults only when their signs are plausible.
    if (f.font->ascent() > 0) f.ascent = f.font->ascent();
    if (f.font->descent() < 0) f.descent = f.font->descent();
    return f;
}

// What a field's appearances will show (the password mask is always in the simple font).
std::u32string shownText(const PdfFormField& field) {
    // Gathers every character any of the field's appearances may draw, so one font is chosen for
    // all its widgets.
    std::string text;
    switch (field.type) {
    case PdfFormFieldType::Text:
        // A password is drawn as asterisks, so its real characters never need another font.
        if (!field.isPassword()) text = field.valueText();
        break;
    case PdfFormFieldType::ComboBox:
    case PdfFormFieldType::ListBox:
        // Choice fields may show their values and any option text; the pieces are only checked for
        // coverage, so no separator is needed.
        for (const auto& value : field.values())
            text += value;
        for (const auto& option : field.options)
            text += option.text;
        break;
    case PdfFormFieldType::PushButton:
        // A push button shows each widget's own /MK /CA caption.
        for (const auto& widget : field.widgets)
            if (auto mk = widget.annotation.dictionary->getDictionary("MK")) text += mk->getTextString("CA");
        break;
    default:
        break;
    }
    return formtext::toUtf32(text);
}

// A value the /DR font cannot show is written with an installed font that can: the /DR font's
// family when it is installed and has the characters, else a Chinese family, embedded as a subset.
void useInstalledFontFor(PdfForm& form, FieldFont& f, const std::u32string& text) {
    // Nothing changes when the simple font already has a code for every character.
    if (f.covers(text)) return;
    PdfFontProvider& fonts = PdfFontProvider::of(form.document());
    const std::string utf8 = formtext::toUtf8(text);
    PdfEditableFontData* chosen = nullptr;
    PdfEditableFontData* first = nullptr;
    // The first candidate that can show the whole text wins; the first one found at all is kept as
    // a fallback.
    auto consider = [&](PdfEditableFontData* candidate) {
        if (!candidate || chosen) return;
        if (!first) first = candidate;
        if (candidate->canShow(utf8)) chosen = candidate;
    };
    // The /DR font's own name is tried first, then the listed families, then one more lookup
    // through findFontData.
    if (f.font && !f.font->name().empty()) consider(fonts.searchFontData(f.font->name(), kFontRegular));
    for (const char* family :
         {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei", "AR PL UMing CN"})
        consider(fonts.searchFontData(family, kFontRegular));
    consider(fonts.findFontData("Arial", kFontRegular));
    // When no candidate shows everything, the first found is still used, since it may show more
    // than the simple font.
    if (!chosen) chosen = first;
    if (!chosen) return;
    f.editable = chosen;
    f.resourceName.clear();
    // Only letters and digits of the chosen font's name are kept, with a C in front, e.g. Foo-Bold
    // gives CFooBold.
    for (char c : chosen->fontName())
        if (std::isalnum(static_cast<unsigned char>(c))) f.resourceName += c;
    f.resourceName = "C" + f.resourceName;
    // The appearance refers to the subset's font object by number instead of the /DR font.
    f.resource = makeRef<PdfReference>(chosen->fontObjectNumber(), 0);
    // The installed font's metrics replace those of the simple font where they are plausible.
    if (chosen->ascent() > 0) f.ascent = chosen->ascent();
    if (chosen->descent() < 0) f.descent = chosen->descent();
}

// Coordinates in the upright appearance space, with left and bottom below right and top.
struct Box {
    double left, bottom, right, top;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

// What every widget appearance shares: size, rotation, frame and content rectangle.
struct Frame {
    // The upright width and height, swapped from the rectangle for quarter turns.
    double w = 0, h = 0;
    int rotation = 0;
    // Border width, never negative.
    double border = 0;
    // The area inside the border that content is clipped to.
    Box content{};
    // Starts with q and ends with Q, so its colours and line width do not reach the content.
    std::string stream; // background and border, drawn first
    Ref<PdfDictionary> mk;
};

// /MK /R is brought into 0 to 359, so -90 becomes 270, and any angle other than a right angle
// becomes 0.
Frame makeFrame(const PdfFormWidget& widget) {
    Frame fr;
    auto& dict = *widget.annotation.dictionary;
    const auto& r = widget.annotation.rect;
    fr.mk = dict.getDictionary("MK");
    int rot = fr.mk ? fr.mk->getInteger("R", 0) : 0;
    rot = ((rot % 360) + 360) % 360;
    fr.rotation = rot == 90 || rot == 180 || rot == 270 ? rot : 0;
    double rw = std::max(0.0, double(r.right - r.left)), rh = std::max(0.0, double(r.top - r.bottom));
    if (!std::isfinite(rw)) rw = 0;
    if (!std::isfinite(rh)) rh = 0;
    bool swap = fr.rotation == 90 || fr.rotation == 270;
    // For 90 or 270 the sides swap: a rectangle 100 wide and 20 high is laid out as w 20, h 100.
    fr.w = swap ? rh : rw;
    fr.h = swap ? rw : rh;

    // The width comes from /BS /W (default 1), else from the third entry of /Border (default 0);
    // the style defaults to solid.
    Ref<PdfDictionary> bs = dict.getDictionary("BS");
    std::string style = bs ? bs->getName("S", "S") : "S";
    if (bs)
        fr.border = bs->getDouble("W", 1);
    else if (auto b = dict.getArray("Border"))
        fr.border = b->getDouble(2, 0);
    if (!std::isfinite(fr.border) || fr.border < 0) fr.border = 0;
    double b = fr.border;
    // The content is inset by the border on each side, with at least one unit left: for w 3 and b
    // 2, w - b is 1, not more than b, so right becomes 3 instead of falling below left.
    fr.content = {b, b, fr.w - b > b ? fr.w - b : b + 1, fr.h - b > b ? fr.h - b : b + 1};

    auto n = appearanceNumber;
    std::string s = "q\n";
    std::string bg = colorOf(fr.mk ? fr.mk->getArray("BG") : nullptr, false);
    // The /BG colour fills the whole rectangle, under the border.
    if (!bg.empty()) s += bg + "\n0 0 " + n(fr.w) + " " + n(fr.h) + " re f\n";
    std::string bc = colorOf(fr.mk ? fr.mk->getArray("BC") : nullptr, true);
    // A border is drawn only with a /BC colour and a positive width.
    if (!bc.empty() && b > 0) {
        s += bc + "\n" + n(b) + " w\n";
        if (style == "U") {
            // The underline sits half a width up, so the whole stroke stays inside the box.
            s += "0 " + n(b / 2) + " m " + n(fr.w) + " " + n(b / 2) + " l S\n";
        } else {
            if (style == "D") {
                auto dash = bs ? bs->getArray("D") : nullptr;
                // Only the first dash length of /BS /D is used, default 3.
                s += "[" + (dash && dash->count() ? n(dash->getDouble(0, 3)) : std::string("3")) + "] 0 d\n";
            }
            // The border rectangle is inset by half its width because strokes are centred on the
            // path.
            s += n(b / 2) + " " + n(b / 2) + " " + n(fr.w - b) + " " + n(fr.h - b) + " re S\n";
            // Two L-shaped bands inside the border: the top-left one in the first grey, the
            // bottom-right one in the second, with the greys depending on B or I.
            if (style == "B" || style == "I") {
                std::string light = style == "B" ? "1 g" : "0.5 g", dark = style == "B" ? "0.5 g" : "0.75 g";
                double W = fr.w, H = fr.h;
                s += light + "\n" + n(b) + " " + n(b) + " m " + n(b) + " " + n(H - b) + " l " + n(W - b) +
                     " " + n(H - b) + " l " + n(W - 2 * b) + " " + n(H - 2 * b) + " l " + n(2 * b) + " " +
                     n(H - 2 * b) + " l " + n(2 * b) + " " + n(2 * b) + " l f\n";
                s += dark + "\n" + n(b) + " " + n(b) + " m " + n(W - b) + " " + n(b) + " l " + n(W - b) +
                     " " + n(H - b) + " l " + n(W - 2 * b) + " " + n(H - 2 * b) + " l " + n(W - 2 * b) + " " +
                     n(2 * b) + " l " + n(2 * b) + " " + n(2 * b) + " l f\n";
            }
        }
    }
    fr.stream = s + "Q\n";
    return fr;
}

// The form XObject of one appearance.
Ref<PdfStream> makeForm(PdfForm& form, const Frame& fr, const std::string& content, const FieldFont* font,
                        const Ref<PdfBase>& icon = nullptr) {
    // /BBox is 0 0 w h in the upright space.
    auto& repo = form.document().repository();
    auto dict = makeRef<PdfDictionary>(&repo);
    dict->setName("Type", "XObject");
    dict->setName("Subtype", "Form");
    auto bbox = makeRef<PdfArray>();
    bbox->add(0.0);
    bbox->add(0.0);
    bbox->add(std::isfinite(fr.w) ? fr.w : 0.0);
    bbox->add(std::isfinite(fr.h) ? fr.h : 0.0);
    dict->set("BBox", bbox);
    if (fr.rotation) {
        // The appearance is drawn upright in its own space and turned onto the rectangle.
        double m[6] = {1, 0, 0, 1, 0, 0};
        // For 90 the matrix [0 1 -1 0 h 0] sends (x, y) to (h - y, x), so the upright corner (w,
        // 0) lands at (h, w), the far corner of the original rectangle.
        if (fr.rotation == 90) m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = fr.h;
        if (fr.rotation == 180) m[0] = -1, m[3] = -1, m[4] = fr.w, m[5] = fr.h;
        if (fr.rotation == 270) m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[5] = fr.w;
        auto matrix = makeRef<PdfArray>();
        for (double v : m)
            matrix->add(v);
        dict->set("Matrix", matrix);
    }
    auto resources = makeRef<PdfDictionary>(&repo);
    // All /DR categories except fonts are shared; the only font is the field font, added below.
    if (Ref<PdfDictionary> dr = form.defaultResources())
        for (const char* category : {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject"})
            if (auto value = dr->getRaw(category)) resources->set(category, value);
    if (icon) {
        // The form's own XObjects stay; the icon joins them under its own name.
        auto objects = makeRef<PdfDictionary>(&repo);
        // The /DR XObjects are copied into a new dictionary, so adding the icon leaves the /DR
        // dictionary itself unchanged.
        if (Ref<PdfDictionary> shared = resources->getDictionary("XObject"))
            for (const auto& entry : shared->entries())
                objects->set(entry.first, entry.second);
        objects->set(kIconName, icon);
        resources->set("XObject", objects);
    }
    // Check-box and radio states pass no font, so their forms have no /Font.
    if (font && font->font) {
        auto fonts = makeRef<PdfDictionary>(&repo);
        fonts->set(font->resourceName, font->resource);
        resources->set("Font", fonts);
    }
    dict->set("Resources", resources);
    auto stream = makeRef<PdfStream>(dict, std::string());
    // The frame is drawn first, then the content inside a /Tx marked-content block, clipped to the
    // content rectangle.
    stream->setDecodedData(fr.stream + "/Tx BMC\nq\n" + appearanceNumber(fr.content.left) + " " +
                           appearanceNumber(fr.content.bottom) + " " + appearanceNumber(fr.content.width()) +
                           " " + appearanceNumber(fr.content.height()) + " re W n\n" + content + "Q\nEMC\n");
    return stream;
}

// Every call adds the stream as a new object and replaces the whole /AP, keeping only /N.
void setNormalAppearance(PdfForm& form, PdfFormWidget& widget, const Ref<PdfStream>& stream) {
    auto& repo = form.document().repository();
    int32_t number = repo.addObject(stream);
    auto ap = makeRef<PdfDictionary>(&repo);
    ap->setReference("N", number);
    widget.annotation.dictionary->set("AP", ap);
    widget.annotation.appearance = ap;
}

// Splits a paragraph into lines no wider than width (at spaces when it can, else anywhere).
std::vector<std::u32string> wrap(const std::u32string& text, const FieldFont& font, double size,
                                 double width) {
    // Greedy wrapping: characters are added until the line is too wide. The line then breaks at
    // its last space, which is dropped, or before its last character. For example, when "ab cd"
    // fits and "ab cde" does not, "ab" is pushed and "cde" carries on. A single character wider
    // than width stays alone, and an empty paragraph yields one empty line.
    std::vector<std::u32string> lines;
    auto measure = [&](const std::u32string& t) { return font.measure(t, size); };
    std::u32string line;
    size_t lastSpace = std::u32string::npos;
    for (char32_t c : text) {
        line += c;
        if (c == U' ') lastSpace = line.size() - 1;
        if (measure(line) > width && line.size() > 1) {
            // A space at position 0 is not a break point, so no empty line is pushed.
            if (lastSpace != std::u32string::npos && lastSpace > 0) {
                lines.push_back(line.substr(0, lastSpace));
                line = line.substr(lastSpace + 1);
            } else {
                lines.push_back(line.substr(0, line.size() - 1));
                line = line.substr(line.size() - 1);
            }
            // The break point is found again in the carried-over remainder.
            lastSpace = line.find_last_of(U' ');
        }
    }
    lines.push_back(line);
    return lines;
}

// Rounds down to hundredths; the small addition keeps 0.29, whose product is 28.999999999999996,
// at 0.29 instead of 0.28.
double floorStep(double v) {
    return std::floor(v * 100 + 1e-9) / 100;
}

// Text fields: one line, several lines, or comb cells.
bool textContent(const PdfFormField& field, const FieldFont& font, const PdfDefaultAppearance& da,
                 const Frame& fr, std::string& out) {
    // The value is laid out as one line, several wrapped lines or comb cells; the result is false
    // when some character had no code.
    std::u32string text = formtext::toUtf32(field.valueText());
    if (field.isPassword()) {
        size_t count = 0;
        for (char32_t c : text)
            if (c != U'\r' && c != U'\n') ++count;
        // The mask counts characters other than CR and LF, so "ab\r\nc" becomes three asterisks.
        text = std::u32string(count, U'*');
    }
    bool multiLine = field.hasFlag(PdfFieldFlag::MultiLine);
    // Comb layout needs a positive /MaxLen and no multi-line flag.
    bool comb = field.hasFlag(PdfFieldFlag::Comb) && field.maxLen > 0 && !multiLine;
    const Box& c = fr.content;
    double unitHeight = font.lineHeight(1);
    // A font with no height still gets a usable unit.
    if (unitHeight <= 0) unitHeight = 1;

    double size = da.fontSize;
    // A /DA size of 0 means an automatic size.
    if (size <= 0) {
        if (text.empty())
            size = 12;
        else if (multiLine) {
            // Lines are counted by CR only, and the size makes them all fit in height: a content
            // height of 46.25 with 2 lines at 0.925 per unit gives 25, clamped to 12.
            size_t lines = 1 + std::count(text.begin(), text.end(), U'\r');
            double available = c.height();
            size = floorStep(available / (double(lines) * unitHeight));
            size = std::clamp(size, kMinAutoSize, kMaxMultiLineAutoSize);
        } else {
            // The size first fits the height, e.g. 18.5 / 0.925 gives 20, then the width of the
            // first line: a unit width of 5 in a width of 80 gives 16.
            size = std::clamp(floorStep(c.height() / unitHeight), kMinAutoSize, kMaxAutoSize);
            double unitWidth = font.measure(text.substr(0, text.find_first_of(U"\r\n")), 1);
            if (unitWidth > 0) size = std::min(size, floorStep(c.width() / unitWidth));
            size = std::clamp(size, kMinAutoSize, kMaxAutoSize);
        }
    }
    auto n = appearanceNumber;
    bool all = true;
    // Black is the default fill when /DA gives no colour.
    std::string head = "BT\n/" + font.resourceName + " " + n(size) + " Tf\n" +
                       (da.colorOperator.empty() ? std::string("0 g") : da.colorOperator) + "\n";
    // The descent is made positive here, so ascent plus descent is the line height.
    double ascent = font.ascent * size / 1000, descent = -font.descent * size / 1000;
    double lineHeight = ascent + descent;

    if (comb) {
        // Characters past /MaxLen are dropped. Centring moves by whole cells: with /MaxLen 10 and
        // 3 characters, floor(5 - 1.5) gives 3 cells; right alignment moves by the empty cells.
        double cell = c.width() / field.maxLen;
        size_t count = std::min(text.size(), size_t(field.maxLen));
        double shift = field.quadding == 1   ? std::floor(field.maxLen / 2.0 - count / 2.0) * cell
                       : field.quadding == 2 ? double(field.maxLen - int(count)) * cell
                                             : 0;
        // The line is centred vertically: half the spare height below it, then raised by the
        // descent to reach the baseline.
        double baseline = c.bottom + (c.height() - lineHeight) / 2 + descent;
        out += head;
        double x = c.left + shift, previous = 0;
        for (size_t i = 0; i < count; ++i) {
            std::string code;
            all &= font.encode(text.substr(i, 1), code);
            double w = font.measure(text.substr(i, 1), size);
            // The first Td moves from the origin to the centred glyph in its cell. Each later move
            // is relative: from the previous glyph's left edge to this one's, which is one cell
            // plus half the width difference.
            double dx = i == 0 ? x + (cell - w) / 2 : (previous - w) / 2 + cell;
            // Only the first move sets the baseline; later moves stay on it.
            out += n(dx) + " " + n(i == 0 ? baseline : 0) + " Td " + literal(code) + " Tj\n";
            previous = w;
        }
        out += "ET\n";
        // The cell dividers, in the border colour.
        std::string bc = colorOf(fr.mk ? fr.mk->getArray("BC") : nullptr, true);
        if (!bc.empty() && fr.border > 0) {
            out += bc + " " + n(fr.border) + " w\n";
            for (int k = 1; k < field.maxLen; ++k) {
                // Since the content starts at the border width, each divider sits at c.left + k
                // cells: with border 1, content width 80 and /MaxLen 4 the lines are at 21, 41 and
                // 61, running the full height.
                double lx = fr.border / 2 + k * (c.width() / field.maxLen) + fr.border / 2;
                out += n(lx) + " 0 m " + n(lx) + " " + n(fr.h) + " l S\n";
            }
        }
        return all;
    }

    std::vector<std::u32string> lines;
    if (multiLine) {
        std::u32string paragraph;
        // The loop goes one past the end to flush the last paragraph; CR LF counts as one break,
        // and each paragraph is wrapped on its own.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == U'\r' || text[i] == U'\n') {
                for (auto& l : wrap(paragraph, font, size, c.width()))
                    lines.push_back(l);
                paragraph.clear();
                if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n') ++i;
            } else {
                paragraph += text[i];
            }
        }
    } else {
        // A single-line field shows only the text before the first line break.
        lines.push_back(text.substr(0, text.find_first_of(U"\r\n")));
    }
    // Several lines start one ascent below the content top; one line is centred. For example, size
    // 12 with the default metrics, content bottom 1 and height 18 gives 1 + 3.45 + 2.484, so the
    // baseline is at 6.934.
    double baseline = multiLine ? c.top - ascent : c.bottom + (c.height() - lineHeight) / 2 + descent;
    out += head;
    double prevX = 0, prevY = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string codes;
        all &= font.encode(lines[i], codes);
        double w = font.measure(lines[i], size);
        // Quadding 1 centres, 2 aligns right, and any other value aligns left.
        double x = field.quadding == 1   ? c.left + (c.width() - w) / 2
                   : field.quadding == 2 ? c.right - w
                                         : c.left;
        double y = baseline - double(i) * lineHeight;
        // Td is relative, so each line moves by its difference from the previous line's start.
        out += n(x - prevX) + " " + n(y - prevY) + " Td " + literal(codes) + " Tj\n";
        prevX = x;
        prevY = y;
        // Writing stops after the first line that falls more than a line below the content; that
        // line is still written.
        if (y < c.bottom - lineHeight) break; // the rest is clipped anyway
    }
    out += "ET\n";
    return all;
}

bool choiceContent(const PdfFormField& field, const FieldFont& font, const PdfDefaultAppearance& da,
                   const Frame& fr, std::string& out) {
    // Choice fields use /DA size or 12 and have no automatic size.
    double size = da.fontSize > 0 ? da.fontSize : 12;
    const Box& c = fr.content;
    auto n = appearanceNumber;
    bool all = true;
    std::string color = da.colorOperator.empty() ? std::string("0 g") : da.colorOperator;
    double ascent = font.ascent * size / 1000, descent = -font.descent * size / 1000;
    if (field.type == PdfFormFieldType::ComboBox) {
        // A combo box shows the text of the option whose export value equals its first value, else
        // that value itself.
        std::string shown = field.values().empty() ? std::string() : field.values()[0];
        for (auto& o : field.options)
            if (!field.values().empty() && o.exportValue == field.values()[0]) {
                shown = o.text;
                break;
            }
        std::string codes;
        all &= font.encode(formtext::toUtf32(shown), codes);
        double w = font.measure(formtext::toUtf32(shown), size);
        // The text keeps one unit from the left or right edge; centring uses no gap.
        double x = field.quadding == 1   ? c.left + (c.width() - w) / 2
                   : field.quadding == 2 ? c.right - w - 1
                                         : c.left + 1;
        double y = c.bottom + (c.height() - (ascent + descent)) / 2 + descent;
        out += "BT\n/" + font.resourceName + " " + n(size) + " Tf\n" + color + "\n" + n(x) + " " + n(y) +
               " Td " + literal(codes) + " Tj\nET\n";
        return all;
    }
    auto selected = field.selectedIndexes();
    // Each list row is one unit taller than the font size, e.g. 13 at size 12.
    double row = size + 1;
    double top = c.top;
    // Rows start at /TI, clamped to 0, and stop when the top reaches the content bottom, so the
    // last row may be partly clipped.
    for (size_t i = size_t(std::max(0, field.topIndex)); i < field.options.size() && top > c.bottom; ++i) {
        bool isSelected = std::find(selected.begin(), selected.end(), int(i)) != selected.end();
        // A selected row gets a filled highlight band and black text.
        if (isSelected)
            out += "0.6 0.75686 0.8549 rg\n" + n(c.left) + " " + n(top - row) + " " + n(c.width()) + " " +
                   n(row) + " re f\n";
        std::string codes;
        all &= font.encode(formtext::toUtf32(field.options[i].text), codes);
        // The text is centred vertically within its row.
        double y = top - row + (row - (ascent + descent)) / 2 + descent;
        out += "BT\n/" + font.resourceName + " " + n(size) + " Tf\n" +
               (isSelected ? std::string("0 g") : color) + "\n" + n(c.left + 1) + " " + n(y) + " Td " +
               literal(codes) + " Tj\nET\n";
        top -= row;
    }
    return all;
}

struct ButtonIcon {
    // What goes into /XObject: the reference itself when /MK holds one.
    Ref<PdfBase> resource; // what goes into /XObject (the reference when /MK has one)
    double x0 = 0, y0 = 0; // the form's /BBox origin
    // For an image, its pixel counts; for a form, the size of its /BBox.
    double width = 0, height = 0;
    bool isImage = false;
};

// The icon of /MK /I, or none when it is missing or has no usable size.
ButtonIcon buttonIcon(const Ref<PdfDictionary>& mk) {
    ButtonIcon icon;
    if (!mk) return icon;
    // The raw entry keeps any reference for the resources, while the resolved value is what gets
    // inspected.
    Ref<PdfBase> raw = mk->getRaw("I");
    Ref<PdfBase> value = mk->get("I");
    PdfStream* stream = value ? value->asStream() : nullptr;
    if (!stream) return icon;
    Ref<PdfDictionary> dict = stream->dictionary();
    // An image takes its size from /Width and /Height. A form takes its size from a /BBox
    // normalised by min and abs, e.g. [10 20 0 0] gives origin 0 0, width 10, height 20. Any other
    // stream keeps size 0 and is rejected below.
    if (dict->getName("Subtype") == "Image") {
        icon.isImage = true;
        icon.width = dict->getDouble("Width", 0);
        icon.height = dict->getDouble("Height", 0);
    } else if (Ref<PdfArray> box = dict->getArray("BBox"); box && box->count() >= 4) {
        double x1 = box->getDouble(0, 0), y1 = box->getDouble(1, 0), x2 = box->getDouble(2, 0),
               y2 = box->getDouble(3, 0);
        icon.x0 = std::min(x1, x2);
        icon.y0 = std::min(y1, y2);
        icon.width = std::abs(x2 - x1);
        icon.height = std::abs(y2 - y1);
    }
    // A zero-sized or absurd icon cannot be fitted: the button shows its caption alone.
    if (!std::isfinite(icon.width) || !std::isfinite(icon.height) || !std::isfinite(icon.x0) ||
        !std::isfinite(icon.y0) || icon.width <= 0 || icon.height <= 0)
        return {};
    icon.resource = raw;
    return icon;
}

// The icon fitted into area as /MK /IF says (ISO 32000-1 Table 247): when to scale, how, and
// where the rest of the space goes.
std::string iconContent(const ButtonIcon& icon, const Ref<PdfDictionary>& mk, Box area, const Frame& fr) {
    // With /FB true the icon may use the whole widget rectangle, ignoring the border and the
    // caption's space.
    Ref<PdfDictionary> fit = mk ? mk->getDictionary("IF") : nullptr;
    if (fit && fit->getBoolean("FB")) area = {0, 0, fr.w, fr.h};
    if (area.width() <= 0 || area.height() <= 0) return {};
    const std::string when = fit ? fit->getName("SW", "A") : "A";
    const bool proportional = !fit || fit->getName("S", "P") != "A";
    double sx = area.width() / icon.width, sy = area.height() / icon.height;
    // /SW A always scales, B only when the icon is larger than the area, S only when it is
    // smaller; any other value, such as N, keeps the natural size.
    const bool scale =
        when == "A" || (when == "B" && (sx < 1 || sy < 1)) || (when == "S" && (sx > 1 || sy > 1));
    if (!scale) sx = sy = 1;
    // /S other than A keeps proportions by using the smaller factor.
    if (proportional) sx = sy = std::min(sx, sy);
    double ax = 0.5, ay = 0.5;
    // /A places the leftover space, clamped to [0, 1], centred by default.
    if (Ref<PdfArray> a = fit ? fit->getArray("A") : nullptr; a && a->count() >= 2) {
        ax = std::clamp(a->getDouble(0, 0.5), 0.0, 1.0);
        ay = std::clamp(a->getDouble(1, 0.5), 0.0, 1.0);
    }
    const double w = icon.width * sx, h = icon.height * sy;
    // For example, a 40 by 20 area and a 10 by 10 form icon, always scaled and proportional, gives
    // factor 2, a 20 by 20 icon and x = left + 10.
    const double x = area.left + (area.width() - w) * ax, y = area.bottom + (area.height() - h) * ay;
    auto n = appearanceNumber;
    std::string out = "q\n" + n(area.left) + " " + n(area.bottom) + " " + n(area.width()) + " " +
                      n(area.height()) + " re W n\n";
    // An image fills the unit square, so cm scales it to w by h; a form is scaled by its factors
    // and moved so its /BBox origin lands at x, y.
    if (icon.isImage)
        out += n(w) + " 0 0 " + n(h) + " " + n(x) + " " + n(y) + " cm\n";
    else
        out += n(sx) + " 0 0 " + n(sy) + " " + n(x - icon.x0 * sx) + " " + n(y - icon.y0 * sy) + " cm\n";
    return out + "/" + kIconName + " Do\nQ\n";
}

// Caption and icon, laid out by /MK /TP: caption only, icon only, the caption below, above, to
// the right or left of the icon, or over it.
bool pushButtonContent(const FieldFont& font, const PdfDefaultAppearance& da, const Frame& fr,
                       const ButtonIcon& icon, std::string& out) {
    // /TP outside 0 to 6 is treated as 0, caption only. An icon is shown only when one exists and
    // /TP is not 0, and /TP 1 hides the caption.
    std::string caption = fr.mk ? fr.mk->getTextString("CA") : std::string();
    int position = fr.mk ? fr.mk->getInteger("TP", 0) : 0;
    if (position < 0 || position > 6) position = 0;
    const bool showIcon = icon.resource && position != 0;
    if (position == 1 && showIcon) caption.clear();
    double size = da.fontSize > 0 ? da.fontSize : 12;
    const std::u32string text = formtext::toUtf32(caption);
    double w = caption.empty() ? 0 : font.measure(text, size);
    double ascent = font.ascent * size / 1000, descent = -font.descent * size / 1000;
    const Box& c = fr.content;
    Box iconArea = c;
    // Without an icon the caption is centred both ways.
    double tx = c.left + (c.width() - w) / 2;
    double ty = c.bottom + (c.height() - (ascent + descent)) / 2 + descent;
    const double line = ascent + descent;
    if (showIcon && !caption.empty()) {
        switch (position) {
        case 2: // caption below the icon
            ty = c.bottom + descent;
            // The caption sits on the bottom line and the icon area starts one line higher, but
            // never above the content top.
            iconArea.bottom = std::min(c.top, c.bottom + line);
            break;
        case 3: // above
            ty = c.top - ascent;
            iconArea.top = std::max(c.bottom, c.top - line);
            break;
        case 4: // to the right
            tx = c.right - w;
            // The caption is right-aligned and the icon area ends at its left edge.
            iconArea.right = std::max(c.left, c.right - w);
            break;
        case 5: // to the left
            tx = c.left;
            iconArea.left = std::min(c.right, c.left + w);
            break;
        default: // over the icon
            break;
        }
    }
    if (showIcon) out += iconContent(icon, fr.mk, iconArea, fr);
    // No caption means no text to encode, so the result is true.
    if (caption.empty()) return true;
    std::string codes;
    bool all = font.encode(text, codes);
    auto n = appearanceNumber;
    out += "BT\n/" + font.resourceName + " " + n(size) + " Tf\n" +
           (da.colorOperator.empty() ? std::string("0 g") : da.colorOperator) + "\n" + n(tx) + " " + n(ty) +
           " Td " + literal(codes) + " Tj\nET\n";
    return all;
}

// The mark of a checked check box or radio button, by its /MK /CA style.
std::string markContent(const PdfFormField& field, const PdfDefaultAppearance& da, const Frame& fr) {
    std::string ca = fr.mk ? fr.mk->getTextString("CA") : std::string();
    enum {
        Circle,
        Check,
        Star,
        Cross,
        Diamond,
        Square
    } style = ca == "4"   ? Check
              : ca == "l" ? Circle
              : ca == "H" ? Star
              : ca == "8" ? Cross
              : ca == "u" ? Diamond
                          : Square;
    if (field.type == PdfFormFieldType::RadioGroup && ca.empty()) style = Circle;
    const Box& c = fr.content;
    double cx = (c.left + c.right) / 2, cy = (c.bottom + c.top) / 2;
    // The mark uses half the shorter content side, capped at half the /DA size except for circles
    // and crosses; the filled shapes use three quarters of that.
    double q = std::min(c.width(), c.height()) / 2;
    if (da.fontSize > 0 && style != Circle && style != Cross) q = std::min(q, da.fontSize / 2);
    double iq = 0.75 * q;
    auto n = appearanceNumber;
    std::string color = da.colorOperator.empty() ? std::string("0 g") : da.colorOperator;
    std::string strokeColor = color;
    // The last letter is uppercased to turn the fill operator into a stroke one, so "0 g" gives "0
    // G" and "0 0 1 rg" gives "rG", which is then corrected to "0 0 1 RG".
    if (!strokeColor.empty()) strokeColor.back() = char(std::toupper((unsigned char)strokeColor.back()));
    if (strokeColor.size() >= 2 && strokeColor.substr(strokeColor.size() - 2) == "rG")
        strokeColor.replace(strokeColor.size() - 2, 2, "RG");
    std::string out = color + "\n" + strokeColor + "\n";
    switch (style) {
    case Circle: {
        // Four Bézier arcs (kappa 0.5523) around the inner square.
        double r = iq, k = 0.5523 * r;
        // The four curves start at the rightmost point and go counter-clockwise through the top,
        // left and bottom.
        out += n(cx + r) + " " + n(cy) + " m " + n(cx + r) + " " + n(cy + k) + " " + n(cx + k) + " " +
               n(cy + r) + " " + n(cx) + " " + n(cy + r) + " c " + n(cx - k) + " " + n(cy + r) + " " +
               n(cx - r) + " " + n(cy + k) + " " + n(cx - r) + " " + n(cy) + " c " + n(cx - r) + " " +
               n(cy - k) + " " + n(cx - k) + " " + n(cy - r) + " " + n(cx) + " " + n(cy - r) + " c " +
               n(cx + k) + " " + n(cy - r) + " " + n(cx + r) + " " + n(cy - k) + " " + n(cx + r) + " " +
               n(cy) + " c f\n";
        break;
    }
    case Check: {
        // The line width is a quarter of q; the stroke runs from the left at mid-height down below
        // the centre, then up to the right.
        double m = 2 * q;
        out += n(m / 8) + " w " + n(cx - q + m / 8) + " " + n(cy) + " m " + n(cx - m / 8) + " " +
               n(cy - m / 4) + " l " + n(cx + q - m / 8) + " " + n(cy + m / 4) + " l S\n";
        break;
    }
    case Star: {
        double t = iq, top = cy + iq, bottom = cy - iq, left = cx - iq, right = cx + iq;
        // The top point and two bottom points are joined with the left and right points at y1,
        // using the 54 and 72 degree angles of a regular star; f fills the centre too. For iq 10
        // around 0, y1 is about 2.73 and the bottom points are about 4.14 in from the sides.
        double y1 = top - t / std::tan(54 * M_PI / 180);
        double d = (y1 - bottom) / std::tan(72 * M_PI / 180);
        out += n(left + d) + " " + n(bottom) + " m " + n(cx) + " " + n(top) + " l " + n(right - d) + " " +
               n(bottom) + " l " + n(left) + " " + n(y1) + " l " + n(right) + " " + n(y1) + " l f\n";
        break;
    }
    case Cross:
        // The lines run corner to corner of the q square, at least one unit wide.
        out += n(std::max(1.0, q / 8)) + " w " + n(cx - q) + " " + n(cy - q) + " m " + n(cx + q) + " " +
               n(cy + q) + " l " + n(cx - q) + " " + n(cy + q) + " m " + n(cx + q) + " " + n(cy - q) +
               " l S\n";
        break;
    case Diamond:
        out += n(cx) + " " + n(cy + iq) + " m " + n(cx + iq) + " " + n(cy) + " l " + n(cx) + " " +
               n(cy - iq) + " l " + n(cx - iq) + " " + n(cy) + " l f\n";
        break;
    case Square:
        out += n(cx - iq) + " " + n(cy - iq) + " " + n(2 * iq) + " " + n(2 * iq) + " re f\n";
        break;
    }
    return out;
}

// Check boxes and radio buttons keep the appearances they came with (/AS switches them); a widget
// without any gets an "on" and an "Off" appearance.
void buildButtonStates(PdfForm& form, PdfFormField& field, PdfFormWidget& widget,
                       const PdfDefaultAppearance& da) {
    auto& ap = widget.annotation.appearance;
    // A widget that already has a /N dictionary keeps it; only /AS selects among its states.
    if (ap && ap->getDictionary("N")) return;
    auto& repo = form.document().repository();
    Frame fr = makeFrame(widget);
    // The on state is "Yes" for a check box, else "Choice" with the widget's 1-based position in
    // field.widgets, e.g. "Choice3" for the third.
    std::string on = field.type == PdfFormFieldType::CheckBox
                         ? "Yes"
                         : "Choice" + std::to_string(&widget - &field.widgets[0] + 1);
    auto states = makeRef<PdfDictionary>(&repo);
    // The on state draws the mark over the frame; Off draws the frame alone. Neither has a font.
    states->setReference(on, repo.addObject(makeForm(form, fr, markContent(field, da, fr), nullptr)));
    states->setReference("Off", repo.addObject(makeForm(form, fr, std::string(), nullptr)));
    auto newAp = makeRef<PdfDictionary>(&repo);
    newAp->set("N", states);
    widget.annotation.dictionary->set("AP", newAp);
    widget.annotation.appearance = newAp;
    // /AS is the on state only when the field's first value equals its name; anything else, or no
    // value, gives Off.
    std::string state = field.values().empty() ? "Off" : field.values()[0];
    std::string as = state == on ? on : "Off";
    widget.annotation.dictionary->setName("AS", as);
    widget.annotation.appearanceState = as;
}

} // namespace

bool buildFieldAppearance(PdfForm& form, PdfFormField& field) {
    // The dirty flag is cleared first, so a field whose font cannot be made is not retried until
    // marked again.
    field.appearanceDirty = false;
    PdfDefaultAppearance da = PdfDefaultAppearance::parse(field.defaultAppearance);
    if (field.type == PdfFormFieldType::CheckBox || field.type == PdfFormFieldType::RadioGroup) {
        for (auto& w : field.widgets)
            buildButtonStates(form, field, w, da);
        return true;
    }
    // Field kinds other than these get no appearance and still count as complete.
    if (field.type != PdfFormFieldType::Text && field.type != PdfFormFieldType::ComboBox &&
        field.type != PdfFormFieldType::ListBox && field.type != PdfFormFieldType::PushButton)
        return true;
    FieldFont font = fieldFont(form, da);
    // Without any usable font no appearance is written and the field counts as incomplete.
    if (!font.font) return false;
    // The font is settled once for all widgets, from every character any of them may show.
    useInstalledFontFor(form, font, shownText(field));
    bool all = true;
    for (auto& w : field.widgets) {
        Frame fr = makeFrame(w);
        std::string content;
        // Each widget gets its own frame and content, and every writer's coverage result is
        // combined into the return value.
        if (field.type == PdfFormFieldType::Text) all &= textContent(field, font, da, fr, content);
        ButtonIcon icon;
        if (field.type == PdfFormFieldType::PushButton) {
            icon = buttonIcon(fr.mk);
            all &= pushButtonContent(font, da, fr, icon, content);
        } else {
            all &= choiceContent(field, font, da, fr, content);
        }
        // The push-button icon, if any, joins the form's XObjects; for other kinds icon.resource
        // is null.
        setNormalAppearance(form, w, makeForm(form, fr, content, &font, icon.resource));
    }
    // Runs once after all widgets, so the subset gains every new glyph of the field in one update;
    // forget is then given the subset's font object number.
    if (font.editable && font.editable->hasNewCharacters()) {
        // The embedded subset gains the new glyphs now, so the page draws them before any save.
        font.editable->updateFont();
        PdfFont::forget(&form.document(), font.editable->fontObjectNumber());
    }
    return all;
}

void installFieldAppearances(PdfForm& form) {
    // The flag is shared by every call of the builder, so once a field is incomplete,
    // NeedAppearances stays set for the rest of the form's edits.
    auto incomplete = std::make_shared<bool>(false);
    // A form that already asks readers to draw its fields keeps asking: only the changed fields
    // get new appearances here, the others keep whatever (often empty) ones the producer wrote.
    const bool askedBefore = form.needAppearances();
    // The builder captures the form by reference and runs once per field the form asks for;
    // NeedAppearances is rewritten after each field.
    form.setAppearanceBuilder([&form, incomplete, askedBefore](PdfFormField& field) {
        // A value the font could not show completely: viewers are asked to draw it themselves.
        if (!buildFieldAppearance(form, field)) *incomplete = true;
        form.setNeedAppearances(*incomplete || askedBefore);
    });
}

} // namespace pdf
