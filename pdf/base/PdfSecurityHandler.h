// The standard security handler: password checks, keys, decryption and encryption of strings
// and streams (revisions 2 to 6: RC4 40/128-bit, AES-128, AES-256).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pdf {

// What the document's permission flags grant, one bit per value (a PdfDocumentPermissions set).
enum class PdfDocumentPermission : uint8_t {
    AllowPrint = 0,
    AllowPrintHighResolution = 1,
    AllowCopyContent = 2,
    AllowEditContent = 3,
    AllowExtractContent = 4,
    AllowAddOrModifyTextAnnotations = 5,
    AllowFillFields = 6,
    AllowAssembleDocument = 7,
};
using PdfDocumentPermissions = uint8_t;
inline constexpr PdfDocumentPermissions permissionBit(PdfDocumentPermission p) {
    return PdfDocumentPermissions(1u << unsigned(p));
}
inline constexpr PdfDocumentPermissions kAllPermissions = 0xFF;

// The algorithm families: RC4 40-bit (V 1), RC4 up to 128-bit (V 2), AES (V 4 and 5).
enum class PdfEncryptionAlgorithmType { RC40Bit = 0, RC128Bit = 1, AES = 2 };

// What a document is encrypted with when it is saved with new security.
enum class PdfEncryptionMethod { RC4_40, RC4_128, AES_128, AES_256 };

// The message of a refused password.
inline constexpr const char* kWrongPasswordMessage = "提供的密码不正确.";

class PdfSecurityHandler : public IPdfEncryptionInfo {
public:
    // Reads an /Encrypt dictionary (/Filter /Standard). Unsupported or malformed dictionaries
    // throw PdfEncryptionException.
    static std::unique_ptr<PdfSecurityHandler> create(const PdfDictionary& encrypt, std::string firstFileId);
    // A handler for saving: RC128Bit gives RC4 128-bit revision 3, RC40Bit RC4 40-bit revision 2;
    // AES throws PdfEncryptionException. An empty owner password takes the user password. The
    // handler is authenticated as owner.
    static std::unique_ptr<PdfSecurityHandler> createForWriting(PdfEncryptionAlgorithmType type,
                                                                std::string firstFileId,
                                                                PdfDocumentPermissions permissions,
                                                                const std::string& ownerPasswordUtf8,
                                                                const std::string& userPasswordUtf8);
    // A handler for saving with any of the four methods: RC4 40-bit (V 1, R 2), RC4 128-bit (V 2,
    // R 3), AES-128 (V 4, R 4, crypt filter AESV2) and AES-256 (V 5, R 6, crypt filter AESV3).
    // Passwords of the RC4 and AES-128 methods are encoded in the users' code page, AES-256
    // passwords are UTF-8 after SASLprep; an empty owner password takes the user password.
    static std::unique_ptr<PdfSecurityHandler>
    createForWriting(PdfEncryptionMethod method, std::string firstFileId, PdfDocumentPermissions permissions,
                     const std::string& ownerPasswordUtf8, const std::string& userPasswordUtf8);
    ~PdfSecurityHandler() override;

    // True when the password (UTF-8) opens the document, tried first as owner and then as user
    // password; computes the file key. A refused password leaves the handler as it was.
    bool authenticate(const std::string& passwordUtf8);
    bool isAuthenticated() const;
    bool isOwner() const;
    // The /P value as an unsigned bit set.
    uint32_t permissions() const;
    // The permission set that P grants (none for a revision below 2).
    PdfDocumentPermissions documentPermissions() const;
    // Owner password used, or both printing permissions granted.
    bool allowPrinting() const;
    // Owner password used, or copying or extracting granted.
    bool allowContentExtraction() const;
    int revision() const;
    int version() const;
    PdfEncryptionAlgorithmType algorithmType() const;
    // Key length in bytes (5 to 16 for RC4 and AES-128, 32 for AES-256).
    size_t keyLength() const;
    // e.g. "RC4 40-bit R2", "RC4 128-bit R3", "AES-128 R4", "AES-256 R6"
    std::string methodDescription() const;
    bool encryptsMetadata() const;

    // Writes V, R, Filter, O, U, EncryptMetadata (only when false), P and Length into an
    // encryption dictionary, and for AES handlers made for writing also CF, StmF, StrF and (AES-256)
    // OE, UE and Perms. A handler that was read from a file with crypt filters throws PdfException
    // "Not implemented": its own dictionary is kept instead.
    void writeDictionary(PdfDictionary& encrypt) const;

    // Streams and strings of an object, each with the method of its crypt filter. Before a
    // password was accepted they throw PdfEncryptionException.
    std::string decryptString(std::string_view data, int32_t number, int32_t generation) override;
    std::string decryptStream(std::string_view data, int32_t number, int32_t generation) override;
    std::string encryptString(std::string_view data, int32_t number, int32_t generation) override;
    std::string encryptStream(std::string_view data, int32_t number, int32_t generation) override;
    // Chooses the method by the dictionary as decryptStreamData does.
    std::string encryptStreamData(const PdfDictionary& dictionary, std::string_view data, int32_t number,
                                  int32_t generation);
    // An embedded file stream (the /EFF crypt filter, which defaults to the stream filter).
    std::string decryptEmbeddedFile(std::string_view data, int32_t number, int32_t generation);
    // A stream by its dictionary: a /Crypt filter first in /Filter names the crypt filter (none
    // named: /Identity); embedded files use /EFF; metadata is left alone when /EncryptMetadata is
    // false; cross-reference streams are never encrypted; anything else as decryptStream.
    std::string decryptStreamData(const PdfDictionary& dictionary, std::string_view data, int32_t number,
                                  int32_t generation) override;

    // The permission set of a P value and the P value of a permission set (ISO 32000-1 Table 22).
    static PdfDocumentPermissions permissionsFromFlags(uint32_t p, int revision);
    static uint32_t flagsFromPermissions(PdfDocumentPermissions permissions, int revision);

    struct Impl;

private:
    explicit PdfSecurityHandler(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdf
