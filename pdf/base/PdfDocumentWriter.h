// Writes a document in one of three forms:
// - complete: header, every object reachable from the information dictionary, the catalog and
//   the encryption dictionary, one cross-reference table and the trailer. Objects are numbered
//   1, 2, 3 ... in the order the writer first meets them;
// - complete with object streams: the same objects, those that may be packed (no streams, not
//   the encryption dictionary, nothing patched after writing) in object streams of up to 100
//   objects, and a cross-reference stream instead of the table;
// - a revision appended to the file's bytes (an incremental update): the given source objects
//   with their own numbers and generations, objects new to the output numbered after the
//   source's highest number, and a cross-reference section of the file's kind (table or
//   stream) whose trailer points back to the file's last one with /Prev.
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

    // Complete saves pack objects into object streams and end with a cross-reference stream.
    void setObjectStreams(bool on) { m_objectStreams = on; }

    // Writes the whole file. info and catalog are the written forms of those two (source
    // references or new objects).
    void write(const Ref<PdfBase>& info, const Ref<PdfBase>& catalog);

    // What an appended revision continues.
    struct Revision {
        int64_t previousSection = -1; // /Prev: the file's last cross-reference section
        bool xrefStream = false;      // that section is a cross-reference stream
        int32_t size = 0;             // the file's /Size
        int32_t rootNumber = 0;
        int32_t infoNumber = 0; // 0 when none
        Ref<PdfBase> encrypt;   // the trailer's /Encrypt as stored, or null
    };
    // Writes a revision after what the output already holds (the file's bytes): the source
    // objects listed (replaced forms where given), and what they refer to that is new. Strings
    // and streams are encrypted with the handler of setEncryption, whose dictionary is not
    // written again.
    void writeRevision(const Revision& revision, const std::vector<int32_t>& sourceNumbers);

    // Source objects referenced but unreadable (written as null), after write().
    size_t unreadableCount() const { return m_unreadable; }
    size_t objectCount() const { return m_items.size(); }

private:
    struct Item {
        Ref<PdfBase> object;      // a new object, or null for a source object
        int32_t sourceNumber = 0; // source number when object is null
        int32_t number = 0;       // in the output
        int32_t generation = 0;
    };
    // Where an object of the output is: type 1 (offset) or 2 (object stream and index).
    struct Location {
        uint8_t type = 0;
        int64_t field2 = 0;
        int32_t field3 = 0;
    };
    // An object stream being filled.
    struct PackedObjects {
        std::string offsets, body;
        std::vector<int32_t> numbers;
    };

    // 0 when the source object cannot be read.
    int32_t registerSource(int32_t number);
    int32_t registerNew(const Ref<PdfBase>& object);
    int32_t nextNumber();
    void writeItems();
    void writeObject(const Item& item);
    bool packable(const Item& item, const Ref<PdfBase>& object) const;
    void pack(const Item& item, const Ref<PdfBase>& object);
    // Turns the objects packed so far into an object stream item; false when there are none.
    bool closeObjectStream();
    Ref<PdfBase> objectOf(const Item& item) const;
    // The trailer's entries after "<<" (without /Size, /Prev and the stream's own keys).
    std::string trailerEntries(int32_t rootNumber, int32_t infoNumber, const std::string& encrypt) const;
    void writeXRefTable(const std::string& trailerEntries, int64_t previous);
    void writeXRefStream(const std::string& trailerEntries, int64_t previous, bool all);
    void writeValue(const PdfBase* value, int depth);
    void writeStream(const PdfStream& stream, int depth);
    void emit(std::string_view bytes);
    void flushBuffer();
    // The handler for the current object; none for the encryption dictionary itself.
    PdfSecurityHandler* encryptor() const {
        return m_current == m_encryptNumber || m_packing ? nullptr : m_encryption;
    }

    PdfDocumentRepository& m_source;
    PdfOutputStream& m_out;
    std::string m_version = "1.7";
    PdfSecurityHandler* m_encryption = nullptr;
    Ref<PdfDictionary> m_encryptDictionary;
    std::string m_id1, m_id2;
    std::function<void(int)> m_progress;

    bool m_objectStreams = false;
    bool m_revision = false;                       // numbers are the source's own
    bool m_packing = false;                        // the value being written goes into an object stream
    std::unordered_set<int32_t> m_revisionSources; // source objects the revision writes
    int32_t m_nextRevisionNumber = 0;
    int32_t m_size = 0; // the output's /Size
    PackedObjects m_packed;
    std::unordered_map<int32_t, Location> m_locations;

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
    int32_t m_currentGeneration = 0;
    int32_t m_encryptNumber = 0;
};

} // namespace pdf
