// What a save writes besides the document: its security (encryption, passwords, permissions) and
// a signature made with a certificate. The save options dialog edits these; the document source
// keeps them and applies them on every save.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

namespace viewer {

// The permissions of an encrypted document, as bits 0 to 7 of Permissions.
enum class Permission : quint8 {
    Print = 0,
    PrintHighResolution = 1,
    CopyContent = 2,
    EditContent = 3,
    ExtractContent = 4,
    AddOrModifyTextAnnotations = 5,
    FillFields = 6,
    AssembleDocument = 7,
};
using Permissions = quint8;
constexpr Permissions permissionBit(Permission p) {
    return Permissions(1u << unsigned(p));
}
inline constexpr Permissions kAllPermissions = 0xFF;

enum class EncryptionAlgorithm { RC4_40Bit = 0, RC4_128Bit = 1, AES_128 = 2, AES_256 = 3 };

struct SecurityOptions {
    bool enabled = false;
    // New protection uses AES-256; RC4 is kept for documents that have it.
    EncryptionAlgorithm algorithm = EncryptionAlgorithm::AES_256;
    Permissions permissions = kAllPermissions;
    QString ownerPassword, userPassword;
    bool operator==(const SecurityOptions&) const = default;
};

// The certificate's key-usage bits, most significant bit of the extension first.
enum class KeyUsage : quint8 {
    DigitalSignature = 0,
    NonRepudiation = 1,
    KeyEncipherment = 2,
    DataEncipherment = 3,
    KeyAgreement = 4,
    KeyCertSign = 5,
    OfflineCrlSign = 6,
};

// A certificate as the windows see it; handle is the engine's certificate (with its key), opaque here.
struct CertificateInfo {
    QString subject, issuer, serialNumber;
    QDateTime validFrom, validTo;
    int version = 0;
    // By name ("rsaEncryption", "sha256WithRSAEncryption"); the object identifier when it has none.
    QString publicKeyAlgorithm, signatureAlgorithm;
    quint8 keyUsage = 0; // bits of KeyUsage
    bool hasPrivateKey = false;
    QString fileName; // the PKCS #12 file it came from
    std::shared_ptr<const void> handle;

    bool isNull() const { return !handle; }
    bool hasKeyUsage(KeyUsage u) const { return keyUsage & (1u << unsigned(u)); }
    // Digital signatures allowed and the private key present.
    bool canSign() const { return !isNull() && hasPrivateKey && hasKeyUsage(KeyUsage::DigitalSignature); }
};

// A certificate that cannot be loaded (wrong password, no PKCS #12 file) or used.
class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the window says of a certificate that cannot sign; certificateRefusalText adds which rule
// it fails.
inline constexpr const char* kCertificateCannotSignText = "该证书不能用于数字签名";

inline QString certificateRefusalText(const CertificateInfo& certificate) {
    QString text = QString::fromUtf8(kCertificateCannotSignText);
    if (certificate.isNull()) return text + QStringLiteral("。");
    if (!certificate.hasPrivateKey) return text + QStringLiteral("：证书中没有私钥。");
    return text + QStringLiteral("：证书的密钥用法不允许数字签名。");
}

struct SignatureOptions {
    bool enabled = false;
    CertificateInfo certificate;
    QString reason, location, contactInfo;
};

} // namespace viewer
