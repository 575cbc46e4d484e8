/*
 * Digests, AES, RC4, random bytes and object-identifier names are built on OpenSSL 3 here; only
 * RC4 is computed in plain code. The providers are loaded once, and each digest and AES cipher is
 * fetched once into the shared `fetched` table on first use. That table is handed back to
 * OpenSSL's exit hook, so it is freed before the library shuts down. Every library failure goes
 * through `fail`, which turns the earliest queued OpenSSL error into a `CryptoError` and clears
 * the queue.
 */
#include "pdf/base/crypto/PdfCrypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace pdf::crypto {

namespace {

// What the process fetches from OpenSSL once and keeps: the providers, the digests and the AES
// ciphers. Released from OpenSSL's own exit handling, before it tears its library context down,
// so nothing stays allocated at exit.
struct Fetched {
    // Slot 0 holds "default" and slot 1 holds "legacy"; either stays null when its module cannot
    // be loaded.
    std::array<OSSL_PROVIDER*, 2> providers;
    // Indexed by the value of DigestKind, so this order must match both the enum and the names in
    // fetchDigest.
    std::array<EVP_MD*, 5> digests;
    // The three CBC ciphers come first, ordered by key size 16, 24 and 32; the ECB cipher for the
    // same size sits three slots later.
    std::array<EVP_CIPHER*, 6> ciphers;
};
Fetched fetched{}; // plain data: no destructor runs after OpenSSL's cleanup

// Ciphers and digests are freed before the providers that supply them are unloaded. Each slot is
// left null, so a second call frees nothing.
void releaseFetched() {
    for (EVP_CIPHER*& cipher : fetched.ciphers)
        EVP_CIPHER_free(std::exchange(cipher, nullptr));
    for (EVP_MD*& md : fetched.digests)
        EVP_MD_free(std::exchange(md, nullptr));
    for (OSSL_PROVIDER*& provider : fetched.providers)
        if (provider) OSSL_PROVIDER_unload(std::exchange(provider, nullptr));
}

// OpenSSL 3 switches the default provider off as soon as any other is loaded explicitly, so both
// are loaded: "default" for digests and AES, "legacy" for the old ciphers of PKCS #12 files. The
// legacy module may be missing on a system; nothing here needs it.
void loadProviders() {
    static std::once_flag once;
    std::call_once(once, [] {
        fetched.providers[0] = OSSL_PROVIDER_load(nullptr, "default");
        fetched.providers[1] = OSSL_PROVIDER_load(nullptr, "legacy");
        OPENSSL_atexit(releaseFetched);
        // Drops errors left by a missing legacy module, so a later fail does not report them as
        // its own cause.
        ERR_clear_error();
    });
}

[[noreturn]] void fail(const char* what) {
    // Only the earliest queued error goes into the message; the rest are discarded at the clear
    // below.
    unsigned long code = ERR_get_error();
    std::string message = std::string("crypto: ") + what;
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        message += ": ";
        message += buf;
    }
    ERR_clear_error();
    throw CryptoError(message);
}

const EVP_MD* fetchDigest(DigestKind kind) {
    static std::once_flag once;
    std::call_once(once, [] {
        loadProviders();
        const char* names[] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512"};
        for (size_t i = 0; i < fetched.digests.size(); ++i)
            fetched.digests[i] = EVP_MD_fetch(nullptr, names[i], nullptr);
    });
    // The kind's value is the index, so Sha256 (2) picks "SHA256". A digest whose fetch failed
    // stays null and throws on every call.
    const EVP_MD* md = fetched.digests[size_t(kind)];
    if (!md) fail("digest not available");
    return md;
}

enum class AesMode { Cbc, Ecb };

const EVP_CIPHER* fetchAes(size_t keySize, AesMode mode) {
    static std::once_flag once;
    std::call_once(once, [] {
        loadProviders();
        const char* names[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC",
                               "AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};
        for (size_t i = 0; i < fetched.ciphers.size(); ++i)
            fetched.ciphers[i] = EVP_CIPHER_fetch(nullptr, names[i], nullptr);
    });
    // For example, a 24-byte key in ECB gives index 1 + 3 = 4, which is "AES-192-ECB".
    size_t index;
    switch (keySize) {
    case 16:
        index = 0;
        break;
    case 24:
        index = 1;
        break;
    case 32:
        index = 2;
        break;
    default:
        throw CryptoError("crypto: AES key must be 16, 24 or 32 bytes");
    }
    if (mode == AesMode::Ecb) index += 3;
    const EVP_CIPHER* cipher = fetched.ciphers[index];
    if (!cipher) fail("AES not available");
    return cipher;
}

std::string aes(std::string_view key, std::string_view iv, std::string_view data, AesMode mode,
                bool encrypt) {
    const EVP_CIPHER* cipher = fetchAes(key.size(), mode);
    if (mode == AesMode::Cbc && iv.size() != kAesBlockSize)
        throw CryptoError("crypto: AES-CBC needs a 16-byte initialisation vector");
    if (data.size() % kAesBlockSize != 0) throw CryptoError("crypto: AES data is no whole number of blocks");
    // Empty data returns only after the key, vector and block checks, so bad arguments still
    // throw. No context is created for it.
    if (data.empty()) return {};
    struct CtxFree {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) fail("cipher context");
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    // ECB takes no vector, so null is passed even when the caller supplies one.
    auto v = mode == AesMode::Cbc ? reinterpret_cast<const unsigned char*>(iv.data()) : nullptr;
    if (EVP_CipherInit_ex2(ctx.get(), cipher, k, v, encrypt ? 1 : 0, nullptr) != 1) fail("AES init");
    // Padding is the caller's business: a damaged pad must not cost the last block.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::string out(data.size(), '\0');
    auto o = reinterpret_cast<unsigned char*>(out.data());
    size_t done = 0;
    // EVP lengths are int: feed large data in pieces.
    constexpr size_t kChunk = size_t(1) << 30;
    while (done < data.size()) {
        size_t n = std::min(kChunk, data.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), o + done, &written,
                             reinterpret_cast<const unsigned char*>(data.data()) + done, int(n)) != 1)
            fail("AES update");
        // The output position advances by what the library reports as written, not by the input
        // size.
        done += size_t(written);
    }
    int tail = 0;
    // With padding off and whole blocks, this normally writes nothing. The tail is still added so
    // the final size matches what was produced.
    if (EVP_CipherFinal_ex(ctx.get(), o + done, &tail) != 1) fail("AES final");
    out.resize(done + size_t(tail));
    return out;
}

} // namespace

std::string digest(DigestKind kind, std::string_view data) {
    Digest d(kind);
    d.update(data);
    return d.finish();
}

// A constructor that throws gets no destructor call, so a failed init frees the context itself
// before throwing.
Digest::Digest(DigestKind kind) : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx) fail("digest context");
    if (EVP_DigestInit_ex2(static_cast<EVP_MD_CTX*>(m_ctx), fetchDigest(kind), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
        m_ctx = nullptr;
        fail("digest init");
    }
}

Digest::~Digest() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

void Digest::update(std::string_view data) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data.data(), data.size()) != 1)
        fail("digest update");
}

std::string Digest::finish() {
    // EVP_MAX_MD_SIZE holds any digest; n is the real length, for example 20 for SHA-1 or 64 for
    // SHA-512.
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), buf, &n) != 1) fail("digest final");
    return std::string(reinterpret_cast<const char*>(buf), n);
}

std::string aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return aes(key, iv, data, AesMode::Cbc, true);
}
std::string aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return aes(key, iv, data, AesMode::Cbc, false);
}
std::string aesEcbEncrypt(std::string_view key, std::string_view data) {
    return aes(key, {}, data, AesMode::Ecb, true);
}
std::string aesEcbDecrypt(std::string_view key, std::string_view data) {
    return aes(key, {}, data, AesMode::Ecb, false);
}

std::string rc4(std::string_view key, std::string_view data) {
    if (key.empty() || key.size() > 256) throw CryptoError("crypto: RC4 key must be 1 to 256 bytes");
    uint8_t s[256];
    // Key schedule: start from the identity permutation, then mix in the key bytes, repeated
    // cyclically. The uint8_t arithmetic wraps modulo 256.
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + s[i] + uint8_t(key[size_t(i) % key.size()]));
        std::swap(s[i], s[j]);
    }
    std::string out(data.size(), '\0');
    uint8_t a = 0, b = 0;
    // Each output byte is the input XORed with the next keystream byte, so the same call both
    // encrypts and decrypts.
    for (size_t n = 0; n < data.size(); ++n) {
        a = uint8_t(a + 1);
        b = uint8_t(b + s[a]);
        std::swap(s[a], s[b]);
        out[n] = char(uint8_t(data[n]) ^ s[uint8_t(s[a] + s[b])]);
    }
    return out;
}

void cleanse(std::string& secret) {
    // Earlier, longer contents may still sit in the capacity beyond the size.
    secret.resize(secret.capacity());
    // The whole capacity is overwritten, not just the old size.
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

std::string objectIdentifierName(const std::string& dotted) {
    if (dotted.empty()) return dotted;
    // Numeric form only (the 1 in OBJ_txt2obj), so a name is never looked up as text.
    ASN1_OBJECT* object = OBJ_txt2obj(dotted.c_str(), 1);
    if (!object) return dotted;
    // The object is freed as soon as its number is known; the name lookup below needs only the
    // number.
    const int nid = OBJ_obj2nid(object);
    ASN1_OBJECT_free(object);
    const char* name = nid != NID_undef ? OBJ_nid2ln(nid) : nullptr;
    // An identifier without a registered long name, or with an empty one, is returned unchanged in
    // dotted form.
    return name && *name ? std::string(name) : dotted;
}

std::string randomBytes(size_t count) {
    // Loads the providers first, as every other primitive here does through its fetch.
    loadProviders();
    std::string out(count, '\0');
    // A count of zero returns an empty string without calling the generator.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        fail("random bytes");
    return out;
}

} // namespace pdf::crypto
