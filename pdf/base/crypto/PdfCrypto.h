// Cryptographic primitives of the engine: digests, AES, RC4 and random bytes. Bytes go in and
// out as std::string. This folder is the only place that talks to the cryptographic library.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pdf::crypto {

// A primitive was called with arguments it cannot take (a key of the wrong size, AES data that is
// no whole number of blocks) or the cryptographic library failed.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DigestKind { Md5, Sha1, Sha256, Sha384, Sha512 };

std::string digest(DigestKind kind, std::string_view data);
inline std::string md5(std::string_view data) {
    return digest(DigestKind::Md5, data);
}
inline std::string sha1(std::string_view data) {
    return digest(DigestKind::Sha1, data);
}
inline std::string sha256(std::string_view data) {
    return digest(DigestKind::Sha256, data);
}
inline std::string sha384(std::string_view data) {
    return digest(DigestKind::Sha384, data);
}
inline std::string sha512(std::string_view data) {
    return digest(DigestKind::Sha512, data);
}

// Digest of data fed in pieces.
class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void update(std::string_view data);
    // The digest; the object cannot be updated afterwards.
    std::string finish();

private:
    void* m_ctx;
};

inline constexpr size_t kAesBlockSize = 16;

// AES-128/192/256 chosen by the key size (16, 24 or 32 bytes), without padding: the data must be a
// whole number of 16-byte blocks. CBC takes a 16-byte initialisation vector.
std::string aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string aesEcbEncrypt(std::string_view key, std::string_view data);
std::string aesEcbDecrypt(std::string_view key, std::string_view data);

// RC4 (ARCFOUR) with a key of 1 to 256 bytes; encryption and decryption are the same operation.
std::string rc4(std::string_view key, std::string_view data);

// Overwrites the bytes (passwords, key material) in a way the compiler cannot leave out, and
// empties the string.
void cleanse(std::string& secret);

// Bytes from the system's cryptographically secure generator.
std::string randomBytes(size_t count);

// The registered long name of an object identifier in dotted form ("1.2.840.113549.1.1.11" gives
// "sha256WithRSAEncryption"); the identifier itself when it has no known name.
std::string objectIdentifierName(const std::string& dotted);

} // namespace pdf::crypto
