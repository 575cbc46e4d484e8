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
    // The certificate that owns the file's private key (else the file's last certificate) and that
    // key. A wrong password or bytes that are no PKCS #12 file throw X509Exception whose message
    // is the library's error number in decimal.
    static Certificate fromPkcs12(std::string_view bytes, const std::string& passwordUtf8);
    // Every certificate of a PKCS #12 file (the one with the key carries it).
    static std::vector<Certificate> allFromPkcs12(std::string_view bytes, const std::string& passwordUtf8);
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

    // A DER PKCS #7 signed-data message over the data: SHA-1 with RSA, the data encapsulated,
    // this certificate included and no other, no signed attributes. Empty when it cannot sign.
    std::string signPkcs7Sha1(std::string_view data) const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace pdf::crypto
