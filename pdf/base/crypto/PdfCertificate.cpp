/*
 * Wraps OpenSSL for X.509 certificates: loading them from PKCS #12 or DER, reading their fields,
 * making SHA-1 PKCS #7 signatures and checking PKCS #7 signed-data messages over a list of byte
 * pieces. Impl owns one X509 and an optional private key and frees both; Certificate holds it
 * through a shared_ptr, so copies share one Impl. OpenSSL failures are thrown as X509Exception
 * carrying the library error code as decimal text, which x509ErrorText turns back into a message.
 * The error queue is cleared around these calls so that a stale code is not reported by a later
 * one.
 */
#include "pdf/base/crypto/PdfCertificate.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/crypto/PdfCrypto.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pdf::crypto {

// key is null for certificates read without a private key; X509_free and EVP_PKEY_free accept
// null.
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

// A wrong password: no library error is queued for it.
[[noreturn]] void wrongPassword() {
    // A failed MAC check queues no error, so the thrown code is built by hand as the packed PKCS
    // #12 MAC-verification reason, which x509ErrorText can look up.
    ERR_clear_error();
    throw X509Exception(std::to_string(ERR_PACK(ERR_LIB_PKCS12, 0, PKCS12_R_MAC_VERIFY_FAILURE)));
}

// Throws the most recently queued OpenSSL error, or "0" when none is queued, which x509ErrorText
// reads as no PKCS #12 file.
[[noreturn]] void x509Failure() {
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    throw X509Exception(std::to_string(code));
}

// Takes the first of common name, organizational unit, organization and e-mail address that the
// name has and converts it to UTF-8; an entry that fails to convert is passed over, and empty
// comes back when none is usable.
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

// The dotted numeric form of the OID, never its short name; a longer result is cut to the buffer's
// 127 characters.
std::string oidText(const ASN1_OBJECT* object) {
    char buf[128];
    int n = OBJ_obj2txt(buf, sizeof buf, object, 1);
    return n > 0 ? std::string(buf, size_t(std::min<int>(n, sizeof buf - 1))) : std::string();
}

// Seconds since 1970 in UTC; a null or unreadable time gives 0.
int64_t seconds(const ASN1_TIME* time) {
    struct tm t {};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1) return 0;
    return int64_t(timegm(&t));
}

// What a PKCS #12 file holds, in file order.
struct Pkcs12Contents {
    std::vector<X509*> certs;
    std::vector<EVP_PKEY*> keys;
    Pkcs12Contents() = default;
    Pkcs12Contents(const Pkcs12Contents&) = delete;
    Pkcs12Contents& operator=(const Pkcs12Contents&) = delete;
    ~Pkcs12Contents() {
        for (X509* c : certs)
            X509_free(c);
        for (EVP_PKEY* k : keys)
            EVP_PKEY_free(k);
    }
};

// Bounds the recursion into nested safe-contents bags.
constexpr int kMaxBagDepth = 8;

// Collects keys and X.509 certificates in bag order. Plain key bags are taken as they are,
// shrouded key bags are decrypted with the password and throw on failure, nested bags recurse and
// those deeper than kMaxBagDepth are skipped, and other bag types and non-X.509 certificate bags
// are ignored. Every pointer pushed is owned by out.
void readBags(const STACK_OF(PKCS12_SAFEBAG) * bags, const char* password, int passwordLength,
              Pkcs12Contents& out, int depth) {
    if (!bags || depth > kMaxBagDepth) return;
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_keyBag: {
            const PKCS8_PRIV_KEY_INFO* info = PKCS12_SAFEBAG_get0_p8inf(bag);
            if (EVP_PKEY* key = info ? EVP_PKCS82PKEY(info) : nullptr) out.keys.push_back(key);
            break;
        }
        case NID_pkcs8ShroudedKeyBag: {
            PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, password, passwordLength);
            if (!info) x509Failure();
            EVP_PKEY* key = EVP_PKCS82PKEY(info);
            // The PKCS #8 structure is freed either way; only a converted key is kept.
            PKCS8_PRIV_KEY_INFO_free(info);
            if (key) out.keys.push_back(key);
            break;
        }
        case NID_certBag:
            if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate)
                if (X509* cert = PKCS12_SAFEBAG_get1_cert(bag)) out.certs.push_back(cert);
            break;
        case NID_safeContentsBag:
            readBags(PKCS12_SAFEBAG_get0_safes(bag), password, passwordLength, out, depth + 1);
            break;
        default:
            break;
        }
    }
}

// Decodes the DER file, checks its MAC when it has one, then unpacks each authenticated safe:
// plain data directly, encrypted data with the password, other content types skipped. Input larger
// than INT_MAX bytes throws "0".
void parsePkcs12(std::string_view bytes, const std::string& password, Pkcs12Contents& out) {
    // The old ciphers of many .pfx files (RC2-40) live in the legacy provider.
    sha1({});
    if (bytes.size() > size_t(INT_MAX)) throw X509Exception("0");
    ERR_clear_error();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, long(bytes.size())),
                                                        &PKCS12_free);
    if (!p12) x509Failure();
    // An empty password may have been applied as no password at all, or as the empty string.
    const char* pass = password.c_str();
    int passLength = int(password.size());
    if (PKCS12_mac_present(p12.get())) {
        // The form that verifies the MAC is the one used to decrypt the safes and keys; a file
        // without a MAC keeps the empty string.
        if (password.empty()) {
            if (PKCS12_verify_mac(p12.get(), nullptr, 0)) {
                pass = nullptr;
                passLength = 0;
            } else if (!PKCS12_verify_mac(p12.get(), "", 0)) {
                wrongPassword();
            }
        } else if (!PKCS12_verify_mac(p12.get(), pass, passLength)) {
            wrongPassword();
        }
    }
    ERR_clear_error();
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12.get());
    if (!safes) x509Failure();
    // Frees the stack and every PKCS7 in it on each exit, including the throws from x509Failure.
    struct SafesGuard {
        STACK_OF(PKCS7) * s;
        ~SafesGuard() { sk_PKCS7_pop_free(s, PKCS7_free); }
    } guard{safes};
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        switch (OBJ_obj2nid(safe->type)) {
        case NID_pkcs7_data:
            bags = PKCS12_unpack_p7data(safe);
            break;
        case NID_pkcs7_encrypted:
            bags = PKCS12_unpack_p7encdata(safe, pass, passLength);
            break;
        default:
            continue;
        }
        if (!bags) x509Failure();
        // bags is freed on both the normal and the throwing path; keys and certificates already
        // collected stay in out, whose destructor frees them.
        try {
            readBags(bags, pass, passLength, out, 0);
        } catch (...) {
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
            throw;
        }
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    ERR_clear_error();
}

} // namespace

Certificate::Certificate() = default;
Certificate::~Certificate() = default;
Certificate::Certificate(const Certificate&) = default;
Certificate& Certificate::operator=(const Certificate&) = default;

// The last certificate of the file, with its key if one matched; a file holding none gives a null
// Certificate.
Certificate Certificate::fromPkcs12(std::string_view bytes, const std::string& passwordUtf8) {
    auto all = allFromPkcs12(bytes, passwordUtf8);
    return all.empty() ? Certificate() : all.back();
}

// Pairs each certificate with the first unused key that X509_check_private_key matches to it. A
// matched key is nulled in contents so that no second certificate takes it and the destructor
// leaves it alone; each certificate pointer is nulled once Impl owns it. Unmatched keys are freed
// with contents, and certificates without a match get no key.
std::vector<Certificate> Certificate::allFromPkcs12(std::string_view bytes, const std::string& passwordUtf8) {
    Pkcs12Contents contents;
    parsePkcs12(bytes, passwordUtf8, contents);
    std::vector<Certificate> out;
    for (X509*& c : contents.certs) {
        EVP_PKEY* key = nullptr;
        for (EVP_PKEY*& k : contents.keys)
            if (k && X509_check_private_key(c, k) == 1) {
                key = k;
                k = nullptr;
                break;
            }
        Certificate cert;
        cert.m_impl = std::make_shared<Impl>(c, key);
        c = nullptr;
        out.push_back(cert);
    }
    // Failed key matches leave errors on the queue.
    ERR_clear_error();
    return out;
}

// Reads the whole file; failing to open throws errno, or ENOENT when errno is 0, and a read error
// throws errno or EIO.
Certificate Certificate::fromPkcs12File(const std::string& path, const std::string& passwordUtf8) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw X509Exception(std::to_string(errno ? errno : ENOENT));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw X509Exception(std::to_string(errno ? errno : EIO));
    Certificate cert = fromPkcs12(bytes, passwordUtf8);
    // The file may hold an unencrypted key.
    cleanse(bytes);
    cert.m_fileName = path;
    return cert;
}

// Reads the first DER certificate of der, without a key; bytes after it are ignored and malformed
// input throws the queued OpenSSL code.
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

// The serial as big-endian uppercase hexadecimal without leading zero bytes: 0x0102 gives "0102",
// and a serial of zero gives an empty string. The sign of a negative serial is not written.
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
// X509_get_version counts from 0, so a v3 certificate reports 3.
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

// 0 when the certificate has no key-usage extension. Bit i of the result is OpenSSL's 0x80 >> i,
// so 0x80 becomes bit 0 and 0x02 becomes bit 6; other bits are not carried over.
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

// Needs both a private key and the digital-signature bit of keyUsage, so a certificate without a
// key-usage extension never signs.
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

// Signs data with the certificate's key and SHA-1, without signed attributes, and returns the DER
// message; a missing key, data over INT_MAX bytes or any OpenSSL failure gives an empty string.
// PKCS7_PARTIAL keeps the structure open so that the signer can be added before PKCS7_final reads
// the data, and PKCS7_BINARY keeps line ends as they are.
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

namespace {

// Common digests by name, others as their dotted OID, and empty when the algorithm is missing.
std::string digestName(const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* object = nullptr;
    if (algorithm) X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    switch (object ? OBJ_obj2nid(object) : NID_undef) {
    case NID_sha1:
        return "SHA-1";
    case NID_sha224:
        return "SHA-224";
    case NID_sha256:
        return "SHA-256";
    case NID_sha384:
        return "SHA-384";
    case NID_sha512:
        return "SHA-512";
    case NID_md5:
        return "MD5";
    default:
        return object ? oidText(object) : std::string();
    }
}

// One digest over the pieces in order, as if concatenated; any failure gives an empty string,
// which the comparisons below treat as a mismatch.
std::string digestOfPieces(const EVP_MD* md, const std::vector<std::string_view>& pieces) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return {};
    for (auto piece : pieces)
        if (EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) != 1) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &length) != 1) return {};
    return std::string(reinterpret_cast<char*>(out), length);
}

// The last queued error as text, or a generic message when OpenSSL queued none.
std::string lastError() {
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (!code) return "verification failed";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

using CmsPtr = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

} // namespace

// Turns the decimal codes thrown above back into text: non-numeric input comes back unchanged, 0
// means no PKCS #12 file, system-library codes and values below 4096 (the errno values of
// fromPkcs12File) go through strerror, and other library codes give their reason string or "error
// N".
std::string x509ErrorText(const std::string& errorNumber) {
    unsigned long code = 0;
    try {
        code = std::stoul(errorNumber);
    } catch (const std::exception&) {
        return errorNumber;
    }
    if (code == 0) return "not a PKCS #12 file";
    if (ERR_GET_LIB(code) == ERR_LIB_SYS || code < 4096) return std::strerror(int(code & 0xFFF));
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "error " + errorNumber;
}

// Checks the first signer of a PKCS #7 signed-data message against the pieces. parsed is set once
// the message has a signer; signer, digestAlgorithm and signingTime are filled as far as the
// message carries them. Three forms are told apart: content encapsulated in the message, detached
// with signed attributes, and detached without. CMS_NO_SIGNER_CERT_VERIFY means only the signature
// is checked, not the signer's certificate chain.
SignatureCheck checkPkcs7Signature(std::string_view der, const std::vector<std::string_view>& signedPieces) {
    SignatureCheck out;
    sha1({}); // providers loaded
    ERR_clear_error();
    if (der.empty() || der.size() > size_t(INT_MAX)) {
        out.error = "no signature data";
        return out;
    }
    // Other programs pad the message with zero bytes; only the first DER element counts.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())), &CMS_ContentInfo_free);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        out.error = "not a PKCS #7 signed-data message";
        ERR_clear_error();
        return out;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (!signers || sk_CMS_SignerInfo_num(signers) < 1) {
        out.error = "the message has no signer";
        ERR_clear_error();
        return out;
    }
    out.parsed = true;
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
    // Look the signer's certificate up among the message's own.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    ERR_clear_error();
    X509* signerCert = nullptr;
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signerCert, &digestAlgorithm, nullptr);
    if (signerCert) {
        // CMS_SignerInfo_get0_algs lends the pointer; the added reference is the one Impl frees.
        X509_up_ref(signerCert);
        out.signer = Certificate(std::make_shared<Certificate::Impl>(signerCert, nullptr));
    }
    out.digestAlgorithm = digestName(digestAlgorithm);
    const ASN1_OBJECT* digestObject = nullptr;
    if (digestAlgorithm) X509_ALGOR_get0(&digestObject, nullptr, nullptr, digestAlgorithm);

    // A signing time held in any other ASN.1 type is ignored.
    int timeIndex = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (timeIndex >= 0) {
        X509_ATTRIBUTE* attribute = CMS_signed_get_attr(si, timeIndex);
        ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
        if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME))
            out.signingTime = seconds(reinterpret_cast<const ASN1_TIME*>(value->value.asn1_string));
    }

    const unsigned int flags = CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY;
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    out.encapsulated = content && *content;
    if (out.encapsulated) {
        // The "adbe.pkcs7.sha1" form: the message signs the SHA-1 digest of the byte ranges.
        const ASN1_OCTET_STRING* signedDigest = *content;
        std::string expected = digestOfPieces(EVP_sha1(), signedPieces);
        // The embedded octets must equal the SHA-1 of the pieces in length and byte for byte.
        out.digestMatches =
            !expected.empty() && size_t(ASN1_STRING_length(signedDigest)) == expected.size() &&
            std::memcmp(ASN1_STRING_get0_data(signedDigest), expected.data(), expected.size()) == 0;
        BioPtr sink(BIO_new(BIO_s_null()), &BIO_free);
        // CMS_verify takes the content from the message itself here, so no data BIO is passed; the
        // null sink discards the content it writes.
        out.signatureValid = CMS_verify(cms.get(), nullptr, nullptr, nullptr, sink.get(), flags) == 1;
        if (!out.signatureValid) out.error = lastError();
        ERR_clear_error();
        return out;
    }

    // An algorithm OpenSSL cannot map to a digest ends the check before any digest is compared.
    const EVP_MD* md = digestObject ? EVP_get_digestbyobj(digestObject) : nullptr;
    if (!md) {
        out.error = "unknown digest algorithm " + out.digestAlgorithm;
        ERR_clear_error();
        return out;
    }
    std::string digest = digestOfPieces(md, signedPieces);
    if (CMS_signed_get_attr_count(si) > 0) {
        // Detached with signed attributes: the messageDigest attribute names the digest and the
        // signature covers the attributes.
        ASN1_OCTET_STRING* messageDigest = static_cast<ASN1_OCTET_STRING*>(
            CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        out.digestMatches =
            messageDigest && !digest.empty() && size_t(ASN1_STRING_length(messageDigest)) == digest.size() &&
            std::memcmp(ASN1_STRING_get0_data(messageDigest), digest.data(), digest.size()) == 0;
        // CMS_NO_CONTENT_VERIFY verifies only the signature over the signed attributes; the
        // content is checked by the messageDigest comparison above, and the empty BIO meets
        // CMS_verify's need for detached content.
        BioPtr empty(BIO_new_mem_buf("", 0), &BIO_free);
        out.signatureValid =
            CMS_verify(cms.get(), nullptr, nullptr, empty.get(), nullptr, flags | CMS_NO_CONTENT_VERIFY) == 1;
    } else {
        // Detached without attributes: the signature is over the data itself.
        size_t total = 0;
        for (auto piece : signedPieces)
            total += piece.size();
        std::string data;
        data.reserve(total);
        for (auto piece : signedPieces)
            data.append(piece);
        BioPtr in(BIO_new_mem_buf(data.data(), int(std::min<size_t>(data.size(), INT_MAX))), &BIO_free);
        out.signatureValid = CMS_verify(cms.get(), nullptr, nullptr, in.get(), nullptr, flags) == 1;
        out.digestMatches = out.signatureValid;
    }
    if (!out.signatureValid) out.error = lastError();
    ERR_clear_error();
    return out;
}

} // namespace pdf::crypto
