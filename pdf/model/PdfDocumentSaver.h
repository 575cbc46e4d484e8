// Saving a loaded document as a complete new PDF file (see PdfDocumentWriter), with its
// security kept, removed or replaced, and the file replaced only once it is completely written.
#pragma once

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

struct PdfSaveOptions {
    // Keep: an encrypted document stays encrypted exactly as it was (method, O, U, P, ID, key).
    // Remove: written without encryption. Set: encrypted anew with the fields below. Removing
    // and changing need the owner password of an encrypted document.
    enum class Security { Keep, Remove, Set };
    Security security = Security::Keep;
    PdfEncryptionMethod method = PdfEncryptionMethod::RC4_128;
    std::string userPassword, ownerPassword;
    PdfDocumentPermissions permissions = kAllPermissions;

    // Signature fields are deleted from the saved copy only when this is set; otherwise a
    // signed document is refused.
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
    size_t objects = 0;
    // References to objects that could not be read or do not exist; written as null.
    size_t unreadableObjects = 0;
};

inline constexpr const char* kSignedDocumentMessage =
    "The document has a digital signature and cannot be saved. To remove the signature and save the "
    "document, call the method again and pass True for the AAllowSignatureRemoval parameter.";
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

// Object numbers of the signature fields of the interactive form and of their widgets.
std::vector<int32_t> signatureFieldObjects(PdfDocument& document);

} // namespace pdf
