// File specifications (ISO 32000-1 §7.11.3) and their embedded file streams (§7.11.4): the file
// name, description and parameters of a file carried by the document, and its data, decoded on
// first request and kept.
//
// Threads: reading happens on one thread (the one building the attachment list); the data is
// loaded under a lock, so several threads may ask for it. Setters are for the GUI thread.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <mutex>
#include <string>

namespace pdf {

class PdfDocument;
class PdfDocumentRepository;
class PdfFileSpecification;

// /AFRelationship (ISO 32000-2 §14.13.2); Source when absent or unknown.
enum class PdfAssociatedFileRelationship {
    Source,
    Data,
    Alternative,
    Supplement,
    EncryptedPayload,
    Unspecified
};

// The embedded file stream of a specification.
class PdfFileSpecificationData {
public:
    // Decoded data above this size is refused instead of being cut short silently.
    static constexpr size_t kMaxDataSize = size_t(1) << 30;

    explicit PdfFileSpecificationData(PdfFileSpecification* owner) : m_owner(owner) {}
    PdfFileSpecificationData(const PdfFileSpecificationData&) = delete;
    PdfFileSpecificationData& operator=(const PdfFileSpecificationData&) = delete;

    // Takes the stream's /Subtype and /Params (/Size, /CreationDate, /ModDate); the data itself is
    // read on first request.
    void read(const Ref<PdfStream>& stream);

    double creationDate() const { return m_creationDate; }
    double modificationDate() const { return m_modificationDate; }
    const std::string& mimeType() const { return m_mimeType; }
    // The declared /Params /Size, or the length of data set later; 0 when unknown.
    int32_t size() const { return m_size; }
    // True when there is a stream to read or data was set.
    bool hasData() const;
    Ref<PdfStream> dataStream() const { return m_dataStream; }

    // The whole stream decrypted and run through its filters, kept after the first request.
    // Throws PdfException when the data is larger than kMaxDataSize or cannot be decrypted.
    const std::string& data() const;

    // These set the modification date to now (except setModificationDate itself) and report
    // {Modified, Attachments} to the document.
    void setData(std::string data);
    void setCreationDate(double date);
    void setModificationDate(double date);
    void setMimeType(std::string mimeType);

private:
    friend class PdfFileSpecification;

    PdfFileSpecification* m_owner;
    double m_creationDate = kNoDate;
    double m_modificationDate = kNoDate;
    mutable std::string m_data;
    mutable bool m_loaded = false;
    Ref<PdfStream> m_dataStream;
    std::string m_mimeType;
    int32_t m_size = 0;
    Ref<PdfStream> m_ownStream; // the stream made by PdfFileSpecification::makeDictionary
    mutable std::mutex m_lock;
};

class PdfFileSpecification {
public:
    explicit PdfFileSpecification(PdfDocument* document = nullptr);
    PdfFileSpecification(const PdfFileSpecification&) = delete;
    PdfFileSpecification& operator=(const PdfFileSpecification&) = delete;

    // Reads a file specification dictionary. One without /Type, or with /Type /F, is not read
    // further (the specification stays empty). Unreadable parts are left empty.
    void read(const Ref<PdfDictionary>& dictionary);

    const std::string& fileName() const { return m_fileName; } // UTF-8
    const std::string& description() const { return m_description; }
    const std::string& fileSystem() const { return m_fileSystem; }
    int32_t index() const { return m_index; } // /CI /Index; 0 when none
    PdfAssociatedFileRelationship relationship() const { return m_relationship; }
    PdfFileSpecificationData& data() { return m_data; }
    const PdfFileSpecificationData& data() const { return m_data; }
    // The dictionary read, or the one made when the specification was registered in the document.
    Ref<PdfDictionary> dictionary() const { return m_dictionary; }

    // A new value sets the modification date to now and reports {Modified, Attachments}.
    void setFileName(std::string utf8);
    void setDescription(std::string utf8);
    void setRelationship(PdfAssociatedFileRelationship relationship);

    PdfDocument* document() const { return m_document; }
    void setDocument(PdfDocument* document) { m_document = document; }

    // Makes the dictionaries the document stores for this specification (/Type /Filespec, /Desc,
    // /FS, /F, /AFRelationship, /EF with /F, /CI) and keeps them as dictionary(); the embedded file
    // and /CI become new objects of the repository. Later changes are written into the same
    // dictionary, so a name tree that refers to it stays current.
    Ref<PdfDictionary> makeDictionary(PdfDocumentRepository& repository);

    // Cuts the ties to the document (when the specification leaves it): later changes are not
    // reported, and a new makeDictionary writes new objects.
    void detach();

    // Called by the data and the setters.
    void changed();

    static std::string relationshipName(PdfAssociatedFileRelationship relationship);

private:
    void writeDictionary();

    PdfDocument* m_document;
    std::string m_description;
    std::string m_fileName;
    PdfFileSpecificationData m_data{this};
    std::string m_fileSystem;
    int32_t m_index = 0;
    PdfAssociatedFileRelationship m_relationship = PdfAssociatedFileRelationship::Source;
    Ref<PdfDictionary> m_dictionary;
    Ref<PdfDictionary> m_ciDictionary;
    PdfDocumentRepository* m_writtenTo = nullptr; // set once makeDictionary ran
};

} // namespace pdf
