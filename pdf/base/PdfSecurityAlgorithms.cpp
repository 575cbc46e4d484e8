/*
 * Computes the byte strings of the standard security handler from padded passwords, the O, U and P
 * entries and the file identifier, using the MD5, RC4, AES and SHA-2 functions of the crypto
 * layer. padPassword feeds computeFileKey and computeO, and matchesU recomputes U from a candidate
 * key to test it. ownerKey is shared by computeO and userPasswordFromO, which run the same RC4
 * rounds in opposite orders. objectKey turns a file key into the key of one object, and
 * passwordHash serves revisions 5 and 6. No function keeps state between calls.
 */
#include "pdf/base/PdfSecurityAlgorithms.h"

#include "pdf/base/crypto/PdfCrypto.h"

#include <algorithm>

namespace pdf::security {

namespace {

// Appended by padPassword to complete a password to 32 bytes, and hashed or encrypted by computeU.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Returns a copy with each byte XORed with value; the extra RC4 rounds use values 1 to 19, so key
// byte 0x41 with value 3 becomes 0x42.
std::string xorKey(std::string_view key, unsigned char value) {
    std::string out(key);
    for (auto& c : out)
        c = char(uint8_t(c) ^ value);
    return out;
}

// Steps a) to d) of algorithm 3: the RC4 key made from the owner password.
std::string ownerKey(std::string_view paddedOwner, int revision, size_t keyLength) {
    std::string hash = crypto::md5(paddedOwner);
    // Revision 2 uses 5 bytes; later revisions take keyLength capped at 16, the MD5 size, so a
    // length of 32 still gives 16.
    size_t n = revision >= 3 ? std::min<size_t>(keyLength, 16) : 5;
    if (revision >= 3)
        for (int i = 0; i < 50; ++i)
            hash = crypto::md5(std::string_view(hash).substr(0, n));
    return hash.substr(0, n);
}

} // namespace

std::string_view passwordPadding() {
    return {reinterpret_cast<const char*>(kPadding), sizeof kPadding};
}

std::string padPassword(std::string_view bytes) {
    // Longer passwords are cut to 32 bytes; a 5-byte password gets the first 27 padding bytes, an
    // empty one all 32.
    std::string out(bytes.substr(0, 32));
    out.append(passwordPadding().substr(0, 32 - out.size()));
    return out;
}

std::string computeFileKey(std::string_view paddedPassword, std::string_view o, uint32_t p,
                           std::string_view fileId, int revision, size_t keyLength, bool encryptMetadata) {
    // A keyLength of 3 becomes 5 and one of 20 becomes 16; revision 2 is 5 whatever keyLength
    // says.
    size_t n = revision >= 3 ? std::clamp<size_t>(keyLength, 5, 16) : 5;
    crypto::Digest md5(crypto::DigestKind::Md5);
    md5.update(paddedPassword.substr(0, 32));
    md5.update(o.substr(0, 32));
    // P goes in little-endian, so 0xFFFFFFFC is hashed as FC FF FF FF.
    const char pBytes[4] = {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF),
                            char((p >> 24) & 0xFF)};
    md5.update(std::string_view(pBytes, 4));
    md5.update(fileId);
    if (revision >= 4 && !encryptMetadata) md5.update("\xFF\xFF\xFF\xFF");
    std::string hash = md5.finish();
    if (revision >= 3)
        for (int i = 0; i < 50; ++i)
            hash = crypto::md5(std::string_view(hash).substr(0, n));
    return hash.substr(0, n);
}

std::string computeU(std::string_view fileKey, std::string_view fileId, int revision) {
    // Revision 2: the padding encrypted with the file key, all 32 bytes significant.
    if (revision < 3) return crypto::rc4(fileKey, passwordPadding());
    crypto::Digest md5(crypto::DigestKind::Md5);
    md5.update(passwordPadding());
    md5.update(fileId);
    // The 16-byte MD5 of padding and file ID is encrypted, then rekeyed 19 more times, leaving 16
    // bytes before the padding is added.
    std::string value = crypto::rc4(fileKey, md5.finish());
    for (unsigned char i = 1; i <= 19; ++i)
        value = crypto::rc4(xorKey(fileKey, i), value);
    // The last 16 bytes are arbitrary; the padding keeps the value reproducible.
    value.append(passwordPadding().substr(0, 16));
    return value;
}

std::string computeO(std::string_view paddedOwner, std::string_view paddedUser, int revision,
                     size_t keyLength) {
    std::string key = ownerKey(paddedOwner, revision, keyLength);
    // The padded user password is encrypted with the key made from the owner password.
    std::string value = crypto::rc4(key, paddedUser.substr(0, 32));
    if (revision >= 3)
        for (unsigned char i = 1; i <= 19; ++i)
            value = crypto::rc4(xorKey(key, i), value);
    return value;
}

std::string userPasswordFromO(std::string_view paddedOwner, std::string_view o, int revision,
                              size_t keyLength) {
    std::string key = ownerKey(paddedOwner, revision, keyLength);
    // Only the first 32 bytes of O are decrypted.
    std::string value(o.substr(0, 32));
    if (revision < 3) return crypto::rc4(key, value);
    // Undoes computeO by running its rounds backwards, 19 down to 0, where value 0 leaves the key
    // unchanged; revision 2 needs one pass because RC4 is its own inverse.
    for (int i = 19; i >= 0; --i)
        value = crypto::rc4(xorKey(key, (unsigned char)i), value);
    return value;
}

bool matchesU(std::string_view fileKey, std::string_view u, std::string_view fileId, int revision) {
    std::string computed = computeU(fileKey, fileId, revision);
    size_t n = revision >= 3 ? 16 : 32;
    // A U shorter than the compared length never matches.
    return u.size() >= n && computed.compare(0, n, u.substr(0, n)) == 0;
}

std::string objectKey(std::string_view fileKey, int32_t number, int32_t generation, bool aes) {
    // The low three bytes of the object number and low two of the generation, little-endian:
    // object 12, generation 0 gives 0C 00 00 00 00.
    uint32_t num = uint32_t(number), gen = uint32_t(generation);
    const char extra[5] = {char(num & 0xFF), char((num >> 8) & 0xFF), char((num >> 16) & 0xFF),
                           char(gen & 0xFF), char((gen >> 8) & 0xFF)};
    crypto::Digest md5(crypto::DigestKind::Md5);
    md5.update(fileKey);
    md5.update(std::string_view(extra, 5));
    if (aes) md5.update("sAlT");
    // A 5-byte file key gives a 10-byte object key; a 16-byte one stays at 16.
    return md5.finish().substr(0, std::min<size_t>(fileKey.size() + 5, 16));
}

std::string passwordHash(std::string_view password, std::string_view salt, std::string_view userKey,
                         int revision) {
    password = password.substr(0, 127);
    userKey = userKey.substr(0, 48);
    std::string input;
    input.append(password).append(salt).append(userKey);
    std::string k = crypto::sha256(input);
    // Revision 5 stops after one SHA-256.
    if (revision < 6) return k;

    std::string block;
    std::string e;
    // At least 64 rounds run; after that the loop stops once the last byte of e is no more than
    // the rounds done minus 32. e.back() is only read once round reaches 64, so e is never empty
    // when read.
    for (int round = 0; round < 64 || uint8_t(e.back()) > round - 32; ++round) {
        block.clear();
        block.append(password).append(k).append(userKey);
        std::string k1;
        // block is repeated 64 times, so k1's length is a multiple of 16 and needs no padding for
        // AES-CBC.
        k1.reserve(block.size() * 64);
        for (int i = 0; i < 64; ++i)
            k1.append(block);
        // The AES key is the first 16 bytes of k and the IV the next 16; every digest chosen below
        // is at least 32 bytes long.
        e = crypto::aesCbcEncrypt(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
        // The sum of the first 16 bytes modulo 3 picks the next digest.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += uint8_t(e[size_t(i)]);
        // A sum of 301 gives 1 and so SHA-384.
        switch (sum % 3) {
        case 0:
            k = crypto::sha256(e);
            break;
        case 1:
            k = crypto::sha384(e);
            break;
        default:
            k = crypto::sha512(e);
            break;
        }
    }
    // SHA-384 and SHA-512 results are cut to 32 bytes.
    return k.substr(0, 32);
}

} // namespace pdf::security
