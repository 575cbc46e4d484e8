// PDF values: booleans, numbers, strings, names, arrays, dictionaries, streams, references.
// Every value is counted (PdfReferencedObject) and containers own their elements through Ref<T>.
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf {

// Marker for "no value" in integer getters and object numbers.
inline constexpr int32_t kUndefined = -2147483647;
// Marker for "no date" (dates are days since 1899-12-30).
inline constexpr double kNoDate = -700000.0;

enum class PdfBaseType : int {
    Array = 0,
    Boolean = 1,
    Double = 2,
    Command = 3,
    CommandName = 4,
    Dictionary = 5,
    IndirectReference = 6,
    IndirectObject = 7,
    Integer = 8,
    Name = 9,
    Null = 10,
    Stream = 11,
    String = 12,
    Comment = 13,
    StreamElement = 14,
    ObjectStream = 15,
};

class PdfBase;
class PdfArray;
class PdfBoolean;
class PdfDictionary;
class PdfInteger;
class PdfName;
class PdfNumericObject;
class PdfReference;
class PdfStream;
class PdfString;
class PdfObjectWriter;

// What a dictionary or array uses to turn a reference into the object it names (the repository).
class IPdfResolver {
public:
    virtual ~IPdfResolver() = default;
    virtual Ref<PdfBase> resolveReference(int32_t number, int32_t generation) = 0;
};

// Decryption and encryption of strings and streams with an object's key (the security handler).
class IPdfEncryptionInfo {
public:
    virtual ~IPdfEncryptionInfo() = default;
    virtual std::string decryptString(std::string_view data, int32_t number, int32_t generation) = 0;
    virtual std::string decryptStream(std::string_view data, int32_t number, int32_t generation) = 0;
    virtual std::string encryptString(std::string_view data, int32_t number, int32_t generation) = 0;
    virtual std::string encryptStream(std::string_view data, int32_t number, int32_t generation) = 0;
    // A stream's data decrypted with its dictionary in view, which may choose another method
    // (metadata left in clear, embedded files, a /Crypt filter). The default ignores the dictionary.
    virtual std::string decryptStreamData(const PdfDictionary& dictionary, std::string_view data,
                                          int32_t number, int32_t generation) {
        return decryptStream(data, number, generation);
    }
};

class PdfBase : public PdfReferencedObject {
public:
    PdfBase() = default;
    PdfBase(int32_t number, int32_t generation) : m_number(number), m_generation(generation) {}

    virtual PdfBaseType objectType() const { return PdfBaseType::Null; }
    // Emits the object's textual form; the base form writes nothing.
    virtual void write(PdfObjectWriter& writer) const;
    // True when the other object is of exactly the same class (values are not compared).
    bool equals(const PdfBase& other) const;

    int32_t number() const { return m_number; }
    int32_t generation() const { return m_generation; }
    void setNumber(int32_t number, int32_t generation) {
        m_number = number;
        m_generation = generation;
    }

    // Checked downcasts: null on the wrong kind.
    PdfArray* asArray();
    PdfBoolean* asBoolean();
    PdfDictionary* asDictionary(); // a stream is not a dictionary; see dictionaryOf()
    PdfInteger* asInteger();
    PdfName* asName();
    PdfNumericObject* asNumber();
    PdfReference* asReference();
    PdfStream* asStream();
    PdfString* asString();
    const PdfArray* asArray() const { return const_cast<PdfBase*>(this)->asArray(); }
    const PdfDictionary* asDictionary() const { return const_cast<PdfBase*>(this)->asDictionary(); }
    const PdfName* asName() const { return const_cast<PdfBase*>(this)->asName(); }
    const PdfNumericObject* asNumber() const { return const_cast<PdfBase*>(this)->asNumber(); }
    const PdfReference* asReference() const { return const_cast<PdfBase*>(this)->asReference(); }
    const PdfStream* asStream() const { return const_cast<PdfBase*>(this)->asStream(); }
    const PdfString* asString() const { return const_cast<PdfBase*>(this)->asString(); }
    bool isNull() const { return objectType() == PdfBaseType::Null; }
    bool isNumber() const {
        auto t = objectType();
        return t == PdfBaseType::Integer || t == PdfBaseType::Double;
    }
    // The dictionary of a dictionary, or of a stream.
    PdfDictionary* dictionaryOf();

    // Set by every change to a container's own content (an entry stored or removed, stream data
    // replaced, a string's bytes replaced). The repository clears the marks of an object it has
    // just read, so a mark anywhere in an indirect object's own values means it was edited since.
    bool isMarkedChanged() const { return m_changed; }
    void markChanged() { m_changed = true; }
    void clearChangeMark() { m_changed = false; }

private:
    int32_t m_number = kUndefined;
    int32_t m_generation = kUndefined;
    bool m_changed = false;
};

// Clears the marks of a value and of everything it holds directly (not what references name).
void clearChangeMarks(PdfBase& value);
// True when the value or anything it holds directly carries a mark.
bool hasChangeMarks(const PdfBase& value);

class PdfNull : public PdfBase {
public:
    PdfBaseType objectType() const override { return PdfBaseType::Null; }
    void write(PdfObjectWriter& writer) const override;
    // One shared instance; it is never changed.
    static Ref<PdfBase> instance();
};

class PdfBoolean : public PdfBase {
public:
    explicit PdfBoolean(bool value = false) : m_value(value) {}
    PdfBaseType objectType() const override { return PdfBaseType::Boolean; }
    void write(PdfObjectWriter& writer) const override;
    bool value() const { return m_value; }

private:
    bool m_value;
};

class PdfNumericObject : public PdfBase {
public:
    virtual double doubleValue() const = 0;
    // A real is rounded (half to even); out-of-range values saturate.
    virtual int32_t intValue() const = 0;
};

class PdfInteger : public PdfNumericObject {
public:
    explicit PdfInteger(int32_t value = 0) : m_value(value) {}
    PdfBaseType objectType() const override { return PdfBaseType::Integer; }
    void write(PdfObjectWriter& writer) const override;
    double doubleValue() const override { return m_value; }
    int32_t intValue() const override { return m_value; }
    int32_t value() const { return m_value; }

private:
    int32_t m_value;
};

class PdfDouble : public PdfNumericObject {
public:
    explicit PdfDouble(double value = 0) : m_value(value) {}
    PdfBaseType objectType() const override { return PdfBaseType::Double; }
    void write(PdfObjectWriter& writer) const override;
    double doubleValue() const override { return m_value; }
    int32_t intValue() const override;
    double value() const { return m_value; }

private:
    double m_value;
};

// A string as bytes. Strings read from a file keep their bytes exactly and are written back as
// the same bytes; text goes in through fromText, which encodes it.
class PdfString : public PdfBase {
public:
    PdfString() = default;
    explicit PdfString(std::string bytes, bool hexForm = false) : m_bytes(std::move(bytes)), m_hex(hexForm) {}
    // Encodes UTF-8 text as PDFDocEncoding when it can, else as UTF-16BE behind FE FF.
    static Ref<PdfString> fromText(std::string_view utf8);

    PdfBaseType objectType() const override { return PdfBaseType::String; }
    void write(PdfObjectWriter& writer) const override;
    const std::string& bytes() const { return m_bytes; }
    void setBytes(std::string bytes) {
        m_bytes = std::move(bytes);
        markChanged();
    }
    bool isHexForm() const { return m_hex; }
    // The bytes decoded as a text string (UTF-16BE behind FE FF, else PDFDocEncoding) into UTF-8.
    std::string text() const;

private:
    std::string m_bytes;
    bool m_hex = false;
};

// A name without its slash, after #xx decoding.
class PdfName : public PdfBase {
public:
    explicit PdfName(std::string name = {}) : m_name(std::move(name)) {}
    PdfBaseType objectType() const override { return PdfBaseType::Name; }
    void write(PdfObjectWriter& writer) const override;
    const std::string& name() const { return m_name; }
    bool is(std::string_view n) const { return m_name == n; }

private:
    std::string m_name;
};

class PdfComment : public PdfBase {
public:
    explicit PdfComment(std::string text = {}) : m_text(std::move(text)) {}
    PdfBaseType objectType() const override { return PdfBaseType::Comment; }
    void write(PdfObjectWriter& writer) const override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Raw bytes written in hexadecimal form.
class PdfCustomBytes : public PdfBase {
public:
    explicit PdfCustomBytes(std::string data = {}) : m_data(std::move(data)) {}
    void write(PdfObjectWriter& writer) const override;
    const std::string& data() const { return m_data; }
    void setData(std::string d) {
        m_data = std::move(d);
        markChanged();
    }

protected:
    std::string m_data;
};

// Bytes that are encrypted on writing.
class PdfBytes : public PdfCustomBytes {
public:
    using PdfCustomBytes::PdfCustomBytes;
    void write(PdfObjectWriter& writer) const override;
};

// Bytes that are never encrypted on writing.
class PdfSpecialBytes : public PdfCustomBytes {
public:
    using PdfCustomBytes::PdfCustomBytes;
};

// Zero bytes reserved in the output; records where they were written so they can be patched.
class PdfPlaceHolder : public PdfCustomBytes {
public:
    explicit PdfPlaceHolder(size_t length) : PdfCustomBytes(std::string(length, '\0')) {}
    void write(PdfObjectWriter& writer) const override;
    int64_t offset() const { return m_offset; }

private:
    mutable int64_t m_offset = -1;
};

// "n g R", and also a cross-reference entry.
class PdfReference : public PdfBase {
public:
    PdfReference(int32_t number, int32_t generation, int64_t offset = 0, bool isFree = false)
        : PdfBase(number, generation), m_offset(offset), m_isFree(isFree) {}
    PdfBaseType objectType() const override { return PdfBaseType::IndirectReference; }
    void write(PdfObjectWriter& writer) const override;
    int64_t offset() const { return m_offset; }
    void setOffset(int64_t o) { m_offset = o; }
    bool isFree() const { return m_isFree; }
    void setFree(bool f) { m_isFree = f; }
    bool isSlot() const { return m_isSlot; }
    void setSlot(bool s) { m_isSlot = s; }

private:
    int64_t m_offset;
    bool m_isFree;
    bool m_isSlot = false;
};

// A cross-reference entry for an object stored inside an object stream.
class PdfStreamElement : public PdfReference {
public:
    PdfStreamElement(int32_t number, int32_t streamNumber, int32_t index)
        : PdfReference(number, 0), m_streamNumber(streamNumber), m_index(index) {}
    PdfBaseType objectType() const override { return PdfBaseType::StreamElement; }
    int32_t streamNumber() const { return m_streamNumber; }
    int32_t index() const { return m_index; }

private:
    int32_t m_streamNumber;
    int32_t m_index;
};

// The raw bytes between "obj" and "endobj", parsed later.
class PdfIndirectObject : public PdfBase {
public:
    PdfIndirectObject(int32_t number, int32_t generation, std::string data)
        : PdfBase(number, generation), m_data(std::move(data)) {}
    PdfBaseType objectType() const override { return PdfBaseType::IndirectObject; }
    const std::string& data() const { return m_data; }

private:
    std::string m_data;
};

class PdfArray : public PdfBase {
public:
    PdfArray() = default;
    explicit PdfArray(IPdfResolver* resolver) : m_resolver(resolver) {}
    PdfBaseType objectType() const override { return PdfBaseType::Array; }
    void write(PdfObjectWriter& writer) const override;

    size_t count() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    // The element with references resolved (none when out of range).
    Ref<PdfBase> get(size_t index) const;
    // The element as stored.
    const Ref<PdfBase>& raw(size_t index) const { return m_elements[index]; }
    const std::vector<Ref<PdfBase>>& elements() const { return m_elements; }

    Ref<PdfArray> getArray(size_t index) const;
    Ref<PdfDictionary> getDictionary(size_t index) const;
    Ref<PdfStream> getStream(size_t index) const;
    double getDouble(size_t index, double def = 0) const;
    int32_t getInteger(size_t index, int32_t def = kUndefined) const;
    std::string getName(size_t index) const;
    // Every element as a number (non-numbers give the undefined marker).
    std::vector<double> toDoubles() const;
    // The array's four numbers as a normalised rectangle; any other content gives the empty rectangle.
    PdfRectangle toRectangle() const;
    // Six numbers as a matrix; fewer give the identity.
    PdfMatrix toMatrix() const;

    void add(Ref<PdfBase> object);
    void add(int32_t value);
    void add(double value);
    void addName(std::string name);
    void addString(std::string bytes);
    void addNull();
    void addReference(int32_t number, int32_t generation = 0);
    void set(size_t index, Ref<PdfBase> object);
    void remove(size_t index);
    void clear() {
        m_elements.clear();
        markChanged();
    }
    void reserve(size_t n) { m_elements.reserve(n); }

    IPdfResolver* resolver() const { return m_resolver; }
    void setResolver(IPdfResolver* r) { m_resolver = r; }

private:
    std::vector<Ref<PdfBase>> m_elements;
    IPdfResolver* m_resolver = nullptr;
};

// Keys keep their insertion (file) order, so written output is deterministic.
class PdfDictionary : public PdfBase {
public:
    using Entry = std::pair<std::string, Ref<PdfBase>>;

    PdfDictionary() = default;
    explicit PdfDictionary(IPdfResolver* resolver) : m_resolver(resolver) {}
    PdfBaseType objectType() const override { return PdfBaseType::Dictionary; }
    void write(PdfObjectWriter& writer) const override;

    size_t count() const { return m_entries.size(); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const std::vector<Entry>& entries() const { return m_entries; }

    // The value with references resolved through the resolver; none when absent.
    Ref<PdfBase> get(std::string_view key) const;
    // The value as stored (a reference stays a reference).
    Ref<PdfBase> getRaw(std::string_view key) const;

    Ref<PdfArray> getArray(std::string_view key) const;
    Ref<PdfArray> getArray(std::string_view key, std::string_view altKey) const;
    Ref<PdfDictionary> getDictionary(std::string_view key) const;
    Ref<PdfStream> getStream(std::string_view key) const;
    bool getBoolean(std::string_view key, bool def = false) const;
    int32_t getInteger(std::string_view key, int32_t def = kUndefined) const;
    int32_t getInteger(std::string_view key, std::string_view altKey, int32_t def) const;
    double getDouble(std::string_view key, double def = 0) const;
    std::string getName(std::string_view key, std::string_view def = {}) const;
    // A string value's raw bytes (an array of strings joined with line breaks); else empty.
    std::string getBytes(std::string_view key) const;
    // The bytes decoded as a byte string (UTF-16BE behind FE FF, else Windows-1252) into UTF-8.
    std::string getString(std::string_view key, std::string_view def = {}) const;
    // The bytes decoded as a text string (UTF-16BE behind FE FF, else PDFDocEncoding) into UTF-8.
    std::string getTextString(std::string_view key) const;
    double getDate(std::string_view key) const;
    std::vector<double> getDoubleArray(std::string_view key) const;
    // Exactly n finite numbers into out; false (out partly written) for anything else.
    bool getNumbers(std::string_view key, double* out, size_t n) const;
    PdfRectangle getRectangle(std::string_view key) const;
    PdfRectangle getRectangle(std::string_view key, const PdfRectangle& def) const;
    PdfMatrix getMatrix(std::string_view key) const;
    // The object number of a reference value; kUndefined when the value is no reference.
    int32_t getReferenceNumber(std::string_view key) const;

    // Storing nothing stores null; the same object already stored is a no-op.
    void set(std::string key, Ref<PdfBase> object);
    void setInteger(std::string key, int32_t value); // skips the undefined marker
    void setDouble(std::string key, double value);
    void setBoolean(std::string key, bool value);
    void setName(std::string key, std::string name);
    void setString(std::string key, std::string bytes);         // skips empty
    void setTextString(std::string key, std::string_view utf8); // encodes; skips empty
    void setReference(std::string key, int32_t number, int32_t generation = 0);
    void setRectangle(std::string key, const PdfRectangle& r);
    void setMatrix(std::string key, const PdfMatrix& m);
    void setDate(std::string key, double date); // skips kNoDate
    bool remove(std::string_view key);
    void clear() {
        m_entries.clear();
        markChanged();
    }

    IPdfResolver* resolver() const { return m_resolver; }
    void setResolver(IPdfResolver* r) { m_resolver = r; }
    // The stream this dictionary belongs to (not counted).
    PdfStream* streamRef() const { return m_streamRef; }
    void setStreamRef(PdfStream* s) { m_streamRef = s; }

private:
    const Ref<PdfBase>* find(std::string_view key) const;

    std::vector<Entry> m_entries;
    IPdfResolver* m_resolver = nullptr;
    PdfStream* m_streamRef = nullptr;
};

class PdfStream : public PdfBase {
public:
    PdfStream();
    PdfStream(Ref<PdfDictionary> dictionary, std::string data, IPdfEncryptionInfo* encryption = nullptr);
    // A stream whose raw bytes stay where they are, in a buffer the stream shares (the file as
    // read): a document's streams then take no second copy of the file.
    PdfStream(Ref<PdfDictionary> dictionary, std::shared_ptr<const std::string> source,
              std::string_view bytes, IPdfEncryptionInfo* encryption = nullptr);
    ~PdfStream() override;
    PdfBaseType objectType() const override { return PdfBaseType::Stream; }
    void write(PdfObjectWriter& writer) const override;

    PdfDictionary* dictionary() const { return m_dictionary.get(); }
    const Ref<PdfDictionary>& dictionaryRef() const { return m_dictionary; }
    void setDictionary(Ref<PdfDictionary> d);
    // The raw bytes as in the file: still encoded, still encrypted.
    std::string_view rawData() const { return m_source ? m_view : std::string_view(m_data); }
    void setRawData(std::string data);
    IPdfEncryptionInfo* encryption() const { return m_encryption; }
    void setEncryption(IPdfEncryptionInfo* e) { m_encryption = e; }

    // The raw bytes decrypted with the stream's own object number.
    std::string decryptedData() const;
    // Decrypted (optionally), then run through the filter chain. Malformed data gives what the
    // filters could decode; the output is capped at maxOutput bytes.
    std::string decodedData(bool decrypt = true, size_t maxOutput = kDefaultMaxOutput) const;
    // Sets decoded data: stores it raw and drops /Filter and /DecodeParms.
    void setDecodedData(std::string data);

    static constexpr size_t kDefaultMaxOutput = size_t(1) << 30;

private:
    Ref<PdfDictionary> m_dictionary;
    std::string m_data;                          // own bytes, when there is no source
    std::shared_ptr<const std::string> m_source; // the buffer m_view lies in
    std::string_view m_view;
    IPdfEncryptionInfo* m_encryption = nullptr;
};

// Resolves a reference through a resolver; anything else is returned as is.
Ref<PdfBase> resolveObject(const Ref<PdfBase>& object, IPdfResolver* resolver);

} // namespace pdf
