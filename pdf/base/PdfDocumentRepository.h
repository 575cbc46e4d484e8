// The object repository of one open file: the whole file in memory, its cross-reference data
// (classic tables, cross-reference streams, hybrid files, object streams), and every indirect
// object parsed on first lookup and kept. A damaged file gets its object table rebuilt by
// scanning the bytes for "n g obj" (repair()).
//
// Threads: every lookup and lazy load runs under lock(), a recursive mutex (a lookup re-enters
// itself while a stream's /Length is resolved). The security handler's own lock is always taken
// after this one.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfSecurityHandler;

class PdfDocumentRepository : public IPdfResolver {
public:
    // Object numbers above this are not accepted from a file (ISO 32000-1, Annex C limits).
    static constexpr int32_t kMaxObjectNumber = 8388607;

    explicit PdfDocumentRepository(std::string bytes = {});
    ~PdfDocumentRepository() override;
    PdfDocumentRepository(const PdfDocumentRepository&) = delete;
    PdfDocumentRepository& operator=(const PdfDocumentRepository&) = delete;

    // ---- opening -----------------------------------------------------------------------
    // Finds "%PDF-" and reads the version ("1.0" ... "1.7"; anything else reads as "1.7").
    // Throws PdfAbortException when there is no header.
    void readHeader();
    // Finds the last section through "startxref" and follows the /Prev chain (loop-safe).
    // Throws PdfAbortException when no section can be read.
    void readCrossReferences();
    // Rebuilds the object table by scanning the file, and the trailer from the last trailer
    // found (or from a cross-reference stream's dictionary, or the catalog object itself).
    // Throws PdfAbortException when nothing usable is found.
    void repair();
    bool wasRepaired() const { return m_repaired; }

    // Why a new revision cannot simply be added to the file's bytes (its cross-reference data
    // would not be found or not be trusted by readers); None when it can.
    enum class AppendObstacle { None, Repaired, SectionMisplaced, ChainLoops, BytesBeforeHeader };
    AppendObstacle appendObstacle() const;
    // The offset of the newest cross-reference section as "startxref" states it.
    int64_t lastSectionOffset() const { return m_lastSectionOffset; }
    // The newest section is a cross-reference stream (not a classic table).
    bool lastSectionIsStream() const { return m_lastSectionIsStream; }
    // Some objects of the file are stored in object streams.
    bool hasObjectStreams() const { return m_hasObjectStreams; }

    const std::string& data() const { return m_data; }
    std::string version() const { return m_version; }
    // The newest trailer (from the chain or the repair scan); never null after opening.
    Ref<PdfDictionary> trailer() const { return m_trailer; }
    int32_t rootNumber() const { return m_rootNumber; }
    int32_t infoNumber() const { return m_infoNumber; }
    // The /Encrypt dictionary, loaded without decryption; null when the file is not encrypted.
    Ref<PdfDictionary> encryptionDictionary();
    // The first string of the trailer's /ID (empty when absent).
    std::string firstFileId();

    // From now on strings and streams of objects read from the file are decrypted with the
    // handler (not owned). Objects loaded before are dropped and read again, except the
    // encryption dictionary itself.
    void setSecurityHandler(PdfSecurityHandler* handler);
    PdfSecurityHandler* securityHandler() const { return m_security; }

    // ---- objects --------------------------------------------------------------------------
    // The object for a number, parsed on first use; null for free, unknown or unreadable
    // numbers, and for an object asked for again while it is being loaded on this thread.
    Ref<PdfBase> getObject(int32_t number);
    Ref<PdfDictionary> getDictionary(int32_t number); // a stream gives its dictionary
    Ref<PdfStream> getStream(int32_t number);
    Ref<PdfBase> resolveReference(int32_t number, int32_t generation) override;

    // Gives the object the next free number and stores it; returns the number.
    int32_t addObject(Ref<PdfBase> object);
    void removeObject(int32_t number);
    size_t objectCount() const;
    int32_t maxObjectNumber() const;
    // Numbers of all entries that are in use (in the file or added), ascending.
    std::vector<int32_t> objectNumbers() const;

    // ---- what changed since the file was read ----------------------------------------------
    // Objects added, and loaded objects with a change mark in their own values (see
    // PdfBase::markChanged), ascending.
    std::vector<int32_t> changedObjectNumbers() const;
    // The object as the file has it, parsed anew (edits made since do not show); null for added
    // objects and what cannot be read.
    Ref<PdfBase> originalObject(int32_t number);
    // The generation of an entry (0 for added objects and unknown numbers).
    int32_t generationOf(int32_t number) const;
    // The /Encrypt value of the newest trailer as stored (a reference or a dictionary), or null.
    Ref<PdfBase> trailerEncryptValue() const;

    // True when the object has been parsed (for tests of lazy loading).
    bool isLoaded(int32_t number) const;

    std::recursive_mutex& lock() const { return m_lock; }

    // ---- helpers shared with the model ---------------------------------------------------------
    // Numbers of the first object whose dictionary has /Type /Catalog, found by scanning the
    // in-use entries; kUndefined when there is none.
    int32_t findCatalogNumber();
    // Where an object sits in the file, for ordering objects by file position: its offset, and for
    // an object of an object stream the stream's offset and the index inside it. {-1, 0} when the
    // object is not from the file.
    std::pair<int64_t, int32_t> filePosition(int32_t number) const;
    // False when the object certainly does not contain the text: an object in the file whose first
    // bytes (up to the end of its dictionary's usual length) lack it. True for everything else.
    bool mayContain(int32_t number, std::string_view text) const;

private:
    enum class EntryKind : uint8_t { Free, InFile, Compressed, Loaded };
    struct Entry {
        EntryKind kind = EntryKind::Free;
        int32_t generation = 0;
        int64_t offset = 0;                     // InFile: file offset
        int32_t streamNumber = 0;               // Compressed: the object stream
        int32_t index = 0;                      // Compressed: the index inside it
        Ref<PdfBase> object;                    // Loaded
        EntryKind loadedFrom = EntryKind::Free; // what a Loaded entry was before
    };
    struct ObjectStream {
        std::vector<std::pair<int32_t, Ref<PdfBase>>> objects; // number, object, in order
    };

    // Cross-reference reading (PdfCrossReferenceReader.cpp).
    bool readSection(int64_t offset, Ref<PdfDictionary>& trailer);
    bool readTableAt(size_t pos, Ref<PdfDictionary>& trailer);
    bool readXRefStreamAt(size_t pos, Ref<PdfDictionary>& trailer);
    void addEntry(int32_t number, Entry entry, bool replace);
    void useTrailer(const Ref<PdfDictionary>& trailer);
    int64_t findStartXRef() const;
    bool readSlotAt(size_t pos, int32_t& number, int32_t& generation, size_t& end) const;
    Ref<PdfDictionary> parseTrailerAfter(size_t pos);

    // Object loading (PdfDocumentRepository.cpp).
    Ref<PdfBase> loadLocked(int32_t number);
    Ref<PdfBase> readObjectAt(size_t offset, int32_t number, int32_t generation);
    bool isObjectHeaderAt(size_t offset, int32_t number, int32_t generation) const;
    int64_t searchObject(int32_t number, int32_t generation);
    // Every "n g obj" header of the file, in file order (the repair scan and the object index).
    std::vector<std::pair<int32_t, size_t>> scanObjectHeaders() const;
    const ObjectStream* openObjectStream(int32_t streamNumber);
    // Parses an object stream's objects without keeping them.
    std::unique_ptr<ObjectStream> parseObjectStream(PdfStream& stream);

    // The file as read, shared with the streams that keep views into it; m_data names it.
    std::shared_ptr<const std::string> m_file;
    const std::string& m_data;
    std::string m_version = "1.7";
    size_t m_headerPosition = 0;
    int64_t m_positionOffset = 0;
    bool m_repaired = false;
    int64_t m_lastSectionOffset = -1;
    bool m_lastSectionIsStream = false;
    bool m_sectionIsStream = false;  // what the section read last was
    bool m_sectionMisplaced = false; // some section was not at its stated offset
    bool m_chainLoops = false;
    bool m_hasObjectStreams = false;

    Ref<PdfDictionary> m_trailer;
    int32_t m_rootNumber = kUndefined;
    int32_t m_infoNumber = kUndefined;
    Ref<PdfDictionary> m_encryptDictionary;
    int32_t m_encryptNumber = kUndefined;
    PdfSecurityHandler* m_security = nullptr;

    std::unordered_map<int32_t, Entry> m_entries;
    std::unordered_map<int32_t, std::unique_ptr<ObjectStream>> m_objectStreams;
    std::unordered_map<int32_t, int64_t> m_foundOffsets; // lost objects found by searching
    // After a few lost objects, one scan indexes every header (number -> last offset), so a file
    // whose offsets are all shifted costs one pass instead of one pass per object.
    int m_searches = 0;
    bool m_indexBuilt = false;
    std::unordered_map<int32_t, int64_t> m_headerIndex;
    int32_t m_maxNumber = 0;
    mutable std::recursive_mutex m_lock;
};

} // namespace pdf
