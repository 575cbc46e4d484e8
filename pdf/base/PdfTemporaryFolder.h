// The document's private temporary folder (for attachments handed to other programs, font files
// that must live on disk): created on first use as <temp>/calvarix-XXXXXX, readable by the user
// only, and removed with everything in it when the document is closed.
//
// One per document through PdfDocument::store<PdfTemporaryFolder>().
#pragma once

#include <filesystem>
#include <mutex>

namespace pdf {

class PdfTemporaryFolder {
public:
    PdfTemporaryFolder() = default;
    ~PdfTemporaryFolder();
    PdfTemporaryFolder(const PdfTemporaryFolder&) = delete;
    PdfTemporaryFolder& operator=(const PdfTemporaryFolder&) = delete;

    // The folder, created when asked for the first time (mode 0700). Throws PdfException
    // ("Cannot create temp directory") when it cannot be created.
    std::filesystem::path path();
    // The folder when it was created, else empty.
    std::filesystem::path existingPath() const;

private:
    mutable std::mutex m_lock;
    std::filesystem::path m_path;
};

} // namespace pdf
