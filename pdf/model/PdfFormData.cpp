/*
 * Moves form field values between a form and four text formats: FDF, XFDF, flat XML and
 * tab-separated text. Exporting walks the form breadth-first into a flat list of PdfFormDataItem,
 * each with a full name, values, partial name and parent index, and one writer per format turns
 * that list into text. Importing picks the format from the first bytes, parses the whole input
 * into the same kind of list, and only then sets the values of the fields whose full names match.
 * Every read failure surfaces as a PdfException with kFormDataReadError, raised through fail().
 */
#include "pdf/model/PdfFormData.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/base/PdfXmlEscape.h"
#include "pdf/model/PdfFormText.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "pdf/model/platform/PdfXmlReader.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace pdf {

namespace {

// Used both by the XFDF writer and in the reader, which sees namespaced names as
// "namespace|local".
constexpr const char* kXfdfNamespace = "http://ns.adobe.com/xfdf/";
// The flat XML writer puts xfdf:original in this namespace; the reader looks for exactly
// "<namespace>|original".
constexpr const char* kTransitionNamespace = "http://ns.adobe.com/xfdf-transition/";
// Data larger than this is refused before it is parsed: form values are text a person typed, and
// a 100 MB value would only cost minutes and gigabytes on its way into a field and its appearance.
constexpr size_t kMaxDataSize = size_t(32) << 20;
// Nesting depth at which readFdfField fails; a top-level field has depth 0.
constexpr int kMaxFdfDepth = 64;
// Upper bound on parsed objects and produced items, checked in the FDF and XML readers.
constexpr size_t kMaxItems = 1000000;

[[noreturn]] void fail() {
    throw PdfException(kFormDataReadError);
}

// Folds only ASCII letters, which is all the format names and extensions compared below need.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// ---- FDF ---------------------------------------------------------------------------------------

std::string pdfLiteral(std::string_view utf8) {
    // Escapes the encoded bytes as a PDF literal string. For example, "a(b" becomes "(a\(b)", and
    // a byte 10 becomes "\012" (three octal digits).
    std::string bytes = PdfUtils::encodeTextString(utf8);
    std::string out = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

// A field with kids writes /Kids and no /V. A leaf writes /V only when its values, joined into
// lines and trimmed, are not empty.
void writeFdfField(const std::vector<PdfFormDataItem>& items, const std::vector<std::vector<int>>& kids,
                   int index, std::string& out) {
    const auto& item = items[size_t(index)];
    out += "<< /T " + pdfLiteral(item.partialName);
    if (!kids[size_t(index)].empty()) {
        out += " /Kids [";
        for (int k : kids[size_t(index)]) {
            out += "\n";
            writeFdfField(items, kids, k, out);
        }
        out += "]";
    } else {
        std::string value = formtext::trim(formtext::joinLines(item.values));
        if (!value.empty()) out += " /V " + pdfLiteral(value);
    }
    out += " >>";
}

// Child lists are rebuilt from the parent indexes. Items whose parent index is out of range are
// neither roots nor anyone's kid, so they are not written.
std::string writeFdf(const std::vector<PdfFormDataItem>& items) {
    std::vector<std::vector<int>> kids(items.size());
    std::string fields;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].parent >= 0 && size_t(items[i].parent) < items.size())
            kids[size_t(items[i].parent)].push_back(int(i));
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].parent < 0) {
            fields += "\n";
            writeFdfField(items, kids, int(i), fields);
        }
    std::string out = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
    // The whole field tree is inlined into object 1, so the file needs no cross-reference table;
    // the trailer points /Root at that object.
    out += "1 0 obj\n<< /Type /Catalog /FDF << /Fields [" + fields + "] >> >>\nendobj\n";
    out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return out;
}

// The objects of an FDF file, kept for its references.
class FdfObjects : public IPdfResolver {
public:
    // Looks up by object number alone; an unknown number resolves to null.
    Ref<PdfBase> resolveReference(int32_t number, int32_t) override {
        auto it = m_objects.find(number);
        return it == m_objects.end() ? nullptr : it->second;
    }
    std::unordered_map<int32_t, Ref<PdfBase>> m_objects;
};

// Fails on a null field, on depth above kMaxFdfDepth, on a dictionary reached a second time (which
// stops cycles), and once the output exceeds kMaxItems. A field with a /V becomes one item and its
// /Kids are not read; otherwise its kids are read with its full name as the prefix, so "a" with
// kid "b" gives "a.b".
void readFdfField(const Ref<PdfDictionary>& field, const std::string& prefix, int depth,
                  std::unordered_set<const PdfBase*>& seen, std::vector<PdfFormDataItem>& out) {
    if (!field || depth > kMaxFdfDepth || !seen.insert(field.get()).second || out.size() > kMaxItems) fail();
    std::string name = field->getTextString("T");
    std::string full = prefix.empty() ? name : prefix + "." + name;
    Ref<PdfBase> v = field->get("V");
    // In an array /V, non-string entries are dropped silently.
    if (v && v->asArray()) {
        PdfFormDataItem item{full, {}, name, -1};
        for (size_t i = 0; i < v->asArray()->count(); ++i)
            if (auto s = v->asArray()->get(i); s && s->asString())
                item.values.push_back(s->asString()->text());
        out.push_back(std::move(item));
    } else if (v && v->asString()) {
        out.push_back({full, formtext::splitLines(v->asString()->text()), name, -1});
    } else if (v && v->asName()) {
        out.push_back({full, {v->asName()->name()}, name, -1});
    } else if (auto kids = field->getArray("Kids")) {
        for (size_t i = 0; i < kids->count(); ++i)
            readFdfField(kids->getDictionary(i), full, depth + 1, seen, out);
    }
}

// The header line is skipped, and objects are parsed up to the last "trailer". Each round reads "n
// g obj <object> endobj" and stores the object under n so that references can resolve.
std::vector<PdfFormDataItem> readFdf(std::string_view data) {
    size_t firstLine = data.find_first_of("\r\n");
    if (firstLine == std::string_view::npos) fail();
    size_t trailer = data.rfind("trailer");
    if (trailer == std::string_view::npos || trailer < firstLine) fail();
    FdfObjects objects;
    PdfParser parser(data.substr(0, trailer), firstLine);
    parser.setResolver(&objects, true);
    try {
        while (parser.skipSpaces() && objects.m_objects.size() < kMaxItems) {
            size_t before = parser.position();
            Ref<PdfBase> number = parser.readObject();
            Ref<PdfBase> generation = parser.readObject();
            Ref<PdfBase> keyword = parser.readObject();
            if (!number || !number->asInteger() || !generation || !generation->asInteger() || !keyword ||
                keyword->objectType() != PdfBaseType::CommandName)
                fail();
            Ref<PdfBase> object = parser.readObject();
            if (!object) fail();
            object->setNumber(number->asInteger()->value(), generation->asInteger()->value());
            objects.m_objects[number->asInteger()->value()] = object;
            Ref<PdfBase> end = parser.readObject(); // endobj
            // A round that leaves the parser where it started would repeat forever, so it counts
            // as malformed input.
            if (parser.position() <= before) fail();
            (void)end;
        }
        // 7 is the length of "trailer"; the trailer dictionary is read from the text between that
        // keyword and "%%EOF", or to the end when there is no "%%EOF".
        size_t eof = data.find("%%EOF", trailer);
        std::string_view trailerText = data.substr(
            trailer + 7, eof == std::string_view::npos ? std::string_view::npos : eof - trailer - 7);
        PdfParser trailerParser(trailerText);
        trailerParser.setResolver(&objects, true);
        Ref<PdfDictionary> dict = trailerParser.readDictionary();
        Ref<PdfDictionary> root = dict ? dict->getDictionary("Root") : nullptr;
        Ref<PdfDictionary> fdf = root ? root->getDictionary("FDF") : nullptr;
        Ref<PdfArray> fields = fdf ? fdf->getArray("Fields") : nullptr;
        if (!fields) fail();
        std::vector<PdfFormDataItem> out;
        std::unordered_set<const PdfBase*> seen;
        for (size_t i = 0; i < fields->count(); ++i)
            readFdfField(fields->getDictionary(i), {}, 0, seen, out);
        return out;
    } catch (const PdfException&) {
        throw;
    } catch (...) {
        fail();
    }
}

// ---- XML ---------------------------------------------------------------------------------------

// An element name from a field name: without spaces; other characters an XML name cannot hold
// become "_" (and a name may not start with a digit, period or hyphen).
std::string elementName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') continue;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || (unsigned char)c >= 0x80;
        out += ok ? c : '_';
    }
    if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '-' || out[0] == '.') out.insert(0, "_");
    return out;
}

// Each value is trimmed and escaped as element text, one <value> element per entry.
void writeValues(const PdfFormDataItem& item, const std::string& indent, std::string& out) {
    for (auto& v : item.values)
        out += indent + "<value>" + xmlEscape(formtext::trim(v), false) + "</value>\n";
}

std::string writeXfdf(const std::vector<PdfFormDataItem>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += std::string("<xfdf xmlns=\"") + kXfdfNamespace + "\">\n  <fields>\n";
    for (auto& item : items) {
        out += "    <field name=\"" + xmlEscape(item.name, true) + "\"";
        // An item without values is written as an empty element.
        if (item.values.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        writeValues(item, "      ", out);
        out += "    </field>\n";
    }
    return out + "  </fields>\n</xfdf>\n";
}

std::string writeXml(const std::vector<PdfFormDataItem>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += std::string("<fields xmlns:xfdf=\"") + kTransitionNamespace + "\">\n";
    for (auto& item : items) {
        std::string element = elementName(item.name);
        out += "  <" + element;
        // The original name is recorded only when elementName changed it, and FieldsReader prefers
        // it over the element name on the way back.
        if (element != item.name) out += " xfdf:original=\"" + xmlEscape(item.name, true) + "\"";
        if (item.values.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        writeValues(item, "    ", out);
        out += "  </" + element + ">\n";
    }
    return out + "</fields>\n";
}

// Reads XFDF and flat XML alike: the children of "fields" are the fields.
class FieldsReader : public PdfXmlHandler {
public:
    std::vector<PdfFormDataItem> items;
    bool rootOk = false;

    void startElement(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& attributes) override {
        ++m_depth;
        std::string l = local(name);
        if (!m_rootSeen) {
            m_rootSeen = true;
            rootOk = l == "fields" || l == "xfdf";
            if (l == "fields") m_fieldsDepth = m_depth;
        } else if (m_fieldsDepth < 0 && l == "fields" && m_depth == 2) {
            m_fieldsDepth = m_depth;
        } else if (m_fieldsDepth > 0 && m_depth == m_fieldsDepth + 1) {
            std::string byName, byOriginal;
            for (auto& [key, value] : attributes) {
                if (key == "name")
                    byName = value;
                else if (key == std::string(kTransitionNamespace) + "|original")
                    byOriginal = value;
            }
            PdfFormDataItem item;
            item.name = !byName.empty() ? byName : !byOriginal.empty() ? byOriginal : l;
            item.partialName = item.name;
            // Still appends this item after asking the parser to stop.
            if (items.size() >= kMaxItems) stop = true;
            items.push_back(std::move(item));
            m_fieldDepth = m_depth;
            m_childCount = 0;
            m_ownText.clear();
        }
        m_text.clear();
    }
    void endElement() override {
        // m_text is cleared at every tag, so it holds just the text of this value element.
        if (m_fieldDepth > 0 && m_depth == m_fieldDepth + 1) {
            items.back().values.push_back(m_text);
            ++m_childCount;
        } else if (m_fieldDepth > 0 && m_depth == m_fieldDepth) {
            // Text directly inside the field is used only when no value elements came, so a mix
            // never yields both.
            if (m_childCount == 0) items.back().values = formtext::splitLines(formtext::trim(m_ownText));
            m_fieldDepth = -1;
        }
        m_text.clear();
        --m_depth;
    }
    void text(std::string_view s) override {
        m_text.append(s);
        if (m_fieldDepth > 0 && m_depth == m_fieldDepth) m_ownText.append(s);
    }

private:
    static std::string local(const std::string& name) {
        auto bar = name.rfind('|');
        return bar == std::string::npos ? name : name.substr(bar + 1);
    }
    int m_depth = 0;
    int m_fieldsDepth = -1;
    int m_fieldDepth = -1;
    int m_childCount = 0;
    bool m_rootSeen = false;
    std::string m_text, m_ownText;
};

std::vector<PdfFormDataItem> readXmlData(std::string_view data) {
    FieldsReader reader;
    if (!readXml(data, reader)) fail();
    // A well-formed document with another root gives an empty list instead of an error.
    if (!reader.rootOk) return {};
    return std::move(reader.items);
}

// ---- tab-separated text ------------------------------------------------------------------------

std::string writeTxt(const std::vector<PdfFormDataItem>& items) {
    std::string names, values;
    for (auto& item : items) {
        names += item.name + "\t";
        if (item.values.size() == 1) {
            values += formtext::trim(item.values[0]) + "\t";
        } else {
            std::vector<std::string> trimmed;
            for (auto& v : item.values)
                trimmed.push_back(formtext::trim(v));
            values += "\"" + formtext::joinLines(trimmed) + "\"\t";
        }
    }
    return PdfUtils::utf8ToAnsi(names + "\r\n" + values + "\r\n");
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::u32string text;
    // Reads two bytes at a time; a high surrogate followed by a low one becomes a single code
    // point. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t u = bigEndian ? char32_t((unsigned char)bytes[i] << 8 | (unsigned char)bytes[i + 1])
                               : char32_t((unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            char32_t lo = bigEndian
                              ? char32_t((unsigned char)bytes[i + 2] << 8 | (unsigned char)bytes[i + 3])
                              : char32_t((unsigned char)bytes[i + 3] << 8 | (unsigned char)bytes[i + 2]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        text += u;
    }
    return formtext::toUtf8(text);
}

// Splitting "a\tb\t" gives "a", "b" and a final "", and an empty input gives one empty piece;
// readTxt relies on that trailing piece.
std::vector<std::string> splitTabs(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '\t') {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Text after the three-byte prefix is taken as UTF-8 unchanged, and the two two-byte prefixes
// select little- and big-endian UTF-16. Anything else is converted from the ANSI code page. Input
// with no line end at all fails.
std::vector<PdfFormDataItem> readTxt(std::string_view data) {
    std::string text;
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        text = data.substr(3);
    else if (data.substr(0, 2) == "\xFF\xFE")
        text = utf16ToUtf8(data.substr(2), false);
    else if (data.substr(0, 2) == "\xFE\xFF")
        text = utf16ToUtf8(data.substr(2), true);
    else
        text = PdfUtils::ansiToUtf8(data);
    size_t eol = text.find_first_of("\r\n");
    if (eol == std::string::npos) fail();
    std::vector<std::string> names = splitTabs(std::string_view(text).substr(0, eol));
    // Steps over either CRLF or a single CR or LF after the names line.
    size_t restStart = eol + (text.compare(eol, 2, "\r\n") == 0 ? 2 : 1);
    std::string rest = text.substr(std::min(restStart, text.size()));
    // Trailing line ends are dropped, but a line end inside a quoted cell stays part of that cell.
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
        rest.pop_back();
    std::vector<std::string> cells = splitTabs(rest);
    // Every name ends with a tab: the last piece after it is no name.
    if (!names.empty() && names.back().empty()) names.pop_back();
    std::vector<PdfFormDataItem> out;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string cell = i < cells.size() ? cells[i] : std::string();
        PdfFormDataItem item{names[i], {}, names[i], -1};
        // A quoted cell loses its first and last characters, and each doubled quote inside becomes
        // one: "a""b" gives a"b. The result is split into lines as several values.
        if (!cell.empty() && cell[0] == '"') {
            std::string inner = cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : std::string();
            std::string unquoted;
            for (size_t k = 0; k < inner.size(); ++k) {
                unquoted += inner[k];
                if (inner[k] == '"' && k + 1 < inner.size() && inner[k + 1] == '"') ++k;
            }
            item.values = formtext::splitLines(unquoted);
        } else if (!cell.empty()) {
            item.values = {cell};
        }
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

// Only a dot after the last '/' counts, so "dir.v/file" has no extension and gives TXT. The match
// ignores case, and an unknown extension also gives TXT.
PdfFormDataFormat formDataFormatForPath(std::string_view path) {
    auto slash = path.find_last_of('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return PdfFormDataFormat::TXT;
    std::string ext = lower(path.substr(dot + 1));
    if (ext == "xml") return PdfFormDataFormat::XML;
    if (ext == "xfd") return PdfFormDataFormat::XFDF;
    if (ext == "fdf") return PdfFormDataFormat::FDF;
    return PdfFormDataFormat::TXT;
}

// Only the first five bytes after an optional three-byte prefix are checked, ignoring case. XFDF
// is never returned because it starts like any XML file, and the XML reader handles both.
PdfFormDataFormat detectFormDataFormat(std::string_view bytes) {
    std::string_view head = bytes.substr(0, 50);
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    std::string start = lower(head.substr(0, 5));
    if (start == "%fdf-") return PdfFormDataFormat::FDF;
    if (start == "<?xml") return PdfFormDataFormat::XML;
    return PdfFormDataFormat::TXT;
}

// Breadth-first, a parent is appended before its kids are queued, so each kid's parent index is
// already valid. Top-level fields marked NoExport, unnamed fields, push buttons and signatures are
// left out, and so are their subtrees.
std::vector<PdfFormDataItem> exportFormData(const PdfForm& form) {
    std::vector<PdfFormDataItem> items;
    struct Pending {
        const PdfFormField* field;
        std::string name;
        int parent;
    };
    std::deque<Pending> queue;
    for (auto* f : form.topLevel()) {
        if (f->hasFlag(PdfFieldFlag::NoExport) || f->partialName.empty() ||
            f->type == PdfFormFieldType::PushButton || f->type == PdfFormFieldType::Signature)
            continue;
        queue.push_back({f, f->fullName, -1});
    }
    while (!queue.empty()) {
        Pending p = std::move(queue.front());
        queue.pop_front();
        // Names are the unique full names, so two fields of one name both come back.
        std::string partial = p.parent < 0 ? p.name : p.name.substr(items[size_t(p.parent)].name.size() + 1);
        PdfFormDataItem item{p.name, {}, partial, p.parent};
        // A password never leaves the program.
        if (p.field->isTerminal() && !p.field->isPassword()) item.values = p.field->values();
        int index = int(items.size());
        items.push_back(std::move(item));
        for (auto* kid : p.field->kids) {
            if (kid->partialName.empty() || kid->type == PdfFormFieldType::PushButton ||
                kid->type == PdfFormFieldType::Signature)
                continue;
            queue.push_back({kid, kid->fullName, index});
        }
    }
    return items;
}

std::string writeFormData(const std::vector<PdfFormDataItem>& items, PdfFormDataFormat format) {
    switch (format) {
    case PdfFormDataFormat::FDF:
        return writeFdf(items);
    case PdfFormDataFormat::XFDF:
        return writeXfdf(items);
    case PdfFormDataFormat::XML:
        return writeXml(items);
    default:
        // Any format value other than the three listed is written as tab-separated text.
        return writeTxt(items);
    }
}

std::vector<PdfFormDataItem> readFormData(std::string_view bytes) {
    // The size is checked before detection, so oversized input fails without being parsed.
    if (bytes.size() > kMaxDataSize) fail();
    std::string_view data = bytes;
    switch (detectFormDataFormat(bytes)) {
    case PdfFormDataFormat::FDF:
        return readFdf(data);
    case PdfFormDataFormat::TXT:
        return readTxt(data);
    default:
        // The XML reader is given the data without the leading three-byte prefix.
        if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
        return readXmlData(data);
    }
}

std::string saveFormData(const PdfForm& form, PdfFormDataFormat format) {
    return writeFormData(exportFormData(form), format);
}

// Because every item is read before the first value is set, input that fails partway leaves the
// form unchanged.
void loadFormData(PdfForm& form, std::string_view bytes) {
    std::vector<PdfFormDataItem> items = readFormData(bytes);
    // Read completely: now the values go in. Fields take values as imports do, read-only or not.
    for (auto& item : items) {
        PdfFormField* field = form.field(item.name);
        // Names that match no field, non-terminal fields and push buttons are skipped without
        // error.
        if (!field || !field->isTerminal() || field->type == PdfFormFieldType::PushButton) continue;
        form.setValues(*field, item.values, true);
    }
}

} // namespace pdf
