/*
 * Implements the value classes of PdfObjects.h: checked downcasts keyed on objectType(), the
 * textual form each value writes through a PdfObjectWriter, the typed getters and setters of
 * arrays and dictionaries, stream data handling, and the change marks. Getters pass each stored
 * value through resolveObject with the container's resolver. A reference therefore reads as the
 * object it names when a resolver is set, and as the reference itself otherwise. Setters and
 * removers call markChanged on the container, and clearChangeMarks and hasChangeMarks walk the
 * values a container holds directly. Strings, byte values and streams are encrypted with the
 * writer's current object number and generation, so the caller must set these before writing each
 * indirect object.
 */
#include "pdf/base/PdfObjects.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/base/filters/PdfFilter.h"

#include <typeinfo>

namespace pdf {

// ---- PdfBase ------------------------------------------------------------------------------

void PdfBase::write(PdfObjectWriter&) const {}

// Compares the dynamic classes through typeid, so a PdfInteger and a PdfDouble of equal value
// differ, and so do a PdfBytes and a PdfCustomBytes.
bool PdfBase::equals(const PdfBase& other) const {
    return typeid(*this) == typeid(other);
}

// Each downcast tests the virtual objectType() instead of using dynamic_cast. A class that does
// not override objectType(), such as PdfCustomBytes, reports Null and so matches none of these
// casts.
PdfArray* PdfBase::asArray() {
    return objectType() == PdfBaseType::Array ? static_cast<PdfArray*>(this) : nullptr;
}
PdfBoolean* PdfBase::asBoolean() {
    return objectType() == PdfBaseType::Boolean ? static_cast<PdfBoolean*>(this) : nullptr;
}
PdfDictionary* PdfBase::asDictionary() {
    return objectType() == PdfBaseType::Dictionary ? static_cast<PdfDictionary*>(this) : nullptr;
}
PdfInteger* PdfBase::asInteger() {
    return objectType() == PdfBaseType::Integer ? static_cast<PdfInteger*>(this) : nullptr;
}
PdfName* PdfBase::asName() {
    return objectType() == PdfBaseType::Name ? static_cast<PdfName*>(this) : nullptr;
}
PdfNumericObject* PdfBase::asNumber() {
    return isNumber() ? static_cast<PdfNumericObject*>(this) : nullptr;
}
// PdfStreamElement derives from PdfReference, so both kinds cast here; number() then gives the
// object number for either kind.
PdfReference* PdfBase::asReference() {
    auto t = objectType();
    return t == PdfBaseType::IndirectReference || t == PdfBaseType::StreamElement
               ? static_cast<PdfReference*>(this)
               : nullptr;
}
PdfStream* PdfBase::asStream() {
    return objectType() == PdfBaseType::Stream ? static_cast<PdfStream*>(this) : nullptr;
}
PdfString* PdfBase::asString() {
    return objectType() == PdfBaseType::String ? static_cast<PdfString*>(this) : nullptr;
}
// A stream yields its own dictionary, which lets getDictionary() accept stream values as well as
// plain dictionaries.
PdfDictionary* PdfBase::dictionaryOf() {
    if (auto d = asDictionary()) return d;
    if (auto s = asStream()) return s->dictionary();
    return nullptr;
}

// Only IndirectReference is resolved. A PdfStreamElement, a missing object or a missing resolver
// leaves the value unchanged, and whatever the resolver returns is passed on as is.
Ref<PdfBase> resolveObject(const Ref<PdfBase>& object, IPdfResolver* resolver) {
    if (object && resolver && object->objectType() == PdfBaseType::IndirectReference)
        return resolver->resolveReference(object->number(), object->generation());
    return object;
}

// ---- scalars ------------------------------------------------------------------------------

Ref<PdfBase> PdfNull::instance() {
    // The function-local static is built once, on the first call. Every null stored by add(),
    // addNull() and set() is this same object.
    static Ref<PdfBase> null(new PdfNull());
    return null;
}

void PdfNull::write(PdfObjectWriter& w) const {
    w.writeRaw("null");
}
void PdfBoolean::write(PdfObjectWriter& w) const {
    w.writeRaw(m_value ? "true" : "false");
}
void PdfInteger::write(PdfObjectWriter& w) const {
    w.writeInteger(m_value);
}
void PdfDouble::write(PdfObjectWriter& w) const {
    w.writeReal(m_value);
}
int32_t PdfDouble::intValue() const {
    return PdfUtils::roundToInt32(m_value);
}

Ref<PdfString> PdfString::fromText(std::string_view utf8) {
    return makeRef<PdfString>(PdfUtils::encodeTextString(utf8));
}

std::string PdfString::text() const {
    return PdfUtils::convertToText(m_bytes);
}

static void writeLiteral(PdfObjectWriter& w, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('(');
    for (unsigned char c : bytes) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(char(c));
            break;
        default:
            out.push_back(char(c));
        }
    }
    out.push_back(')');
    w.writeRaw(out);
}

void PdfString::write(PdfObjectWriter& w) const {
    std::string data = m_bytes;
    // Hex form is chosen when the string was read in hex form or holds a byte above 126 or a
    // control byte other than tab, LF and CR. Example: "Hi" gives (Hi), while a string holding
    // byte 0x01 is written in hex.
    bool binary = m_hex;
    for (unsigned char c : m_bytes)
        if (c > 126 || (c < 32 && c != '\n' && c != '\r' && c != '\t')) binary = true;
    // Encrypted output is arbitrary bytes, so it is always written in hex form, whatever the plain
    // bytes were.
    if (auto e = w.encryptor()) {
        data = e->encryptString(data, w.currentNumber(), w.currentGeneration());
        binary = true;
    }
    if (binary) {
        w.writeChar('<');
        w.writeRaw(PdfUtils::toHex(data));
        w.writeChar('>');
    } else {
        writeLiteral(w, data);
    }
}

// Example: the name A B# is written as /A#20B#23, because the space (0x20) falls below 0x21 and #
// is always escaped.
void PdfName::write(PdfObjectWriter& w) const {
    // ISO 32000-1 §7.3.5: "#" and every byte outside the regular printable range is written as #xx.
    std::string out = "/";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : m_name) {
        if (c < 0x21 || c > 0x7E || c == '#' || PdfUtils::isDelimiter(c)) {
            out.push_back('#');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    w.writeRaw(out);
}

// The text is written right after the percent sign, and no line break is written after it.
void PdfComment::write(PdfObjectWriter& w) const {
    w.writeChar('%');
    w.writeRaw(m_text);
}

// PdfCustomBytes and PdfSpecialBytes write their bytes as plain hex. Only PdfBytes passes them
// through the writer's encryptor first.
void PdfCustomBytes::write(PdfObjectWriter& w) const {
    w.writeChar('<');
    w.writeRaw(PdfUtils::toHex(m_data));
    w.writeChar('>');
}

void PdfBytes::write(PdfObjectWriter& w) const {
    std::string data = m_data;
    if (auto e = w.encryptor()) data = e->encryptString(data, w.currentNumber(), w.currentGeneration());
    w.writeChar('<');
    w.writeRaw(PdfUtils::toHex(data));
    w.writeChar('>');
}

// Stores the writer's position just before the reserved bytes, so the caller can overwrite them in
// buffer() afterwards. The bytes go out raw, not as hex. Writing the same placeholder again
// records the later position.
void PdfPlaceHolder::write(PdfObjectWriter& w) const {
    m_offset = w.position();
    w.writeRaw(m_data);
}

void PdfReference::write(PdfObjectWriter& w) const {
    w.writeInteger(number());
    w.writeSpace();
    // An undefined generation is written as 0. Example: number 12 with kUndefined gives "12 0 R".
    w.writeInteger(generation() == kUndefined ? 0 : generation());
    w.writeRaw(" R");
}

// ---- PdfArray -----------------------------------------------------------------------------

void PdfArray::write(PdfObjectWriter& w) const {
    // Elements are separated by single spaces, with none after "[" or before "]". An empty slot is
    // written as null, so the output stays parseable.
    w.writeChar('[');
    bool first = true;
    for (auto& e : m_elements) {
        if (!first) w.writeSpace();
        first = false;
        if (e)
            e->write(w);
        else
            w.writeRaw("null");
    }
    w.writeChar(']');
}

Ref<PdfBase> PdfArray::get(size_t i) const {
    // An index out of range gives none instead of failing, unlike raw(), which does not check the
    // index.
    if (i >= m_elements.size()) return nullptr;
    return resolveObject(m_elements[i], m_resolver);
}

Ref<PdfArray> PdfArray::getArray(size_t i) const {
    auto o = get(i);
    // A value of the wrong kind gives none, the same as a missing one.
    return o ? Ref<PdfArray>(o->asArray()) : nullptr;
}
Ref<PdfDictionary> PdfArray::getDictionary(size_t i) const {
    auto o = get(i);
    return o ? Ref<PdfDictionary>(o->dictionaryOf()) : nullptr;
}
Ref<PdfStream> PdfArray::getStream(size_t i) const {
    auto o = get(i);
    return o ? Ref<PdfStream>(o->asStream()) : nullptr;
}
double PdfArray::getDouble(size_t i, double def) const {
    auto o = get(i);
    auto n = o ? o->asNumber() : nullptr;
    return n ? n->doubleValue() : def;
}
// A real value is converted through intValue(). Example: 2.7 gives 3.
int32_t PdfArray::getInteger(size_t i, int32_t def) const {
    auto o = get(i);
    auto n = o ? o->asNumber() : nullptr;
    return n ? n->intValue() : def;
}
std::string PdfArray::getName(size_t i) const {
    auto o = get(i);
    auto n = o ? o->asName() : nullptr;
    return n ? n->name() : std::string();
}
std::vector<double> PdfArray::toDoubles() const {
    std::vector<double> out;
    out.reserve(m_elements.size());
    for (size_t i = 0; i < m_elements.size(); ++i)
        out.push_back(getDouble(i, double(kUndefined)));
    return out;
}
PdfRectangle PdfArray::toRectangle() const {
    // Accepts exactly four finite numbers, narrowed to float before normalizing. Any missing,
    // non-numeric or infinite value gives the empty rectangle.
    if (m_elements.size() != 4) return {};
    float v[4];
    for (size_t i = 0; i < 4; ++i) {
        auto o = get(i);
        auto n = o ? o->asNumber() : nullptr;
        if (!n) return {};
        double d = n->doubleValue();
        if (!std::isfinite(d)) return {};
        v[i] = float(d);
    }
    return PdfRectangle{v[0], v[1], v[2], v[3]}.normalized();
}
PdfMatrix PdfArray::toMatrix() const {
    // Elements after the sixth are ignored. A non-number takes the identity default for its slot.
    // Example: [2 0 0 2 /X 5] gives e = 0 and f = 5.
    if (m_elements.size() < 6) return {};
    PdfMatrix m{getDouble(0, 1), getDouble(1, 0), getDouble(2, 0),
                getDouble(3, 1), getDouble(4, 0), getDouble(5, 0)};
    return m;
}

void PdfArray::add(Ref<PdfBase> o) {
    // Storing nothing stores the shared null, so add() never leaves an empty slot.
    m_elements.push_back(o ? std::move(o) : PdfNull::instance());
    markChanged();
}
void PdfArray::add(int32_t v) {
    m_elements.push_back(makeRef<PdfInteger>(v));
    markChanged();
}
void PdfArray::add(double v) {
    m_elements.push_back(makeRef<PdfDouble>(v));
    markChanged();
}
void PdfArray::addName(std::string n) {
    m_elements.push_back(makeRef<PdfName>(std::move(n)));
    markChanged();
}
void PdfArray::addString(std::string b) {
    m_elements.push_back(makeRef<PdfString>(std::move(b)));
    markChanged();
}
void PdfArray::addNull() {
    m_elements.push_back(PdfNull::instance());
    markChanged();
}
void PdfArray::addReference(int32_t number, int32_t) {
    m_elements.push_back(makeRef<PdfReference>(number, 0));
    markChanged();
}
void PdfArray::set(size_t i, Ref<PdfBase> o) {
    // An index past the end is ignored; set() never grows the array.
    if (i >= m_elements.size()) return;
    m_elements[i] = o ? std::move(o) : PdfNull::instance();
    markChanged();
}
void PdfArray::remove(size_t i) {
    if (i >= m_elements.size()) return;
    // Later elements move down by one, so every index after i changes.
    m_elements.erase(m_elements.begin() + long(i));
    markChanged();
}

// ---- PdfDictionary ------------------------------------------------------------------------

void PdfDictionary::write(PdfObjectWriter& w) const {
    w.writeRaw("<<");
    bool first = true;
    // Entries are written in insertion order. An entry with an empty value is skipped together
    // with its key.
    for (auto& [key, value] : m_entries) {
        if (!value) continue;
        if (!first) w.writeSpace();
        first = false;
        // Each key goes through a temporary PdfName, so it gets the same #xx escaping as a name
        // value.
        PdfName(key).write(w);
        w.writeSpace();
        value->write(w);
    }
    w.writeRaw(">> ");
}

// A linear search in which the first match wins. set() keeps keys unique, so there is at most one
// match.
const Ref<PdfBase>* PdfDictionary::find(std::string_view key) const {
    for (auto& e : m_entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

Ref<PdfBase> PdfDictionary::getRaw(std::string_view key) const {
    auto p = find(key);
    return p ? *p : nullptr;
}

Ref<PdfBase> PdfDictionary::get(std::string_view key) const {
    auto p = find(key);
    return p ? resolveObject(*p, m_resolver) : nullptr;
}

Ref<PdfArray> PdfDictionary::getArray(std::string_view key) const {
    auto o = get(key);
    return o ? Ref<PdfArray>(o->asArray()) : nullptr;
}
Ref<PdfArray> PdfDictionary::getArray(std::string_view key, std::string_view alt) const {
    auto a = getArray(key);
    return a ? a : getArray(alt);
}
Ref<PdfDictionary> PdfDictionary::getDictionary(std::string_view key) const {
    auto o = get(key);
    return o ? Ref<PdfDictionary>(o->dictionaryOf()) : nullptr;
}
Ref<PdfStream> PdfDictionary::getStream(std::string_view key) const {
    auto o = get(key);
    if (!o) return nullptr;
    // A plain dictionary value that belongs to a stream, per streamRef(), yields that stream.
    if (auto s = o->asStream()) return Ref<PdfStream>(s);
    if (auto d = o->asDictionary()) return Ref<PdfStream>(d->streamRef());
    return nullptr;
}
bool PdfDictionary::getBoolean(std::string_view key, bool def) const {
    auto o = get(key);
    return PdfUtils::convertToBoolean(o.get(), def);
}
int32_t PdfDictionary::getInteger(std::string_view key, int32_t def) const {
    auto o = get(key);
    auto n = o ? o->asNumber() : nullptr;
    return n ? n->intValue() : def;
}
// The alternate key is read only when the first key gives kUndefined. A stored value equal to
// kUndefined also falls through to the alternate key.
int32_t PdfDictionary::getInteger(std::string_view key, std::string_view alt, int32_t def) const {
    int32_t v = getInteger(key, kUndefined);
    return v != kUndefined ? v : getInteger(alt, def);
}
double PdfDictionary::getDouble(std::string_view key, double def) const {
    auto o = get(key);
    auto n = o ? o->asNumber() : nullptr;
    return n ? n->doubleValue() : def;
}
std::string PdfDictionary::getName(std::string_view key, std::string_view def) const {
    auto o = get(key);
    auto n = o ? o->asName() : nullptr;
    return n ? n->name() : std::string(def);
}
std::string PdfDictionary::getBytes(std::string_view key) const {
    auto o = get(key);
    if (!o) return {};
    if (auto s = o->asString()) return s->bytes();
    // An array counts only when its first element is a string. Later elements that are not strings
    // are skipped.
    if (auto a = o->asArray(); a && a->count() > 0) {
        auto first = a->get(0);
        if (!first || !first->asString()) return {};
        std::string out;
        for (size_t i = 0; i < a->count(); ++i) {
            auto e = a->get(i);
            if (auto s = e ? e->asString() : nullptr) {
                // A line break is added only once output exists. Example: ("ab" "" "cd") gives
                // "ab\n\ncd", while ("" "x") gives "x".
                if (!out.empty()) out.push_back('\n');
                out += s->bytes();
            }
        }
        return out;
    }
    return {};
}
std::string PdfDictionary::getString(std::string_view key, std::string_view def) const {
    std::string b = getBytes(key);
    // An empty string value cannot be told apart from a missing key; both give def.
    if (b.empty()) return std::string(def);
    return PdfUtils::convertToStr(b);
}
std::string PdfDictionary::getTextString(std::string_view key) const {
    return PdfUtils::convertToText(getBytes(key));
}
double PdfDictionary::getDate(std::string_view key) const {
    std::string b = getBytes(key);
    // A missing or empty value gives kNoDate before any parsing is tried.
    if (b.empty()) return kNoDate;
    return PdfUtils::parseDate(PdfUtils::convertToStr(b));
}
std::vector<double> PdfDictionary::getDoubleArray(std::string_view key) const {
    auto a = getArray(key);
    return a ? a->toDoubles() : std::vector<double>{};
}
bool PdfDictionary::getNumbers(std::string_view key, double* out, size_t n) const {
    auto a = getArray(key);
    // The array must have exactly n elements; a longer or shorter one fails before anything is
    // written to out.
    if (!a || a->count() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        auto v = a->get(i);
        auto number = v ? v->asNumber() : nullptr;
        if (!number) return false;
        out[i] = number->doubleValue();
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}
PdfRectangle PdfDictionary::getRectangle(std::string_view key) const {
    auto a = getArray(key);
    // At least four elements are needed, and extra ones are ignored. Unlike toRectangle(), a
    // non-number reads as 0 through getDouble's default. Example: [0 0 /X 10] gives right = 0.
    if (!a || a->count() < 4) return {};
    PdfRectangle r{float(a->getDouble(0)), float(a->getDouble(1)), float(a->getDouble(2)),
                   float(a->getDouble(3))};
    if (!std::isfinite(r.left) || !std::isfinite(r.bottom) || !std::isfinite(r.right) ||
        !std::isfinite(r.top))
        return {};
    return r.normalized();
}
PdfRectangle PdfDictionary::getRectangle(std::string_view key, const PdfRectangle& def) const {
    // This checks only whether the key is present. A present key with a value that is not an array
    // gives the empty rectangle, not def.
    if (!contains(key)) return def;
    return getRectangle(key);
}
PdfMatrix PdfDictionary::getMatrix(std::string_view key) const {
    auto a = getArray(key);
    return a ? a->toMatrix() : PdfMatrix{};
}
int32_t PdfDictionary::getReferenceNumber(std::string_view key) const {
    // Reads the raw value so that the reference is not resolved. A PdfStreamElement also passes
    // asReference().
    auto o = getRaw(key);
    auto r = o ? o->asReference() : nullptr;
    return r ? r->number() : kUndefined;
}

void PdfDictionary::set(std::string key, Ref<PdfBase> o) {
    if (!o) o = PdfNull::instance();
    for (auto& e : m_entries) {
        if (e.first == key) {
            // Compares pointers. Storing the very object already there changes nothing and sets no
            // mark, while a new object of equal value replaces it and marks the dictionary. A
            // replaced entry keeps its position; new keys are appended.
            if (e.second == o) return;
            e.second = std::move(o);
            markChanged();
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(o));
    markChanged();
}
void PdfDictionary::setInteger(std::string key, int32_t v) {
    // Skipping the marker leaves any existing entry untouched rather than removing it; setDouble,
    // setString, setTextString and setDate do the same for their own markers.
    if (v != kUndefined) set(std::move(key), makeRef<PdfInteger>(v));
}
void PdfDictionary::setDouble(std::string key, double v) {
    if (v != double(kUndefined)) set(std::move(key), makeRef<PdfDouble>(v));
}
void PdfDictionary::setBoolean(std::string key, bool v) {
    set(std::move(key), makeRef<PdfBoolean>(v));
}
void PdfDictionary::setName(std::string key, std::string n) {
    set(std::move(key), makeRef<PdfName>(std::move(n)));
}
void PdfDictionary::setString(std::string key, std::string b) {
    if (!b.empty()) set(std::move(key), makeRef<PdfString>(std::move(b)));
}
void PdfDictionary::setTextString(std::string key, std::string_view utf8) {
    if (!utf8.empty()) set(std::move(key), PdfString::fromText(utf8));
}
void PdfDictionary::setReference(std::string key, int32_t number, int32_t generation) {
    set(std::move(key), makeRef<PdfReference>(number, generation));
}
void PdfDictionary::setRectangle(std::string key, const PdfRectangle& r) {
    auto a = makeRef<PdfArray>();
    // Written in the left, bottom, right, top order that getRectangle() reads back.
    a->add(double(r.left));
    a->add(double(r.bottom));
    a->add(double(r.right));
    a->add(double(r.top));
    set(std::move(key), a);
}
void PdfDictionary::setMatrix(std::string key, const PdfMatrix& m) {
    auto a = makeRef<PdfArray>();
    // Written in a to f order, the order toMatrix() reads back.
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        a->add(v);
    set(std::move(key), a);
}
void PdfDictionary::setDate(std::string key, double date) {
    if (date != kNoDate) setString(std::move(key), PdfUtils::formatDate(date));
}
bool PdfDictionary::remove(std::string_view key) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            // Only a successful removal marks the dictionary; a missing key returns false and
            // leaves the marks as they were.
            markChanged();
            return true;
        }
    }
    return false;
}

// ---- PdfStream ----------------------------------------------------------------------------

PdfStream::PdfStream() : m_dictionary(makeRef<PdfDictionary>()) {
    // Links the dictionary back to its stream. The link is not counted, so the destructor and
    // setDictionary() must clear it.
    m_dictionary->setStreamRef(this);
}

// An empty dictionary is replaced by a fresh one, so m_dictionary is set after each constructor.
// Without a source, rawData() reads m_data.
PdfStream::PdfStream(Ref<PdfDictionary> dictionary, std::string data, IPdfEncryptionInfo* encryption)
    : m_dictionary(dictionary ? std::move(dictionary) : makeRef<PdfDictionary>()), m_data(std::move(data)),
      m_encryption(encryption) {
    m_dictionary->setStreamRef(this);
}

// The view must lie inside *source. Holding the shared pointer keeps that buffer alive for as long
// as the stream lives.
PdfStream::PdfStream(Ref<PdfDictionary> dictionary, std::shared_ptr<const std::string> source,
                     std::string_view bytes, IPdfEncryptionInfo* encryption)
    : m_dictionary(dictionary ? std::move(dictionary) : makeRef<PdfDictionary>()),
      m_source(std::move(source)), m_view(bytes), m_encryption(encryption) {
    m_dictionary->setStreamRef(this);
}

PdfStream::~PdfStream() {
    // The link is cleared only when it still points here, since the dictionary may outlive the
    // stream or may have been attached to another stream since.
    if (m_dictionary && m_dictionary->streamRef() == this) m_dictionary->setStreamRef(nullptr);
}

void PdfStream::setDictionary(Ref<PdfDictionary> d) {
    // The old dictionary is unlinked before the new one is linked, so a dictionary never keeps a
    // link to a stream that has let it go.
    if (m_dictionary && m_dictionary->streamRef() == this) m_dictionary->setStreamRef(nullptr);
    m_dictionary = d ? std::move(d) : makeRef<PdfDictionary>();
    m_dictionary->setStreamRef(this);
    markChanged();
}

void PdfStream::setRawData(std::string data) {
    m_data = std::move(data);
    // Resetting the source switches rawData() to m_data and releases this stream's share of the
    // buffer.
    m_source.reset();
    m_view = {};
    markChanged();
}

void PdfStream::write(PdfObjectWriter& w) const {
    std::string data(rawData());
    if (auto e = w.encryptor()) data = e->encryptStream(data, w.currentNumber(), w.currentGeneration());
    // /Length always states the bytes that follow.
    auto dict = makeRef<PdfDictionary>();
    for (auto& [k, v] : m_dictionary->entries())
        if (k != "Length") dict->set(k, v);
    dict->setInteger("Length", int32_t(data.size()));
    dict->write(w);
    w.writeRaw("\r\nstream\r\n");
    w.writeRaw(data);
    w.writeRaw("\r\nendstream");
}

std::string PdfStream::decryptedData() const {
    const std::string_view raw = rawData();
    // Without an encryption handler, or with no bytes, the raw bytes are copied unchanged.
    // Otherwise the dictionary goes to decryptStreamData, so the handler can choose a method.
    if (!m_encryption || raw.empty()) return std::string(raw);
    if (m_dictionary) return m_encryption->decryptStreamData(*m_dictionary, raw, number(), generation());
    return m_encryption->decryptStream(raw, number(), generation());
}

std::string PdfStream::decodedData(bool decrypt, size_t maxOutput) const {
    std::string data = decrypt ? decryptedData() : std::string(rawData());
    // The filter chain reads its filters from m_dictionary and caps its output at maxOutput; only
    // the decoded data of its result is kept.
    return applyFilterChain(*m_dictionary, std::move(data), maxOutput).data;
}

// setRawData() drops any shared source and marks the stream, and each successful removal marks the
// dictionary. With the handler cleared, decryptedData() then returns the stored bytes unchanged;
// writing still encrypts them when the writer has an encryptor.
void PdfStream::setDecodedData(std::string data) {
    setRawData(std::move(data));
    m_dictionary->remove("Filter");
    m_dictionary->remove("DecodeParms");
    m_dictionary->remove("DP");
    m_encryption = nullptr;
}

// ---- change marks -------------------------------------------------------------------------

namespace {

// Direct values nest no deeper than the parser lets them; this bounds a value built by hand.
constexpr int kMaxMarkDepth = 512;

// Visits only the direct children: array elements, dictionary values, or a stream's dictionary
// (stream bytes are not values). Empty slots are skipped, and the walk stops as soon as visit
// returns true.
template <class Visit> bool forEachHeld(const PdfBase& value, Visit&& visit) {
    if (auto a = value.asArray()) {
        for (auto& e : a->elements())
            if (e && visit(*e)) return true;
    } else if (auto d = value.asDictionary()) {
        for (auto& [k, v] : d->entries())
            if (v && visit(*v)) return true;
    } else if (auto s = value.asStream()) {
        if (s->dictionary() && visit(*s->dictionary())) return true;
    }
    return false;
}

void clearMarks(PdfBase& value, int depth) {
    // The value is cleared before the depth check, so a value at the cap is cleared but its
    // children are not. The cap also ends the recursion when a container has been stored inside
    // itself.
    value.clearChangeMark();
    if (depth >= kMaxMarkDepth) return;
    forEachHeld(value, [&](const PdfBase& held) {
        // Shared constants (null, parsed booleans) carry no marks of their own to clear.
        if (held.isMarkedChanged() || held.asArray() || held.asDictionary() || held.asStream())
            clearMarks(const_cast<PdfBase&>(held), depth + 1);
        // Returning false keeps the walk going over every child.
        return false;
    });
}

bool hasMarks(const PdfBase& value, int depth) {
    if (value.isMarkedChanged()) return true;
    if (depth >= kMaxMarkDepth) return false;
    // Stops at the first mark found. Values deeper than kMaxMarkDepth are not examined and count
    // as unmarked.
    return forEachHeld(value, [&](const PdfBase& held) { return hasMarks(held, depth + 1); });
}

} // namespace

void clearChangeMarks(PdfBase& value) {
    clearMarks(value, 0);
}

bool hasChangeMarks(const PdfBase& value) {
    return hasMarks(value, 0);
}

// ---- writer helpers -----------------------------------------------------------------------

void PdfObjectWriter::writeInteger(int64_t v) {
    // std::to_string gives plain decimal digits, with a leading minus for negative values.
    m_out += std::to_string(v);
}
void PdfObjectWriter::writeReal(double v) {
    m_out += PdfUtils::formatReal(v);
}

std::string toPdfText(const PdfBase& object) {
    std::string out;
    // A fresh writer has no encryptor, so strings and streams are written unencrypted, and its
    // current object stays undefined.
    PdfObjectWriter w(out);
    object.write(w);
    return out;
}

} // namespace pdf
