// The standard security handler: password checks, keys, decryption and encryption of strings
// and streams (revisions 2 to 6: RC4 40/128-bit, AES-128, AES-256).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pdf {

class PdfSecurityHandler : public IPdfEncryptionInfo {
public:
    // Reads an /Encrypt dictionary (/Filter /Standard). Unsupported or malformed dictionaries
    // throw PdfEncryptionException.
    static std::unique_ptr<PdfSecurityHandler> create(const PdfDictionary& encrypt, std::string firstFileId);
    ~PdfSecurityHandler() override;

    // True when the password (UTF-8) opens the document as user or owner; computes the file key.
    bool authenticate(const std::string& passwordUtf8);
    bool isAuthenticated() const;
    bool isOwner() const;
    // The /P value as an unsigned bit set.
    uint32_t permissions() const;
    int revision() const;
    // e.g. "RC4 40-bit R2", "RC4 128-bit R3", "AES-128 R4", "AES-256 R6"
    std::string methodDescription() const;
    bool encryptsMetadata() const;

    std::string decryptString(std::string_view data, int32_t number, int32_t generation) override;
    std::string decryptStream(std::string_view data, int32_t number, int32_t generation) override;
    std::string encryptString(std::string_view data, int32_t number, int32_t generation) override;
    std::string encryptStream(std::string_view data, int32_t number, int32_t generation) override;

    struct Impl;

private:
    explicit PdfSecurityHandler(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdf
