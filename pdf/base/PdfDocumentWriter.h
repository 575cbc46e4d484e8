// Writes a document anew as one classic PDF file: header, every object reachable from the
// information dictionary, the catalog and the encryption dictionary, one cross-reference table
// and the trailer. Objects are numbered 1, 2, 3 ... in the order the writer first meets them;
// no incremental sections, object streams or cross-reference streams are written.
//
// The writer reads the source document's objects through its repository and copies them.
// References inside written forms name source objects by their source numbers; objects that
// exist only for the output are wrapped in PdfWriterIndirect. The save code replaces the written
// form of single source objects (a page with a new rotation, the catalog with new metadata).
//
// Stream data keeps its filters and bytes; data without a filter is Flate-compressed. Output
// goes to a PdfOutputStream in pieces of at most one object plus the buffer.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfOutputStream.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdf {

class PdfDocumentRepository;
class PdfSecurityHandler;

// An object that gets its own number in the output; written as a reference where it is used.
class PdfWriterIndirect : public PdfBase {
public:
    explicit PdfWriterIndirect(Ref<PdfBase> object) : m_object(std::move(object)) {}
    const Ref<PdfBase>& object() const { return m_object; }

private:
    Ref<PdfBase> m_object;
};

// A reserved space of zero bytes (white space to a reader), written raw and never encrypted. The
// writer records where in the output it wrote the space, so that it can be filled in once the
// whole file is written (the signature's /Contents and /ByteRange).
class PdfWriterPlaceholder : public PdfBase {
public:
    explicit PdfWriterPlaceholder(size_t size) : m_size(size) {}
    size_t size() const { return m_size; }
    // The output position of the first byte; -1 until written.
    int64_t offset() const { return m_offset; }
    void setOffset(int64_t offset) const { m_offset = offset; }

private:
    size_t m_size;
    mutable int64_t m_offset = -1;
};

// Stream data that must not be compressed (XMP packets stay readable).
inline constexpr const char* kWriterNoCompressKey = "\x01nocompress";

class PdfDocumentWriter {
public:
    // Dictionaries and arrays nested deeper than this are cut (written as null).
    static constexpr int kMaxDepth = 256;

    PdfDocumentWriter(PdfDocumentRepository& source, PdfOutputStream& out);

    void setVersion(std::string version) { m_version = std::move(version); }
    // Strings and streams are encrypted with the handler; the dictionary becomes object 3 and
    // is itself never encrypted.
    void setEncryption(PdfSecurityHandler* handler, Ref<PdfDictionary> dictionary);
    // The trailer's /ID; nothing is written when both are empty.
    void setFileId(std::string first, std::string second);
    // The written form of a source object, in place of the object itself.
    void replace(int32_t sourceNumber, Ref<PdfBase> form);
    // A source object left out: references to it are dropped from arrays and written as null
    // elsewhere.
    void exclude(int32_t sourceNumber);
    // Percentages after each written object; never decreasing.
    void setProgress(std::function<void(int)> progress) { m_progress = std::move(progress); }

    // Writes the whole file. info and catalog are the written forms of those two (source
    // references or new objects).
    void write(const Ref<PdfBase>& info, const Ref<PdfBase>& catalog);

    // Source objects referenced but unreadable (written as null), after write().
    size_t unreadableCount() const { return m_unreadable; }
    size_t objectCount() const { return m_items.size(); }

private:
    struct Item {
        Ref<PdfBase> object;      // a new object, or null for a source object
        int32_t sourceNumber = 0; // source number when object is null
    };

    // 0 when the source object cannot be read.
    int32_t registerSource(int32_t number);
    int32_t registerNew(const Ref<PdfBase>& object);
    void writeObject(int32_t number, const Item& item);
    void writeValue(const PdfBase* value, int depth);
    void writeStream(const PdfStream& stream, int depth);
    void emit(std::string_view bytes);
    void flushBuffer();
    // The handler for the current object; none for the encryption dictionary itself.
    PdfSecurityHandler* encryptor() const { return m_current == m_encryptNumber ? nullptr : m_encryption; }

    PdfDocumentRepository& m_source;
    PdfOutputStream& m_out;
    std::string m_version = "1.7";
    PdfSecurityHandler* m_encryption = nullptr;
    Ref<PdfDictionary> m_encryptDictionary;
    std::string m_id1, m_id2;
    std::function<void(int)> m_progress;

    std::vector<Item> m_items;
    std::unordered_map<int32_t, int32_t> m_sourceNumbers;     // source number -> output number
    std::unordered_map<const PdfBase*, int32_t> m_newNumbers; // new object -> output number
    std::unordered_map<int32_t, Ref<PdfBase>> m_replacements;
    std::unordered_set<int32_t> m_excluded;
    std::unordered_set<int32_t> m_unreadableNumbers;
    size_t m_unreadable = 0;

    std::string m_buffer;
    int64_t m_bufferStart = 0; // output position of m_buffer[0]
    int32_t m_current = 0;     // number of the object being written
    int32_t m_encryptNumber = 0;
};

} // namespace pdf
