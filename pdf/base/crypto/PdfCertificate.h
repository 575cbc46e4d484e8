// X.509 certificates with their private keys, loaded from PKCS #12 (.pfx) files, and the PKCS #7
// signed-data messages that PDF signatures of the "adbe.pkcs7.sha1" kind carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::crypto {

// The first seven bits of the key-usage extension (RFC 5280 §4.2.1.3), most significant first.
enum class KeyUsage : uint8_t {
    DigitalSignature = 0,
    NonRepudiation = 1,
    KeyEncipherment = 2,
    DataEncipherment = 3,
    KeyAgreement = 4,
    KeyCertSign = 5,
    OfflineCrlSign = 6,
};
using KeyUsageFlags = uint8_t; // bit n = KeyUsage n

class Certificate {
public:
    // The last certificate of a PKCS #12 file in file order, with the file's private key when
    // that key belongs to it (a file whose last certificate is not the key's gives a certificate
    // that cannot sign). A file without certificates gives a null certificate. A wrong password or
    // bytes that are no PKCS #12 file throw X509Exception whose message is the library's error
    // number in decimal.
    static Certificate fromPkcs12(std::string_view bytes, const std::string& passwordUtf8);
    // Every certificate of a PKCS #12 file in file order; the one the key belongs to carries it.
    static std::vector<Certificate> allFromPkcs12(std::string_view bytes, const std::string& passwordUtf8);
    // Reads the file and loads it as above; the certificate remembers the file's name. A file
    // that cannot be read throws X509Exception with the system's error number.
    static Certificate fromPkcs12File(const std::string& path, const std::string& passwordUtf8);
    // A DER-encoded certificate, without key; X509Exception when it cannot be read.
    static Certificate fromDer(std::string_view der);

    Certificate();
    ~Certificate();
    Certificate(const Certificate&);
    Certificate& operator=(const Certificate&);

    bool isNull() const;
    // The simple display names: the common name, else the organisational unit, the organisation
    // or the e-mail address; UTF-8.
    std::string subjectName() const;
    std::string issuerName() const;
    // Upper-case hexadecimal, two digits a byte, most significant byte first.
    std::string serialNumberHex() const;
    // Seconds since 1970-01-01 UTC.
    int64_t validFrom() const;
    int64_t validTo() const;
    int version() const; // 1 to 3
    // Object identifiers in dotted form.
    std::string publicKeyAlgorithm() const;
    std::string signatureAlgorithm() const;
    // No flags when the certificate has no key-usage extension.
    KeyUsageFlags keyUsage() const;
    bool hasPrivateKey() const;
    // Digital signature allowed and a private key present.
    bool canSign() const;
    std::string der() const;
    // The PKCS #12 file the certificate was loaded from; empty otherwise.
    const std::string& fileName() const { return m_fileName; }
    void setFileName(std::string name) { m_fileName = std::move(name); }

    // A DER PKCS #7 signed-data message over the data: SHA-1 with RSA, the data encapsulated,
    // this certificate included and no other, no signed attributes. Empty when it cannot sign.
    std::string signPkcs7Sha1(std::string_view data) const;

    struct Impl;
    // Wraps the library's certificate (inside the cryptographic layer only).
    explicit Certificate(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

private:
    std::shared_ptr<Impl> m_impl;
    std::string m_fileName;
};

// What checking one PKCS #7 (CMS) signed-data message of a PDF signature found. The signed bytes
// are given in pieces (the byte ranges of the file), never joined.
struct SignatureCheck {
    bool parsed = false;         // the bytes are a signed-data message with one signer at least
    bool encapsulated = false;   // the message carries its content (the "adbe.pkcs7.sha1" form)
    bool digestMatches = false;  // the digest of the pieces is the one the message signed
    bool signatureValid = false; // the signer's signature over that digest verifies
    std::string digestAlgorithm; // "SHA-1", "SHA-256", ...
    std::string error;           // why parsing or checking failed, for people
    int64_t signingTime = 0;     // from the signed attributes, seconds since 1970; 0 when absent
    Certificate signer;          // the signer's certificate when the message carries it
};

// The text of an X509Exception's error number ("mac verify failure" for a wrong password).
std::string x509ErrorText(const std::string& errorNumber);

SignatureCheck checkPkcs7Signature(std::string_view der, const std::vector<std::string_view>& signedPieces);

} // namespace pdf::crypto
