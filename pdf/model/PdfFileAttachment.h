// A file carried by the document, as the viewer and the command line work with it: a handle on a
// file specification, with the display texts of its size and date, and loading from and saving
// to files and streams.
#pragma once

#include "pdf/model/PdfAnnotation.h"
#include "pdf/model/PdfFileSpecification.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace pdf {

// A /FileAttachment annotation of a page (ISO 32000-1 §12.5.6.15), as far as the attachment list
// needs it.
struct PdfAttachmentAnnotation : PdfAnnotation {
    int pageIndex = -1;                   // 0-based
    std::string description;              // /Desc
    std::string fileName;                 // the first of /UF, /F, /DOS, /Mac, /Unix that is a string
    std::string fileSystem;               // /FS when it is a string
    std::string iconName = "PushPin";     // /Name
    Ref<PdfDictionary> fileSpecification; // /FS when it is a dictionary

    // None when the dictionary is not a /FileAttachment annotation.
    static std::optional<PdfAttachmentAnnotation> read(const Ref<PdfDictionary>& annotation, int pageIndex);
};

class PdfFileAttachment {
public:
    // An attachment of its own with a new, empty specification.
    PdfFileAttachment();
    explicit PdfFileAttachment(std::shared_ptr<PdfFileSpecification> specification);

    PdfFileSpecification& specification() { return *m_specification; }
    const PdfFileSpecification& specification() const { return *m_specification; }
    const std::shared_ptr<PdfFileSpecification>& sharedSpecification() const { return m_specification; }
    // True while the attachment is not registered in the document's embedded-files tree.
    bool ownsSpecification() const { return m_ownsSpecification; }
    void setOwnsSpecification(bool owns) { m_ownsSpecification = owns; }

    // Where the list found it: the embedded-files key (raw bytes), and/or an annotation.
    const std::optional<std::string>& treeKey() const { return m_treeKey; }
    void setTreeKey(std::optional<std::string> key) { m_treeKey = std::move(key); }
    const std::optional<PdfAttachmentAnnotation>& annotation() const { return m_annotation; }
    void setAnnotation(std::optional<PdfAttachmentAnnotation> annotation) {
        m_annotation = std::move(annotation);
    }

    const std::string& fileName() const { return m_specification->fileName(); }
    const std::string& description() const { return m_specification->description(); }
    const std::string& mimeType() const { return m_specification->data().mimeType(); }
    double creationDate() const { return m_specification->data().creationDate(); }
    double modificationDate() const { return m_specification->data().modificationDate(); }
    int32_t size() const;
    bool hasData() const { return m_specification->data().hasData(); }
    // Decoded on first request; throws PdfException when it cannot be read.
    const std::string& data() const { return m_specification->data().data(); }

    void setFileName(std::string utf8) { m_specification->setFileName(std::move(utf8)); }
    void setDescription(std::string utf8) { m_specification->setDescription(std::move(utf8)); }
    void setCreationDate(double date) { m_specification->data().setCreationDate(date); }
    void setModificationDate(double date) { m_specification->data().setModificationDate(date); }
    void setData(std::string data) { m_specification->data().setData(std::move(data)); }

    // "2025-03-04 10:22", empty without a date.
    std::string modificationDateText() const { return formatDateTime(modificationDate()); }
    std::string sizeText() const { return formatSize(size()); }

    // "##0.##" of the size in GB, MB or KB (above 1073741824, 1048576, 1024 bytes), else the byte
    // count with "字节"; empty for 0 or less.
    static std::string formatSize(int64_t bytes);
    static std::string formatDateTime(double date);

    // The file's last path component becomes the file name, its bytes the data. Throws
    // PdfException when the file cannot be read.
    void loadFromFile(const std::filesystem::path& path);
    // The rest of the stream from its current position; the position is put back afterwards.
    void loadFromStream(std::istream& in);
    // Throws PdfException when the file cannot be written.
    void saveToFile(const std::filesystem::path& path) const;
    void saveToStream(std::ostream& out) const;

private:
    std::shared_ptr<PdfFileSpecification> m_specification;
    bool m_ownsSpecification = true;
    std::optional<std::string> m_treeKey;
    std::optional<PdfAttachmentAnnotation> m_annotation;
};

} // namespace pdf
