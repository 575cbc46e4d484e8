#include "pdf/base/crypto/PdfCertificate.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/crypto/PdfCrypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>

namespace pdf::crypto {

struct Certificate::Impl {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    Impl(X509* c, EVP_PKEY* k) : cert(c), key(k) {}
    ~Impl() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

namespace {

[[noreturn]] void x509Failure() {
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    throw X509Exception(std::to_string(code));
}

std::string displayName(const X509_NAME* name) {
    if (!name) return {};
    for (int nid :
         {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0) continue;
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, value);
        if (length < 0) continue;
        std::string out(reinterpret_cast<char*>(utf8), size_t(length));
        OPENSSL_free(utf8);
        return out;
    }
    return {};
}

std::string oidText(const ASN1_OBJECT* object) {
    char buf[128];
    int n = OBJ_obj2txt(buf, sizeof buf, object, 1);
    return n > 0 ? std::string(buf, size_t(std::min<int>(n, sizeof buf - 1))) : std::string();
}

int64_t seconds(const ASN1_TIME* time) {
    struct tm t {};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1) return 0;
    return int64_t(timegm(&t));
}

struct Pkcs12Contents {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509) * others = nullptr;
    ~Pkcs12Contents() {
        X509_free(cert);
        EVP_PKEY_free(key);
        sk_X509_pop_free(others, X509_free);
    }
};

void parsePkcs12(std::string_view bytes, const std::string& password, Pkcs12Contents& out) {
    // The old ciphers of many .pfx files (RC2-40) live in the legacy provider.
    sha1({});
    if (bytes.size() > size_t(INT_MAX)) throw X509Exception("0");
    ERR_clear_error();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(bytes.size()));
    if (!p12) x509Failure();
    int ok = PKCS12_parse(p12, password.c_str(), &out.key, &out.cert, &out.others);
    PKCS12_free(p12);
    if (ok != 1) x509Failure();
}

} // namespace

Certificate::Certificate() = default;
Certificate::~Certificate() = default;
Certificate::Certificate(const Certificate&) = default;
Certificate& Certificate::operator=(const Certificate&) = default;

Certificate Certificate::fromPkcs12(std::string_view bytes, const std::string& passwordUtf8) {
    auto all = allFromPkcs12(bytes, passwordUtf8);
    for (auto& c : all)
        if (c.hasPrivateKey()) return c;
    return all.empty() ? Certificate() : all.back();
}

std::vector<Certificate> Certificate::allFromPkcs12(std::string_view bytes, const std::string& passwordUtf8) {
    Pkcs12Contents contents;
    parsePkcs12(bytes, passwordUtf8, contents);
    std::vector<Certificate> out;
    for (int i = 0; contents.others && i < sk_X509_num(contents.others); ++i) {
        X509* c = sk_X509_value(contents.others, i);
        X509_up_ref(c);
        Certificate cert;
        cert.m_impl = std::make_shared<Impl>(c, nullptr);
        out.push_back(cert);
    }
    if (contents.cert) {
        Certificate cert;
        cert.m_impl = std::make_shared<Impl>(contents.cert, contents.key);
        contents.cert = nullptr;
        contents.key = nullptr;
        out.push_back(cert);
    }
    return out;
}

Certificate Certificate::fromDer(std::string_view der) {
    if (der.size() > size_t(INT_MAX)) throw X509Exception("0");
    ERR_clear_error();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* c = d2i_X509(nullptr, &p, long(der.size()));
    if (!c) x509Failure();
    Certificate cert;
    cert.m_impl = std::make_shared<Impl>(c, nullptr);
    return cert;
}

bool Certificate::isNull() const {
    return !m_impl;
}

std::string Certificate::subjectName() const {
    return m_impl ? displayName(X509_get_subject_name(m_impl->cert)) : "";
}
std::string Certificate::issuerName() const {
    return m_impl ? displayName(X509_get_issuer_name(m_impl->cert)) : "";
}

std::string Certificate::serialNumberHex() const {
    if (!m_impl) return {};
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_impl->cert), nullptr);
    if (!bn) return {};
    std::string out;
    int n = BN_num_bytes(bn);
    std::string bytes(size_t(n), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

int64_t Certificate::validFrom() const {
    return m_impl ? seconds(X509_get0_notBefore(m_impl->cert)) : 0;
}
int64_t Certificate::validTo() const {
    return m_impl ? seconds(X509_get0_notAfter(m_impl->cert)) : 0;
}
int Certificate::version() const {
    return m_impl ? int(X509_get_version(m_impl->cert)) + 1 : 0;
}

std::string Certificate::publicKeyAlgorithm() const {
    if (!m_impl) return {};
    ASN1_OBJECT* object = nullptr;
    X509_PUBKEY* key = X509_get_X509_PUBKEY(m_impl->cert);
    if (!key || X509_PUBKEY_get0_param(&object, nullptr, nullptr, nullptr, key) != 1) return {};
    return oidText(object);
}

std::string Certificate::signatureAlgorithm() const {
    if (!m_impl) return {};
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, m_impl->cert);
    const ASN1_OBJECT* object = nullptr;
    if (!algorithm) return {};
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return oidText(object);
}

KeyUsageFlags Certificate::keyUsage() const {
    if (!m_impl || !(X509_get_extension_flags(m_impl->cert) & EXFLAG_KUSAGE)) return 0;
    uint32_t bits = X509_get_key_usage(m_impl->cert);
    // OpenSSL numbers digitalSignature as 0x80 down to cRLSign as 0x02.
    KeyUsageFlags out = 0;
    for (int i = 0; i < 7; ++i)
        if (bits & (0x80u >> i)) out |= KeyUsageFlags(1u << i);
    return out;
}

bool Certificate::hasPrivateKey() const {
    return m_impl && m_impl->key;
}

bool Certificate::canSign() const {
    return hasPrivateKey() && (keyUsage() & (1u << unsigned(KeyUsage::DigitalSignature)));
}

std::string Certificate::der() const {
    if (!m_impl) return {};
    unsigned char* buf = nullptr;
    int n = i2d_X509(m_impl->cert, &buf);
    if (n < 0) return {};
    std::string out(reinterpret_cast<char*>(buf), size_t(n));
    OPENSSL_free(buf);
    return out;
}

std::string Certificate::signPkcs7Sha1(std::string_view data) const {
    if (!hasPrivateKey() || data.size() > size_t(INT_MAX)) return {};
    sha1({}); // providers loaded
    ERR_clear_error();
    std::string out;
    BIO* in = BIO_new_mem_buf(data.data(), int(data.size()));
    const int flags = PKCS7_PARTIAL | PKCS7_NOATTR | PKCS7_BINARY;
    PKCS7* p7 = in ? PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags) : nullptr;
    if (p7 && PKCS7_sign_add_signer(p7, m_impl->cert, m_impl->key, EVP_sha1(), PKCS7_NOATTR) &&
        PKCS7_final(p7, in, PKCS7_NOATTR | PKCS7_BINARY) == 1) {
        unsigned char* buf = nullptr;
        int n = i2d_PKCS7(p7, &buf);
        if (n > 0) out.assign(reinterpret_cast<char*>(buf), size_t(n));
        OPENSSL_free(buf);
    }
    PKCS7_free(p7);
    BIO_free(in);
    ERR_clear_error();
    return out;
}

} // namespace pdf::crypto
