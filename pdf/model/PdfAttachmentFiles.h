// Writing an attachment's data to disk under a name the document proposes. A name from a document
// never becomes a path: only its last component is used (split at "/" and "\"), with control
// characters replaced, and "", "." and ".." replaced by a random 8.3 name, always inside the
// folder asked for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pdf {

class PdfDocument;
class PdfFileAttachment;

class PdfAttachmentFiles {
public:
    // Longest file name produced, in bytes (file systems allow 255; room is left for " (n)").
    static constexpr size_t kMaxNameBytes = 240;

    // The last path component of the name (split at "/" and "\", a drive letter dropped), control
    // characters as "_", cut to kMaxNameBytes at a
    // character boundary (keeping a short extension); empty when nothing usable is left
    // ("", ".", "..").
    static std::string safeFileName(std::string_view name);
    // Eight letters or digits, a dot and three more.
    static std::string randomShortName();
    // safeFileName, or randomShortName when that is empty.
    static std::string fileNameFor(const PdfFileAttachment& attachment);

    // Writes the data into the folder (created when missing; PdfException "Cannot create temp
    // directory" when it cannot be) under fileNameFor, replacing a file of that name. Returns the
    // path. The data is read first, so a document error leaves nothing behind.
    static std::filesystem::path writeReplacing(const PdfFileAttachment& attachment,
                                                const std::filesystem::path& folder);
    // Like writeReplacing, but an existing name gets " (2)", " (3)" ... before its extension and
    // nothing is ever overwritten.
    static std::filesystem::path writeUnique(const PdfFileAttachment& attachment,
                                             const std::filesystem::path& folder);
    // The viewer's open operation: writes into the document's temporary folder (replacing).
    static std::filesystem::path writeForOpening(PdfDocument& document, const PdfFileAttachment& attachment);
};

} // namespace pdf
