/*
 * Checks the crypto primitives against published vectors and fixed tables: one-shot and
 * incremental digests, AES in ECB and CBC both ways, RC4, random bytes, object identifier names
 * and SASLprep. Each test runs a table of cases under SCOPED_TRACE, so a failure names its case.
 * Keys, texts and results are written as hex text, turned into bytes with unhex and turned back
 * with hex, so every check compares text with text.
 */
#include "pdf/base/PdfUtils.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/base/crypto/PdfSaslPrep.h"

#include <gtest/gtest.h>

using namespace pdf;
using namespace pdf::crypto;

namespace {

// Bytes to hex text through PdfUtils::toHex; the expected strings in the tables are all lowercase.
std::string hex(std::string_view bytes) {
    return PdfUtils::toHex(bytes, false);
}

// Two hex digits per byte, high digit first, so "0a1f" gives the bytes 0x0a and 0x1f. A trailing
// odd digit is dropped, and "" gives "", which is how the ECB cases pass no IV.
std::string unhex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(char(PdfUtils::hexDigitValue(text[i]) * 16 + PdfUtils::hexDigitValue(text[i + 1])));
    return out;
}

struct DigestCase {
    const char* name;
    DigestKind kind;
    // A std::string, so a case's input can come from a variable such as longInput.
    std::string input;
    const char* expected;
};

// RFC 1321 appendix A.5 and FIPS 180-4 example vectors.
TEST(Crypto, DigestsMatchPublishedVectors) {
    const std::string longInput = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const DigestCase cases[] = {
        {"md5-empty", DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5-abc", DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5-message-digest", DigestKind::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"sha1-abc", DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256-abc", DigestKind::Sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256-two-blocks", DigestKind::Sha256, longInput,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha384-abc", DigestKind::Sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"sha512-abc", DigestKind::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454"
         "d4423"
         "643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-shot digest of the whole input.
        EXPECT_EQ(hex(digest(c.kind, c.input)), c.expected);
        // The same digest fed in uneven pieces.
        Digest pieces(c.kind);
        // Feeding 7-byte pieces splits the inputs at uneven places. The 56-byte input gives eight
        // pieces, "message digest" two pieces of 7, and "abc" one short piece. The empty input
        // makes no update call at all, so finish() must also work on an untouched Digest.
        for (size_t i = 0; i < c.input.size(); i += 7)
            pieces.update(std::string_view(c.input).substr(i, 7));
        EXPECT_EQ(hex(pieces.finish()), c.expected);
    }
}

struct AesCase {
    const char* name;
    // true picks CBC with the given IV; false picks ECB, whose iv is "".
    bool cbc;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C (ECB, one block) and NIST SP 800-38A F.2.1 / F.2.5 (CBC, two blocks).
TEST(Crypto, AesMatchesPublishedVectorsBothWays) {
    const AesCase cases[] = {
        {"ecb-128", false, "000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"ecb-256", false, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"cbc-128", true, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"cbc-256", true, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key = unhex(c.key), iv = unhex(c.iv), plain = unhex(c.plain);
        // The ciphertext has the plaintext's length (32 bytes give 32), so these functions add no
        // padding.
        std::string encrypted = c.cbc ? aesCbcEncrypt(key, iv, plain) : aesEcbEncrypt(key, plain);
        EXPECT_EQ(hex(encrypted), c.cipher);
        std::string decrypted =
            c.cbc ? aesCbcDecrypt(key, iv, unhex(c.cipher)) : aesEcbDecrypt(key, unhex(c.cipher));
        EXPECT_EQ(hex(decrypted), c.plain);
    }
}

TEST(Crypto, Rc4MatchesPublishedVectorsAndIsItsOwnInverse) {
    struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(hex(rc4(c.key, c.plain)), c.cipher);
        // RC4 XORs the data with a keystream drawn from the key, so the same call on the
        // ciphertext gives the plaintext back.
        EXPECT_EQ(rc4(c.key, unhex(c.cipher)), c.plain);
    }
    // RFC 6229: 40-bit key 0102030405, first keystream bytes.
    EXPECT_EQ(hex(rc4(unhex("0102030405"), std::string(8, '\0'))), "b2396305f03dc027");
}

TEST(Crypto, BadArgumentsThrowInsteadOfReadingPastBuffers) {
    const std::string block(16, 'x');
    // Each bad size throws CryptoError. 15 and 33 bytes are no AES key size, a CBC IV must be 16
    // bytes, CBC data must be whole 16-byte blocks (17 is not), and RC4 keys must run from 1 to
    // 256 bytes.
    EXPECT_THROW(aesEcbEncrypt(std::string(15, 'k'), block), CryptoError);
    EXPECT_THROW(aesCbcDecrypt(std::string(33, 'k'), block, block), CryptoError);
    EXPECT_THROW(aesCbcDecrypt(std::string(16, 'k'), std::string(8, 'i'), block), CryptoError);
    EXPECT_THROW(aesCbcEncrypt(std::string(16, 'k'), block, std::string(17, 'd')), CryptoError);
    EXPECT_THROW(rc4("", "data"), CryptoError);
    EXPECT_THROW(rc4(std::string(257, 'k'), "data"), CryptoError);
    // Empty data is zero blocks, so it decrypts to empty without an error.
    EXPECT_EQ(aesEcbDecrypt(std::string(16, 'k'), ""), "");
}

TEST(Crypto, RandomBytesHaveTheAskedSizeAndDiffer) {
    // Two 32-byte draws from a working random source match with negligible chance, so equality
    // here points to a broken source.
    std::string a = randomBytes(32), b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    // Asking for zero bytes gives an empty string.
    EXPECT_EQ(randomBytes(0), "");
}

// RFC 4013 section 3 examples, plus the characters AES-256 passwords meet in practice.
TEST(Crypto, ObjectIdentifiersAreNamedWhereKnown) {
    const struct {
        const char* dotted;
        const char* name;
    } cases[] = {
        {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
        {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
        {"1.2.840.113549.1.1.1", "rsaEncryption"},
        {"1.2.840.10045.2.1", "id-ecPublicKey"},
        {"1.2.3.4.5.6.7.99", "1.2.3.4.5.6.7.99"}, // registered nowhere: the identifier itself
        {"sha256", "sha256"},                     // a name is not looked up as one
        {"", ""},
    };
    // Each case expects either the registered name or, where none is known, the input unchanged,
    // so unknown, non-numeric and empty inputs give no error.
    for (const auto& c : cases)
        EXPECT_EQ(objectIdentifierName(c.dotted), c.name) << c.dotted;
}

TEST(Crypto, SaslPrepMapsNormalisesAndRefuses) {
    // Mapping cases cover a soft hyphen mapped to nothing, a no-break space mapped to a space,
    // NFKC turning the ordinal indicator and the Roman numeral into plain letters, and case left
    // alone.
    struct {
        const char* name;
        const char* input;
        const char* expected; // null: refused
    } cases[] = {
        {"soft-hyphen-removed", "I\u00ADX", "IX"},
        {"ascii-unchanged", "user", "user"},
        {"case-kept", "USER", "USER"},
        {"ordinal-to-letter", "\u00AA", "a"},
        {"roman-numeral-nfkc", "\u2168", "IX"},
        {"typed-form-of-a-real-password", "S\u00AASL\u00ADprep", "SaSLprep"},
        {"no-break-space-to-space", "a\u00A0b", "a b"},
        {"chinese-unchanged", "密码", "密码"},
        {"control-refused", "\x07", nullptr},
        {"mixed-bidi-refused", "\u0627\u0031", nullptr},
        {"invalid-utf8-refused", "\xC3", nullptr},
    };
    // The refusals are a control character, a right-to-left letter followed by a digit (a string
    // holding such a letter must also end with one), and a lead byte with no continuation byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means the string is refused.
        auto out = saslPrep(c.input);
        if (c.expected) {
            // ASSERT ends the test before *out could read an empty optional, so the cases after
            // such a failure do not run.
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(*out, c.expected);
        } else {
            EXPECT_FALSE(out.has_value());
        }
    }
}

} // namespace
