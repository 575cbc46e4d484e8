/*
 * Turns content-stream bytes into a PdfCommandList. parse creates the list and calls parseInto,
 * which reads objects with the inherited PdfParser and stacks every non-operator object in
 * m_operands until an operator arrives. Each operator consumes the stack. BX, BMC and BDC recurse
 * into a nested group list until their closing operator, BI hands off to readInlineImage, and
 * addCommand maps operands for the other known operators. Named resources are looked up through
 * resolve. m_operands is shared by all recursion levels and is cleared on every operator path, so
 * operands never carry over from one command to the next.
 */
#include "pdf/graphics/content/PdfContentParser.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <new>

namespace pdf {

namespace {

// Nulls and non-numbers read as 0, so a malformed operand yields zero instead of an error.
double numberOf(const Ref<PdfBase>& o) {
    if (o && o->isNumber()) return o->asNumber()->doubleValue();
    return 0;
}

// Names give their name and strings their raw bytes. Anything else, including null, gives an empty
// string, and resolve then skips the lookup.
std::string textOf(const Ref<PdfBase>& o) {
    if (!o) return {};
    if (auto* n = o->asName()) return n->name();
    if (auto* s = o->asString()) return s->bytes();
    return {};
}

// Abbreviations of inline-image keys and values (ISO 32000-1 §8.9.7, tables 93 and 94).
std::string fullKey(const std::string& k) {
    static const std::pair<const char*, const char*> keys[] = {{"BPC", "BitsPerComponent"},
                                                               {"CS", "ColorSpace"},
                                                               {"D", "Decode"},
                                                               {"DP", "DecodeParms"},
                                                               {"F", "Filter"},
                                                               {"H", "Height"},
                                                               {"IM", "ImageMask"},
                                                               {"I", "Interpolate"},
                                                               {"W", "Width"},
                                                               {"L", "Length"}};
    for (auto& [a, b] : keys)
        if (k == a) return b;
    // Keys not in the table, including keys already written in full, pass through unchanged.
    return k;
}

// Value abbreviations live in their own table because "I" means Indexed as a value but Interpolate
// as a key.
std::string fullValue(const std::string& v) {
    static const std::pair<const char*, const char*> values[] = {
        {"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},   {"Fl", "FlateDecode"},
        {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
    for (auto& [a, b] : values)
        if (v == a) return b;
    return v;
}

// Recurses into arrays, so a filter array [/AHx /Fl] becomes a new array [/ASCIIHexDecode
// /FlateDecode]. Numbers, dictionaries and other objects come back as they are.
Ref<PdfBase> expandNames(const Ref<PdfBase>& value) {
    if (!value) return value;
    if (auto* n = value->asName()) return makeRef<PdfName>(fullValue(n->name()));
    if (auto* a = value->asArray()) {
        auto out = makeRef<PdfArray>();
        for (size_t i = 0; i < a->count(); ++i)
            out->add(expandNames(a->raw(i)));
        return out;
    }
    return value;
}

// A position at or past the end counts as white space, so a token that ends the data still counts
// as delimited.
bool isSpace(std::string_view d, size_t p) {
    return p >= d.size() || PdfUtils::isWhiteSpace(d[p]);
}

} // namespace

PdfContentParser::PdfContentParser(std::string_view data, const PdfResources* resources)
    : PdfParser(data), m_resources(resources) {}

std::shared_ptr<PdfCommandList> PdfContentParser::parse(std::string_view data,
                                                        const PdfResources* resources) {
    // For 1200 bytes the reserve below asks for 1200/12+4 = 104 slots. The cap of 1<<20 entries
    // bounds the up-front allocation for huge streams.
    auto list = std::make_shared<PdfCommandList>();
    // About one command per dozen bytes of typical content; saves regrowing a large list.
    list->commands.reserve(std::min<size_t>(data.size() / 12 + 4, 1 << 20));
    PdfContentParser parser(data, resources);
    try {
        parser.parseInto(*list, {}, 0);
    } catch (const std::bad_alloc&) {
        // Out-of-memory propagates to the caller rather than passing as an ordinary early end of
        // data.
        throw;
    } catch (const std::exception&) {
        // Malformed data ends the parse; the commands read so far stay valid.
    }
    return list;
}

// Fills the resource and, only when one is found, its object number. If the library throws its
// exception types, resource is left null and the command keeps just its name. Without resources, a
// name or a category, nothing happens.
void PdfContentParser::resolve(PdfCommand& command, std::string_view category) {
    if (!m_resources || command.name.empty() || category.empty()) return;
    try {
        command.resource = m_resources->lookup(category, command.name);
        if (command.resource) command.resourceNumber = m_resources->lookupNumber(category, command.name);
    } catch (const PdfAbortException&) {
        command.resource = nullptr;
    } catch (const PdfException&) {
        command.resource = nullptr;
    }
}

// Loops while skipSpaces reports more input, or until endToken closes the current group. depth
// counts enclosing groups. At top level endToken is empty and never matches.
void PdfContentParser::parseInto(PdfCommandList& list, std::string_view endToken, int depth) {
    while (skipSpaces(true)) {
        size_t before = m_pos;
        Ref<PdfBase> object = readObject();
        if (!object) {
            if (m_pos == before) ++m_pos; // never stall on a byte that reads as nothing
            continue;
        }
        if (object->objectType() != PdfBaseType::CommandName) {
            // When the stack is full the oldest operand goes. This bounds memory on long operand
            // runs while keeping the newest operands, which are the ones operators read from the
            // end.
            if (m_operands.size() >= kMaxOperands) m_operands.erase(m_operands.begin());
            m_operands.push_back(std::move(object));
            continue;
        }
        const std::string& word = static_cast<PdfKeyword*>(object.get())->word();
        if (!endToken.empty() && word == endToken) {
            m_operands.clear();
            return;
        }
        // Operands before BI mean nothing to the image and are discarded. An image that cannot be
        // read adds no command.
        if (word == "BI") {
            PdfCommand command;
            command.op = PdfOperator::InlineImage;
            m_operands.clear();
            if (readInlineImage(command)) list.commands.push_back(std::move(command));
            continue;
        }
        // BX opens a compatibility section, BMC and BDC a marked-content section. Each becomes a
        // command whose group list holds the enclosed commands.
        if (word == "BX" || word == "BMC" || word == "BDC") {
            bool marked = word != "BX";
            PdfCommand command;
            command.op = marked ? PdfOperator::MarkedContent : PdfOperator::Compatibility;
            if (marked && !m_operands.empty()) {
                // For BDC with two operands the last is the property list. A name is looked up
                // under Properties, and an inline dictionary is kept directly as the resource.
                // After it is popped, the tag is last. For example, "/OC /L1 BDC" gives name L1
                // and tag OC. With one operand, that operand is the tag.
                if (word == "BDC" && m_operands.size() >= 2) {
                    const auto& props = m_operands.back();
                    if (props->asName()) {
                        command.name = textOf(props);
                        resolve(command, "Properties");
                    } else {
                        command.resource = props;
                    }
                    m_operands.pop_back();
                }
                command.operand = m_operands.back(); // the tag
            }
            m_operands.clear();
            // Past kMaxGroupNesting the section gets no command and its contents go into the
            // current list.
            if (depth >= kMaxGroupNesting) continue; // read the contents flat
            command.group = std::make_shared<PdfCommandList>();
            list.commands.push_back(std::move(command));
            // command was moved into the list, so the group pointer is read back from the stored
            // element.
            auto group = list.commands.back().group;
            // Returns at the matching EMC or EX, or at the end of the data, in which case the
            // unclosed section holds everything after it.
            parseInto(*group, marked ? "EMC" : "EX", depth + 1);
            continue;
        }
        // Closing operators outside any section, and ID or EI outside BI, are ignored together
        // with their operands.
        if (word == "EX" || word == "EMC" || word == "ID" || word == "EI") {
            m_operands.clear(); // unbalanced: no effect
            continue;
        }
        // An unrecognised operator is kept as an Unknown command carrying its word, and its
        // operands are dropped.
        const PdfOperatorInfo* info = findOperator(word);
        if (!info) {
            PdfCommand command;
            command.op = PdfOperator::Unknown;
            command.name = word;
            m_operands.clear();
            list.commands.push_back(std::move(command));
            continue;
        }
        addCommand(list, *info);
    }
}

// Builds a known operator's command from the operand stack, read from its end in a way chosen by
// the operator kind. It then resolves the name under info.category, clears the stack and appends
// the command.
void PdfContentParser::addCommand(PdfCommandList& list, const PdfOperatorInfo& info) {
    PdfCommand command;
    command.op = info.op;
    auto& ops = m_operands;
    switch (info.op) {
    case PdfOperator::Font:
    case PdfOperator::Dash: {
        // name size / array phase: the last operand is the number, the one before it the other.
        command.numbers.push_back(ops.empty() ? 0 : numberOf(ops.back()));
        if (ops.size() >= 2) {
            const auto& first = ops[ops.size() - 2];
            if (info.op == PdfOperator::Font)
                command.name = textOf(first);
            else
                command.operand = first;
        }
        break;
    }
    case PdfOperator::StrokeColor:
    case PdfOperator::FillColor:
    case PdfOperator::StrokeColorN:
    case PdfOperator::FillColorN: {
        // A trailing name or string counts as the colour space or pattern name only when the
        // operator has a resource category. The numbers directly before it are the components. For
        // example, "0.2 0.5 0.8 /P1 scn" gives name P1 and numbers {0.2, 0.5, 0.8}.
        size_t start = ops.size();
        if (!ops.empty() && (ops.back()->asName() || ops.back()->asString()) && !info.category.empty()) {
            command.name = textOf(ops.back());
            --start;
        }
        size_t first = start;
        // The run stops at the first non-number, so stray operands further back are not read as
        // components.
        while (first > 0 && ops[first - 1]->isNumber())
            --first;
        // When the run is longer than 32, only its last 32 numbers are kept.
        if (start - first > 32) first = start - 32;
        for (size_t i = first; i < start; ++i)
            command.numbers.push_back(numberOf(ops[i]));
        break;
    }
    // The text operand is whatever object is last on the stack.
    case PdfOperator::ShowText:
    case PdfOperator::NextLineShow:
    case PdfOperator::ShowTextArray:
        if (!ops.empty()) command.operand = ops.back();
        break;
    case PdfOperator::NextLineSpacingShow:
        if (!ops.empty()) command.operand = ops.back();
        // The two operands before the text become the numbers, in order. With fewer than three
        // operands both are 0, even if two are present.
        for (size_t k = 0; k < 2; ++k) {
            size_t idx = ops.size() >= 3 ? ops.size() - 3 + k : size_t(-1);
            command.numbers.push_back(idx < ops.size() ? numberOf(ops[idx]) : 0);
        }
        break;
    case PdfOperator::MarkedPoint:
    case PdfOperator::MarkedPointProps:
        // tag [properties]: a named property list is resolved below, an inline one kept as is.
        if (ops.empty()) break;
        // With two or more operands MarkedPointProps takes the tag from the second-to-last and
        // properties from the last. MarkedPoint, or a single operand, overwrites the tag with the
        // last operand below.
        command.operand = ops[ops.size() >= 2 ? ops.size() - 2 : 0];
        if (info.op == PdfOperator::MarkedPointProps && ops.size() >= 2) {
            if (ops.back()->asName())
                command.name = textOf(ops.back());
            else
                command.resource = ops.back();
        } else {
            command.operand = ops.back();
        }
        break;
    default:
        if (info.numbers > 0) {
            // Operands are right-aligned. With n = 4 and the stack 5 7, numbers become {0, 0, 5,
            // 7}, and extra operands further back are ignored.
            size_t n = size_t(info.numbers);
            command.numbers.assign(n, 0.0);
            // Missing operands read as 0 from the left, as a short stack pops zeros.
            size_t have = std::min(n, ops.size());
            for (size_t k = 0; k < have; ++k)
                command.numbers[n - have + k] = numberOf(ops[ops.size() - have + k]);
        }
        // For resource operators the last operand is the name looked up below. Intent keeps its
        // name even without a category.
        if (!info.category.empty() && !ops.empty()) command.name = textOf(ops.back());
        if (info.op == PdfOperator::Intent && !ops.empty()) command.name = textOf(ops.back());
        break;
    }
    if (!info.category.empty()) resolve(command, info.category);
    ops.clear();
    list.commands.push_back(std::move(command));
}

// Reads the key-value pairs between BI and ID, then finds where the image data ends. For
// unfiltered, sized images the end comes from the computed byte length; otherwise a scan looks for
// a delimited EI. The data becomes a stream in command.operand and m_pos moves past EI. It returns
// false if the input ends, EI precedes ID, a value is missing, or no end is found.
bool PdfContentParser::readInlineImage(PdfCommand& command) {
    auto dict = makeRef<PdfDictionary>();
    // Key-value pairs up to "ID".
    for (;;) {
        if (!skipSpaces(true)) return false;
        Ref<PdfBase> key = readObject();
        if (!key) continue;
        // Operators other than ID and EI inside the dictionary are skipped.
        if (key->objectType() == PdfBaseType::CommandName) {
            if (static_cast<PdfKeyword*>(key.get())->word() == "ID") break;
            if (static_cast<PdfKeyword*>(key.get())->word() == "EI") return false;
            continue;
        }
        // Non-name keys are skipped singly, so a stray object does not pair with the next key.
        if (!key->asName()) continue;
        Ref<PdfBase> value = readObject();
        if (!value) return false;
        std::string k = fullKey(key->asName()->name());
        // For example, /CS /RGB is stored as /ColorSpace /DeviceRGB and /F /Fl as /Filter
        // /FlateDecode.
        if (k == "ColorSpace" || k == "Filter") value = expandNames(value);
        dict->set(k, value);
    }
    // A single white-space byte separates "ID" from the data.
    if (m_pos < m_data.size() && PdfUtils::isWhiteSpace(m_data[m_pos])) ++m_pos;
    size_t start = m_pos;

    // Negative sizes clamp to 0, which turns off the length-based end search below.
    int64_t width = std::max<int64_t>(0, dict->getInteger("Width", 0));
    int64_t height = std::max<int64_t>(0, dict->getInteger("Height", 0));
    bool mask = dict->getBoolean("ImageMask", false);
    // Masks are always 1 bit. A depth outside 1..16 is read as 8.
    int64_t bpc = mask ? 1 : dict->getInteger("BitsPerComponent", 8);
    if (bpc <= 0 || bpc > 16) bpc = 8;
    int64_t comps = 1;
    if (!mask) {
        Ref<PdfBase> cs = dict->get("ColorSpace");
        std::string csName = cs && cs->asName() ? cs->asName()->name() : std::string();
        // A name that is not a device family or Indexed is looked up in the resources. A failed
        // lookup leaves the name as written.
        if (cs && cs->asName() && m_resources && csName != "DeviceGray" && csName != "DeviceRGB" &&
            csName != "DeviceCMYK" && csName != "Indexed") {
            // A named colour space from the resources: keep the resolved space in the image.
            Ref<PdfBase> resolved;
            try {
                resolved = m_resources->lookup("ColorSpace", csName);
            } catch (const std::exception&) {
            }
            if (resolved) {
                dict->set("ColorSpace", resolved);
                cs = resolved;
                if (auto* a = resolved->asArray())
                    csName = a->getName(0);
                else if (auto* n = resolved->asName())
                    csName = n->name();
            }
        }
        // An array space is identified by its first element, so [/ICCBased s] gives ICCBased.
        if (cs && cs->asArray()) csName = cs->asArray()->getName(0);
        // RGB-like spaces give 3 components and CMYK 4. ICCBased uses the profile's N, clamped to
        // 1..4 (3 if absent), and DeviceN one per colorant name. Gray, Indexed and unknown spaces
        // stay at 1.
        if (csName == "DeviceRGB" || csName == "CalRGB" || csName == "Lab")
            comps = 3;
        else if (csName == "DeviceCMYK")
            comps = 4;
        else if (csName == "ICCBased" && cs->asArray()) {
            auto s = cs->asArray()->getStream(1);
            comps = s ? std::clamp<int64_t>(s->dictionary()->getInteger("N", 3), 1, 4) : 3;
        } else if (csName == "DeviceN" && cs->asArray()) {
            auto names = cs->asArray()->getArray(1);
            comps = names ? std::max<int64_t>(1, int64_t(names->count())) : 1;
        }
    }
    bool filtered = dict->contains("Filter");
    size_t end = std::string_view::npos;
    size_t eiPos = std::string_view::npos;
    // Only unfiltered data has a length computable from the dictionary.
    if (!filtered && width > 0 && height > 0) {
        // Width 10, DeviceRGB, 8 bits: rowBytes = (10*3*8+7)/8 = 30, and height 4 gives 120 bytes.
        // Width and height are each capped at 1<<24 first.
        int64_t rowBytes = (std::min<int64_t>(width, 1 << 24) * comps * bpc + 7) / 8;
        int64_t length = rowBytes * std::min<int64_t>(height, 1 << 24);
        // The length is accepted only if that many bytes remain and a delimited EI follows after
        // optional white space. Otherwise the scan below decides.
        if (length <= int64_t(m_data.size() - start)) {
            size_t p = start + size_t(length);
            size_t q = p;
            while (q < m_data.size() && PdfUtils::isWhiteSpace(m_data[q]))
                ++q;
            if (m_data.compare(q, 2, "EI") == 0 && isSpace(m_data, q + 2)) {
                end = p;
                eiPos = q;
            }
        }
    }
    if (end == std::string_view::npos) {
        // Scan for "EI" between white space; the data itself may contain the bytes "EI".
        size_t p = start;
        while ((p = m_data.find("EI", p)) != std::string_view::npos) {
            // An EI counts only if preceded by white space (or at the data start) and followed by
            // white space or the end.
            if ((p == start || PdfUtils::isWhiteSpace(m_data[p - 1])) && isSpace(m_data, p + 2)) {
                // Confirm that what follows reads as content (an operator or the end), not binary data.
                size_t q = p + 2;
                while (q < m_data.size() && PdfUtils::isWhiteSpace(m_data[q]))
                    ++q;
                bool plausible = true;
                // Up to 16 bytes after EI and its white space must be printable ASCII or tab
                // through carriage return. Otherwise the match lay inside binary data, and the
                // scan resumes two bytes on.
                for (size_t k = q; k < std::min(q + 16, m_data.size()); ++k) {
                    unsigned char c = m_data[k];
                    if (c < 0x09 || (c > 0x0D && c < 0x20) || c > 0x7E) {
                        plausible = false;
                        break;
                    }
                }
                if (plausible) break;
            }
            p += 2;
        }
        if (p == std::string_view::npos) return false;
        eiPos = p;
        end = p;
        // The white-space byte before EI is a delimiter, so one such byte is trimmed from the
        // data.
        if (end > start && PdfUtils::isWhiteSpace(m_data[end - 1])) --end;
    }
    auto stream = makeRef<PdfStream>(dict, std::string(m_data.substr(start, end - start)));
    // Length records the bytes actually taken, capped at the int32 maximum.
    dict->setInteger("Length", int32_t(std::min<size_t>(end - start, 0x7fffffff)));
    command.operand = stream;
    // Parsing resumes right after EI.
    m_pos = eiPos + 2;
    return true;
}

} // namespace pdf
