// Saving a loaded document (see PdfDocumentWriter): as a complete new file, with or without
// object streams, or as a revision appended to the file's own bytes (an incremental update, which
// keeps existing signatures valid). Security is kept, removed or replaced; a file is replaced only
// once the new one is completely written.
#pragma once

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfOutputStream.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/crypto/PdfCertificate.h"

#include <array>
#include <functional>
#include <string>

namespace pdf {

class PdfDocument;
class PdfDocumentWriter;

// Signing on save: an "adbe.pkcs7.sha1" signature made with the certificate's private key. The
// saved copy gets a new signature field (a widget on the page, invisible without a rectangle);
// the spaces for its /Contents and /ByteRange are reserved while the file is written and filled
// in afterwards, from one pass over the written file. A signature that cannot be made or does not
// fit its space fails the save.
struct PdfSignatureOptions {
    bool enabled = false;
    crypto::Certificate certificate;
    std::string reason, location, contactInfo;
    int pageIndex = 0;                      // 0-based page of the widget
    std::array<double, 4> rect{0, 0, 0, 0}; // left, bottom, right, top; all 0: invisible
    // When not empty: the full name of an existing empty signature field that takes the signature
    // (with its own widget) instead of a new field; pageIndex and rect are then not used.
    std::string fieldName;
};

// The certificate that a signature is made with must allow digital signatures and carry its
// private key; a null certificate clears the choice. Anything else throws X509Exception with
// kCertificateCannotSignMessage and leaves the options as they were.
void setSigningCertificate(PdfSignatureOptions& options, const crypto::Certificate& certificate);
inline constexpr const char* kCertificateCannotSignMessage =
    "The certificate cannot be used for the digital signature";
inline constexpr const char* kSignatureFailedMessage =
    "Cannot sign the document. The signature could not be made.";
inline constexpr const char* kSignatureTooLongMessage =
    "Cannot sign the document. The signature does not fit the space reserved for it.";

// How a document is written.
enum class PdfSaveMode {
    // A revision appended when the document is signed (its signatures stay valid) or being signed
    // beside existing signatures; otherwise complete.
    Automatic,
    Complete,
    // The file's bytes unchanged, then the changed and new objects and a cross-reference section
    // of the file's own kind. A file whose cross-reference data cannot be trusted is saved
    // completely instead (PdfSaveResult::appendObstacle says why).
    Incremental,
};
// Whether a complete save packs objects into object streams (with a cross-reference stream).
enum class PdfObjectStreams { AsSource, On, Off };

// Why a save was refused; the exception's text is the engine's own wording.
enum class PdfSaveProblem {
    // A complete save would drop the document's signatures, and removing them was not allowed.
    SignedDocument,
    // A new revision cannot carry changed security.
    SecurityNeedsCompleteSave,
    // Signatures could only be kept by appending a revision, and the file's cross-reference data
    // cannot take one.
    SignedDocumentDamaged,
    // A certifying signature does not permit the change (PdfSaveException::detail says which).
    ChangeNotPermitted,
    // Pages the document shows would not be written.
    PagesWouldBeLost,
    // The signature field to sign into does not exist, is no signature field, or is signed.
    NoSuchSignatureField,
    SignatureFieldSigned,
};

class PdfSaveException : public PdfException {
public:
    PdfSaveException(PdfSaveProblem problem, const std::string& message, std::string detail = {})
        : PdfException(message), m_problem(problem), m_detail(std::move(detail)) {}
    PdfSaveProblem problem() const { return m_problem; }
    const std::string& detail() const { return m_detail; }

private:
    PdfSaveProblem m_problem;
    std::string m_detail;
};

struct PdfSaveOptions {
    PdfSaveMode mode = PdfSaveMode::Automatic;
    PdfObjectStreams objectStreams = PdfObjectStreams::AsSource;

    // Keep: an encrypted document stays encrypted exactly as it was (method, O, U, P, ID, key).
    // Remove: written without encryption. Set: encrypted anew with the fields below. Removing
    // and changing need the owner password of an encrypted document.
    enum class Security { Keep, Remove, Set };
    Security security = Security::Keep;
    PdfEncryptionMethod method = PdfEncryptionMethod::RC4_128;
    std::string userPassword, ownerPassword;
    PdfDocumentPermissions permissions = kAllPermissions;

    // A complete save of a signed document deletes its signatures (the signed signature fields;
    // empty ones stay) only when this is set; otherwise it is refused. Saves that append a
    // revision keep every signature.
    bool allowSignatureRemoval = false;
    PdfSignatureOptions signature;
    // Clears the document's modified state after a successful save.
    bool resetModified = true;
    // When not empty, the information dictionary's /Producer.
    std::string producer;
    // Percentages, never decreasing.
    std::function<void(int)> progress;
};

struct PdfSaveResult {
    // A revision was appended to the file's bytes.
    bool incremental = false;
    // Why a requested revision was written as a complete file instead; None otherwise.
    PdfDocumentRepository::AppendObstacle appendObstacle = PdfDocumentRepository::AppendObstacle::None;
    size_t objects = 0;
    // References to objects that could not be read or do not exist; written as null.
    size_t unreadableObjects = 0;
};

inline constexpr const char* kSignedDocumentMessage =
    "The document has a digital signature and cannot be saved. To remove the signature and save the "
    "document, call the method again and pass True for the AAllowSignatureRemoval parameter.";
inline constexpr const char* kSecurityNeedsCompleteSaveMessage =
    "The document's security cannot change in a revision appended to the file; it needs a complete save.";
inline constexpr const char* kSignedDocumentDamagedMessage =
    "The document has a digital signature, and its cross-reference data is damaged: a revision cannot "
    "be appended to keep the signature, and a complete save would remove it.";
inline constexpr const char* kChangeNotPermittedMessage =
    "The document's certifying signature does not permit this change.";
inline constexpr const char* kPagesWouldBeLostMessage = "The document cannot be saved without losing pages.";
inline constexpr const char* kIncompleteSignatureMessage =
    "Cannot sign the document. The signature information is incomplete.";
inline constexpr const char* kOwnerPasswordNeededMessage = "更改或删除文档的安全设置需要所有者密码.";

// Writes the document to the file: a temporary file beside it is written, synced and renamed
// over it, so a failure leaves the file as it was. The file may be the one the document was
// loaded from. Every precondition is checked before anything is written. Throws PdfException
// (PdfEncryptionException for security) on failure.
PdfSaveResult saveDocument(PdfDocument& document, const std::string& path,
                           const PdfSaveOptions& options = {});
PdfSaveResult saveDocument(PdfDocument& document, PdfOutputStream& out, const PdfSaveOptions& options = {});

// Object numbers of the signed signature fields of the interactive form (those with a value) and
// of their widgets.
std::vector<int32_t> signatureFieldObjects(PdfDocument& document);

} // namespace pdf
