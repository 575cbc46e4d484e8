/*
 * Implements the standard password security handler on top of the security algorithms. create()
 * reads an /Encrypt dictionary into an Impl, rejects versions, revisions and value lengths it
 * cannot handle, and picks a crypt method for streams, strings and embedded files;
 * createForWriting() builds a handler from passwords with its file key already known.
 * authenticate() sets the file key and whether the owner password matched, and it must succeed
 * before any non-identity crypt call, since crypt() throws the wrong-password error until then.
 * The decrypt and encrypt entry points, authenticate and the authentication queries take the
 * Impl's mutex. writeDictionary() turns a handler into /Encrypt entries, and the two flag
 * functions map between P bits and permission sets.
 */
#include "pdf/base/PdfSecurityHandler.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityAlgorithms.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/base/crypto/PdfSaslPrep.h"

#include <cmath>
#include <map>

namespace pdf {

namespace {

constexpr const char* kUnsupportedMessage = "不支持的加密方式";

// How one class of data (streams, strings, embedded files) is encrypted.
enum class CryptMethod { Identity, RC4, AESV2, AESV3 };

[[noreturn]] void unsupported() {
    throw PdfEncryptionException(kUnsupportedMessage);
}
// Malformed values: the "not a valid PDF" message.
[[noreturn]] void malformed() {
    throw PdfEncryptionException();
}

// Empty when the key is missing or holds no string; create() then rejects an empty O or U through
// its length check.
std::string stringValue(const PdfDictionary& d, std::string_view key) {
    auto o = d.get(key);
    auto s = o ? o->asString() : nullptr;
    return s ? s->bytes() : std::string();
}

// P is a 32-bit flag set; writers store it signed (-4) or unsigned (4294967292).
uint32_t readFlags(const PdfDictionary& d) {
    auto o = d.get("P");
    auto n = o ? o->asNumber() : nullptr;
    if (!n) malformed();
    double v = n->doubleValue();
    // The range covers both the signed and the unsigned form; the cast through int64 keeps a
    // negative value's bits, so -4 and 4294967292 both give 0xFFFFFFFC, and fractions are
    // truncated.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 4294967295.0) malformed();
    return uint32_t(int64_t(v));
}

// A key length in bits (40 to 128); 0 when absent, otherwise out-of-range values are malformed.
size_t keyLengthFromBits(const PdfDictionary& d, std::string_view key) {
    auto o = d.get(key);
    auto n = o ? o->asNumber() : nullptr;
    if (!n) return 0;
    double bits = n->doubleValue();
    // The negated test also rejects NaN; bits are truncated to whole bytes, so 128 gives 16, 40
    // gives 5 and 41 also gives 5.
    if (!(bits >= 40 && bits <= 128)) malformed();
    return size_t(bits) / 8;
}

std::string aesDecrypt(std::string_view key, std::string_view data) {
    // Data shorter than one block cannot hold an IV and decrypts to nothing.
    if (data.size() < crypto::kAesBlockSize) return {};
    std::string_view iv = data.substr(0, crypto::kAesBlockSize);
    std::string_view body = data.substr(crypto::kAesBlockSize);
    // A trailing partial block cannot be decrypted and is dropped.
    body = body.substr(0, body.size() - body.size() % crypto::kAesBlockSize);
    // 37 bytes of data leave a 16-byte IV, a 21-byte body and 16 decrypted bytes.
    std::string plain = crypto::aesCbcDecrypt(key, iv, body);
    // PKCS #7 padding is removed only when it is intact; a damaged pad keeps the block's bytes.
    if (!plain.empty()) {
        // A last byte of 3 with the last three bytes all 3 drops three bytes; a last byte of 0 or
        // above 16 keeps the text as decrypted.
        size_t pad = uint8_t(plain.back());
        if (pad >= 1 && pad <= crypto::kAesBlockSize && pad <= plain.size()) {
            bool intact = true;
            for (size_t i = plain.size() - pad; i < plain.size(); ++i)
                if (uint8_t(plain[i]) != pad) intact = false;
            if (intact) plain.resize(plain.size() - pad);
        }
    }
    return plain;
}

std::string aesEncrypt(std::string_view key, std::string_view data) {
    // A fresh random IV per call, placed in front of the ciphertext where aesDecrypt reads it.
    std::string iv = crypto::randomBytes(crypto::kAesBlockSize);
    std::string padded(data);
    // The pad is always 1 to 16 bytes: 16 bytes of data get a whole block of sixteen 16s, 5 bytes
    // get eleven 11s.
    size_t pad = crypto::kAesBlockSize - data.size() % crypto::kAesBlockSize;
    padded.append(pad, char(pad));
    return iv + crypto::aesCbcEncrypt(key, iv, padded);
}

} // namespace

struct PdfSecurityHandler::Impl {
    mutable std::mutex lock; // taken after the repository's lock, never before it
    int version = 0;
    int revision = 0;
    // In bytes.
    size_t keyLength = 5;
    uint32_t flags = 0;
    // The /O, /U, /OE, /UE and /Perms strings; create() cuts o and u to 32 bytes, or 48 for V5.
    std::string o, u, oe, ue, perms;
    bool encryptMetadata = true;
    std::string fileId;
    CryptMethod streamMethod = CryptMethod::RC4;
    CryptMethod stringMethod = CryptMethod::RC4;
    CryptMethod embeddedMethod = CryptMethod::RC4;
    std::map<std::string, CryptMethod, std::less<>> namedFilters; // the /CF entries that were read
    // Set by a successful authenticate() or by createForWriting().
    std::string fileKey;
    // crypt() refuses every non-identity method while this is false.
    bool authenticated = false;
    bool owner = false;
    // Lets writeDictionary() write V4 and V5 handlers.
    bool madeForWriting = false;

    void readCryptFilters(const PdfDictionary& encrypt);
    bool authenticateRc4(const std::string& passwordUtf8);
    bool authenticateRc4Bytes(std::string_view bytes);
    bool authenticateAes(std::string_view password);
    bool permsMatch(std::string_view key) const;
    CryptMethod methodForStream(const PdfDictionary& dictionary) const;
    std::string crypt(CryptMethod method, std::string_view data, int32_t number, int32_t generation,
                      bool encrypt);
};

// Crypt filters (ISO 32000-1 §7.6.5): /StmF, /StrF and /EFF name entries of /CF, or /Identity.
void PdfSecurityHandler::Impl::readCryptFilters(const PdfDictionary& encrypt) {
    // Without /CF every filter name other than Identity is unsupported.
    auto cf = encrypt.getDictionary("CF");
    // The key length of the first non-identity filter resolved; it becomes keyLength below.
    size_t filterKeyLength = 0;
    auto methodOf = [&](const std::string& name) {
        // An empty name or Identity needs no /CF entry.
        if (name.empty() || name == "Identity") return CryptMethod::Identity;
        auto filter = cf ? cf->getDictionary(name) : nullptr;
        if (!filter) unsupported();
        std::string cfm = filter->getName("CFM", "None");
        CryptMethod method;
        size_t length;
        if (cfm == "None") {
            // Recorded so methodForStream() finds it for /Crypt filters naming it.
            namedFilters[name] = CryptMethod::Identity;
            return CryptMethod::Identity;
        }
        // V5 accepts only AESV3, with a 32-byte key.
        if (version >= 5) {
            if (cfm != "AESV3") unsupported();
            method = CryptMethod::AESV3;
            length = 32;
        } else if (cfm == "AESV2") {
            method = CryptMethod::AESV2;
            length = 16;
        } else if (cfm == "V2") {
            method = CryptMethod::RC4;
            // 5 to 16 are bytes, 40 to 128 bits; without an entry the dictionary's /Length.
            auto n = filter->get("Length");
            auto num = n ? n->asNumber() : nullptr;
            if (num) {
                double v = num->doubleValue();
                // 16 reads as 16 bytes and 128 as 128 bits, giving 16 either way; 40 gives 5; 20
                // and 100 are malformed.
                if (v >= 5 && v <= 16)
                    length = size_t(v);
                else if (v >= 40 && v <= 128 && std::fmod(v, 8) == 0)
                    length = size_t(v) / 8;
                else
                    malformed();
            } else {
                length = keyLengthFromBits(encrypt, "Length");
                // With no length anywhere the key is 16 bytes.
                if (length == 0) length = 16;
            }
        } else {
            // AES-256 keys cannot come out of the MD5-based key of this version.
            unsupported();
        }
        if (filterKeyLength == 0) filterKeyLength = length;
        namedFilters[name] = method;
        return method;
    };
    // Missing /StmF or /StrF entries mean Identity; a missing /EFF takes the stream method.
    streamMethod = methodOf(encrypt.getName("StmF", "Identity"));
    stringMethod = methodOf(encrypt.getName("StrF", "Identity"));
    auto eff = encrypt.get("EFF");
    embeddedMethod = eff && eff->asName() ? methodOf(eff->asName()->name()) : streamMethod;
    // V5 keys are always 32 bytes; V4 uses the first filter's length, or 16 when every filter is
    // identity.
    keyLength = version >= 5 ? 32 : (filterKeyLength ? filterKeyLength : 16);
}

bool PdfSecurityHandler::Impl::authenticateRc4(const std::string& passwordUtf8) {
    // Passwords of these revisions are bytes, padded to 32: in the users' code page (GBK) first;
    // text that is no plain ASCII is also tried in PDFDocEncoding, the encoding ISO 32000-2
    // §7.6.4.3.2 names and that writers elsewhere use.
    if (authenticateRc4Bytes(PdfUtils::utf8ToAnsi(passwordUtf8))) return true;
    bool ascii = true;
    // Only text with a byte of 0x80 or more gets the second try.
    for (unsigned char c : passwordUtf8)
        if (c >= 0x80) ascii = false;
    if (ascii) return false;
    auto docEncoded = PdfUtils::utf8ToPdfDocEncoding(passwordUtf8);
    // A password PDFDocEncoding cannot represent fails here.
    return docEncoded && authenticateRc4Bytes(*docEncoded);
}

bool PdfSecurityHandler::Impl::authenticateRc4Bytes(std::string_view bytes) {
    std::string password = security::padPassword(bytes);
    // Taken as the owner's password: O decrypts to the padded user password, whose file key is
    // then tested against U; when both tries would match, owner wins because it runs first.
    std::string userPassword = security::userPasswordFromO(password, o, revision, keyLength);
    std::string key =
        security::computeFileKey(userPassword, o, flags, fileId, revision, keyLength, encryptMetadata);
    if (security::matchesU(key, u, fileId, revision)) {
        fileKey = key;
        owner = true;
        return true;
    }
    // Taken as the user's password: its padded bytes make the file key directly.
    key = security::computeFileKey(password, o, flags, fileId, revision, keyLength, encryptMetadata);
    if (security::matchesU(key, u, fileId, revision)) {
        fileKey = key;
        owner = false;
        return true;
    }
    return false;
}

bool PdfSecurityHandler::Impl::permsMatch(std::string_view key) const {
    // The first 16 bytes of /Perms are decrypted with the candidate key.
    std::string p = crypto::aesEcbDecrypt(key, std::string_view(perms).substr(0, 16));
    // Bytes 9 to 11 must read adb and bytes 0 to 2 must equal the low three bytes of P,
    // little-endian.
    return p.compare(9, 3, "adb") == 0 && uint8_t(p[0]) == (flags & 0xFF) &&
           uint8_t(p[1]) == ((flags >> 8) & 0xFF) && uint8_t(p[2]) == ((flags >> 16) & 0xFF);
}

bool PdfSecurityHandler::Impl::authenticateAes(std::string_view password) {
    const std::string zeroIv(16, '\0');
    std::string_view O(o), U(u);
    // create() made o and u exactly 48 bytes here: a 32-byte hash, an 8-byte validation salt at 32
    // and an 8-byte key salt at 40.
    std::string_view userKey = U.substr(0, 48);
    // The owner hash also covers the first 48 bytes of U.
    if (security::passwordHash(password, O.substr(32, 8), userKey, revision) == O.substr(0, 32)) {
        std::string k = security::passwordHash(password, O.substr(40, 8), userKey, revision);
        // OE is decrypted with a zero IV and the key-salt hash into the candidate 32-byte file
        // key.
        std::string key = crypto::aesCbcDecrypt(k, zeroIv, std::string_view(oe).substr(0, 32));
        // A matching hash alone is not enough; /Perms must confirm the recovered key.
        if (permsMatch(key)) {
            fileKey = key;
            owner = true;
            return true;
        }
    }
    // The user hashes take no U bytes.
    if (security::passwordHash(password, U.substr(32, 8), {}, revision) == U.substr(0, 32)) {
        std::string k = security::passwordHash(password, U.substr(40, 8), {}, revision);
        std::string key = crypto::aesCbcDecrypt(k, zeroIv, std::string_view(ue).substr(0, 32));
        if (permsMatch(key)) {
            fileKey = key;
            owner = false;
            return true;
        }
    }
    return false;
}

CryptMethod PdfSecurityHandler::Impl::methodForStream(const PdfDictionary& dictionary) const {
    // Only values stored in place are looked at: this runs under the repository's lock and must not
    // load other objects.
    auto filterValue = dictionary.getRaw("Filter");
    auto parmsValue = dictionary.getRaw("DecodeParms");
    const PdfBase* first = filterValue.get();
    const PdfBase* firstParms = parmsValue.get();
    if (auto array = first ? first->asArray() : nullptr) {
        // Only the first filter of an array and its matching parameters count.
        first = array->count() > 0 ? array->raw(0).get() : nullptr;
        auto parmsArray = firstParms ? firstParms->asArray() : nullptr;
        firstParms = parmsArray && parmsArray->count() > 0 ? parmsArray->raw(0).get() : nullptr;
    }
    // ISO 32000-1 §7.4.10: a /Crypt filter comes first and names its crypt filter in /Name.
    if (first && first->asName() && first->asName()->is("Crypt")) {
        auto parms = firstParms ? firstParms->asDictionary() : nullptr;
        auto nameValue = parms ? parms->getRaw("Name") : nullptr;
        // A /Crypt filter without /Name means Identity.
        std::string name = nameValue && nameValue->asName() ? nameValue->asName()->name() : "Identity";
        if (name == "Identity") return CryptMethod::Identity;
        auto it = namedFilters.find(name);
        // A name that /CF did not define falls back to the stream method.
        return it != namedFilters.end() ? it->second : streamMethod;
    }
    auto typeValue = dictionary.getRaw("Type");
    auto type = typeValue ? typeValue->asName() : nullptr;
    // Cross-reference streams are never encrypted.
    if (type && type->is("XRef")) return CryptMethod::Identity;
    if (type && type->is("Metadata") && version >= 4 && !encryptMetadata) return CryptMethod::Identity;
    if (type && type->is("EmbeddedFile")) return embeddedMethod;
    return streamMethod;
}

std::string PdfSecurityHandler::Impl::crypt(CryptMethod method, std::string_view data, int32_t number,
                                            int32_t generation, bool encrypt) {
    // Identity data passes through without authentication.
    if (method == CryptMethod::Identity) return std::string(data);
    if (!authenticated) throw PdfEncryptionException(kWrongPasswordMessage);
    switch (method) {
    case CryptMethod::RC4:
        // RC4 is the same both ways, so the encrypt flag is not needed.
        return crypto::rc4(security::objectKey(fileKey, number, generation, false), data);
    case CryptMethod::AESV2: {
        std::string key = security::objectKey(fileKey, number, generation, true);
        return encrypt ? aesEncrypt(key, data) : aesDecrypt(key, data);
    }
    case CryptMethod::AESV3:
        // AESV3 uses the file key itself, with no per-object key.
        return encrypt ? aesEncrypt(fileKey, data) : aesDecrypt(fileKey, data);
    default:
        return std::string(data);
    }
}

PdfSecurityHandler::PdfSecurityHandler(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
PdfSecurityHandler::~PdfSecurityHandler() = default;

std::unique_ptr<PdfSecurityHandler> PdfSecurityHandler::create(const PdfDictionary& encrypt,
                                                               std::string firstFileId) {
    auto impl = std::make_unique<Impl>();
    // Another handler's dictionary (public-key security, ...) cannot be opened with a password.
    std::string filter = encrypt.getName("Filter");
    if (!filter.empty() && filter != "Standard") unsupported();
    impl->version = encrypt.getInteger("V", 0);
    impl->revision = encrypt.getInteger("R", 0);
    int v = impl->version, r = impl->revision;
    if (v != 1 && v != 2 && v != 4 && v != 5) unsupported();
    // V 3 and V above 5 are unsupported; V1, V2 and V4 accept R2 to R4, so V4 with R3 opens, and
    // V5 accepts R5 and R6.
    if (v < 5 ? (r < 2 || r > 4) : (r < 5 || r > 6)) unsupported();
    impl->fileId = std::move(firstFileId);
    impl->flags = readFlags(encrypt);
    impl->encryptMetadata = encrypt.getBoolean("EncryptMetadata", true);
    impl->o = stringValue(encrypt, "O");
    impl->u = stringValue(encrypt, "U");

    // Every value is checked against the length the algorithms read.
    size_t hashLength = v >= 5 ? 48 : 32;
    // Shorter values are malformed and longer ones cut, so a V5 O and U keep hash, validation salt
    // and key salt.
    if (impl->o.size() < hashLength || impl->u.size() < hashLength) malformed();
    impl->o.resize(hashLength);
    impl->u.resize(hashLength);

    switch (v) {
    case 1:
        impl->keyLength = 5;
        break;
    case 2: {
        size_t n = keyLengthFromBits(encrypt, "Length");
        // V2 without /Length uses 5 bytes.
        impl->keyLength = n ? n : 5;
        break;
    }
    case 4:
        impl->readCryptFilters(encrypt);
        break;
    case 5:
        impl->oe = stringValue(encrypt, "OE");
        impl->ue = stringValue(encrypt, "UE");
        impl->perms = stringValue(encrypt, "Perms");
        // These minimums are what authenticateAes() and permsMatch() read.
        if (impl->oe.size() < 32 || impl->ue.size() < 32 || impl->perms.size() < 16) malformed();
        impl->readCryptFilters(encrypt);
        break;
    }
    if (v < 4) {
        impl->streamMethod = impl->stringMethod = impl->embeddedMethod = CryptMethod::RC4;
        // Revision 2 keys are 40 bits whatever /Length says.
        if (r == 2) impl->keyLength = 5;
    }
    return std::unique_ptr<PdfSecurityHandler>(new PdfSecurityHandler(std::move(impl)));
}

std::unique_ptr<PdfSecurityHandler>
PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType type, std::string firstFileId,
                                     PdfDocumentPermissions permissions, const std::string& ownerPasswordUtf8,
                                     const std::string& userPasswordUtf8) {
    if (type == PdfEncryptionAlgorithmType::AES)
        throw PdfEncryptionException("The AES algorithm is not supported for file encryption");
    auto impl = std::make_unique<Impl>();
    // RC128Bit makes V2, R3 and a 16-byte key; any other type makes V1, R2 and 5 bytes.
    bool strong = type == PdfEncryptionAlgorithmType::RC128Bit;
    impl->version = strong ? 2 : 1;
    impl->revision = strong ? 3 : 2;
    impl->keyLength = strong ? 16 : 5;
    impl->fileId = std::move(firstFileId);
    impl->flags = flagsFromPermissions(permissions, impl->revision);
    // An empty owner password takes the user's, so both passwords open the file the same way.
    const std::string& ownerText = ownerPasswordUtf8.empty() ? userPasswordUtf8 : ownerPasswordUtf8;
    std::string owner = security::padPassword(PdfUtils::utf8ToAnsi(ownerText));
    std::string user = security::padPassword(PdfUtils::utf8ToAnsi(userPasswordUtf8));
    impl->o = security::computeO(owner, user, impl->revision, impl->keyLength);
    // O must exist first because the file key hashes it; U is then made from the key.
    impl->fileKey = security::computeFileKey(user, impl->o, impl->flags, impl->fileId, impl->revision,
                                             impl->keyLength, true);
    impl->u = security::computeU(impl->fileKey, impl->fileId, impl->revision);
    // The creator knows the key, so no authenticate() call is needed.
    impl->authenticated = true;
    impl->owner = true;
    return std::unique_ptr<PdfSecurityHandler>(new PdfSecurityHandler(std::move(impl)));
}

std::unique_ptr<PdfSecurityHandler>
PdfSecurityHandler::createForWriting(PdfEncryptionMethod method, std::string firstFileId,
                                     PdfDocumentPermissions permissions, const std::string& ownerPasswordUtf8,
                                     const std::string& userPasswordUtf8) {
    if (method == PdfEncryptionMethod::RC4_40 || method == PdfEncryptionMethod::RC4_128) {
        auto h =
            createForWriting(method == PdfEncryptionMethod::RC4_40 ? PdfEncryptionAlgorithmType::RC40Bit
                                                                   : PdfEncryptionAlgorithmType::RC128Bit,
                             std::move(firstFileId), permissions, ownerPasswordUtf8, userPasswordUtf8);
        // Lets writeDictionary() accept this handler too.
        h->m_impl->madeForWriting = true;
        return h;
    }
    auto impl = std::make_unique<Impl>();
    impl->fileId = std::move(firstFileId);
    impl->madeForWriting = true;
    impl->authenticated = true;
    impl->owner = true;
    impl->encryptMetadata = true;
    const std::string& ownerText = ownerPasswordUtf8.empty() ? userPasswordUtf8 : ownerPasswordUtf8;
    if (method == PdfEncryptionMethod::AES_128) {
        // ISO 32000-1 §7.6.3.3: the RC4 revision-3 key algorithms with revision 4 and a 16-byte key.
        impl->version = 4;
        impl->revision = 4;
        impl->keyLength = 16;
        impl->flags = flagsFromPermissions(permissions, 4);
        std::string owner = security::padPassword(PdfUtils::utf8ToAnsi(ownerText));
        std::string user = security::padPassword(PdfUtils::utf8ToAnsi(userPasswordUtf8));
        // The revision-3 computations, run with revision 4 and a 16-byte key.
        impl->o = security::computeO(owner, user, 4, 16);
        impl->fileKey = security::computeFileKey(user, impl->o, impl->flags, impl->fileId, 4, 16, true);
        impl->u = security::computeU(impl->fileKey, impl->fileId, 4);
        impl->streamMethod = impl->stringMethod = impl->embeddedMethod = CryptMethod::AESV2;
        // StdCF is the filter name that writeDictionary() writes.
        impl->namedFilters["StdCF"] = CryptMethod::AESV2;
        return std::unique_ptr<PdfSecurityHandler>(new PdfSecurityHandler(std::move(impl)));
    }
    // ISO 32000-2 §7.6.4.4.7 and §7.6.4.4.8 (algorithms 8 to 10), revision 6.
    impl->version = 5;
    impl->revision = 6;
    impl->keyLength = 32;
    impl->flags = flagsFromPermissions(permissions, 6);
    auto prepare = [](const std::string& text) {
        auto prepared = crypto::saslPrep(text);
        // Text SASLprep refuses is used as typed; either way at most 127 bytes.
        return (prepared ? *prepared : text).substr(0, 127);
    };
    std::string user = prepare(userPasswordUtf8), owner = prepare(ownerText);
    // The file key is random; the passwords only protect it through UE and OE.
    impl->fileKey = crypto::randomBytes(32);
    const std::string zeroIv(16, '\0');
    std::string userSalts = crypto::randomBytes(16);
    // U is the 32-byte hash with the validation salt, then both salts: 48 bytes in the layout
    // authenticateAes() reads.
    impl->u = security::passwordHash(user, userSalts.substr(0, 8), {}, 6) + userSalts;
    // UE is the file key encrypted with a zero IV under the hash made with the key salt.
    impl->ue = crypto::aesCbcEncrypt(security::passwordHash(user, userSalts.substr(8, 8), {}, 6), zeroIv,
                                     impl->fileKey);
    std::string ownerSalts = crypto::randomBytes(16);
    // The owner hashes cover the complete 48-byte U, so U must be built first.
    impl->o = security::passwordHash(owner, ownerSalts.substr(0, 8), impl->u, 6) + ownerSalts;
    impl->oe = crypto::aesCbcEncrypt(security::passwordHash(owner, ownerSalts.substr(8, 8), impl->u, 6),
                                     zeroIv, impl->fileKey);
    std::string perms(16, '\0');
    // Bytes 0 to 3 hold P little-endian, bytes 4 to 7 are 0xFF, bytes 12 to 15 are random; bytes 9
    // to 11 and 0 to 2 are what permsMatch() checks.
    for (int i = 0; i < 4; ++i)
        perms[size_t(i)] = char((impl->flags >> (8 * i)) & 0xFF);
    for (int i = 4; i < 8; ++i)
        perms[size_t(i)] = char(0xFF);
    perms[8] = 'T';
    perms[9] = 'a';
    perms[10] = 'd';
    perms[11] = 'b';
    std::string random = crypto::randomBytes(4);
    perms.replace(12, 4, random);
    // One ECB block under the file key, which permsMatch() decrypts.
    impl->perms = crypto::aesEcbEncrypt(impl->fileKey, perms);
    impl->streamMethod = impl->stringMethod = impl->embeddedMethod = CryptMethod::AESV3;
    impl->namedFilters["StdCF"] = CryptMethod::AESV3;
    return std::unique_ptr<PdfSecurityHandler>(new PdfSecurityHandler(std::move(impl)));
}

bool PdfSecurityHandler::authenticate(const std::string& passwordUtf8) {
    std::lock_guard guard(m_impl->lock);
    Impl& s = *m_impl;
    // A failed attempt leaves owner as it was, so an earlier successful login keeps counting.
    bool saved = s.owner;
    bool ok;
    if (s.version < 5) {
        ok = s.authenticateRc4(passwordUtf8);
    } else {
        // UTF-8 after SASLprep, at most 127 bytes; text that SASLprep refuses is tried as typed.
        auto prepared = crypto::saslPrep(passwordUtf8);
        std::string raw = passwordUtf8.substr(0, 127);
        // The prepared password is tried first; the raw text only when SASLprep failed or changed
        // it, which avoids testing the same bytes twice.
        ok = (prepared && s.authenticateAes(std::string_view(*prepared).substr(0, 127))) ||
             ((!prepared || *prepared != passwordUtf8) && s.authenticateAes(raw));
    }
    if (ok)
        s.authenticated = true;
    else
        s.owner = saved;
    return ok;
}

bool PdfSecurityHandler::isAuthenticated() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->authenticated;
}
bool PdfSecurityHandler::isOwner() const {
    std::lock_guard guard(m_impl->lock);
    // The owner flag only counts once a password has been accepted.
    return m_impl->authenticated && m_impl->owner;
}
uint32_t PdfSecurityHandler::permissions() const {
    return m_impl->flags;
}
PdfDocumentPermissions PdfSecurityHandler::documentPermissions() const {
    return permissionsFromFlags(m_impl->flags, m_impl->revision);
}
bool PdfSecurityHandler::allowPrinting() const {
    auto p = documentPermissions();
    // Printing needs both print bits unless the owner password was given.
    return isOwner() || ((p & permissionBit(PdfDocumentPermission::AllowPrint)) &&
                         (p & permissionBit(PdfDocumentPermission::AllowPrintHighResolution)));
}
bool PdfSecurityHandler::allowContentExtraction() const {
    auto p = documentPermissions();
    // Either the copy or the extract bit allows extraction.
    return isOwner() || (p & permissionBit(PdfDocumentPermission::AllowCopyContent)) ||
           (p & permissionBit(PdfDocumentPermission::AllowExtractContent));
}
int PdfSecurityHandler::revision() const {
    return m_impl->revision;
}
int PdfSecurityHandler::version() const {
    return m_impl->version;
}
PdfEncryptionAlgorithmType PdfSecurityHandler::algorithmType() const {
    // V4 and V5 both report AES.
    switch (m_impl->version) {
    case 1:
        return PdfEncryptionAlgorithmType::RC40Bit;
    case 2:
        return PdfEncryptionAlgorithmType::RC128Bit;
    default:
        return PdfEncryptionAlgorithmType::AES;
    }
}
size_t PdfSecurityHandler::keyLength() const {
    return m_impl->keyLength;
}
bool PdfSecurityHandler::encryptsMetadata() const {
    return m_impl->encryptMetadata;
}

std::string PdfSecurityHandler::methodDescription() const {
    const Impl& s = *m_impl;
    // The first non-identity method among streams, strings and embedded files; all identity reads
    // as Identity.
    CryptMethod method = s.streamMethod;
    if (method == CryptMethod::Identity) method = s.stringMethod;
    if (method == CryptMethod::Identity) method = s.embeddedMethod;
    std::string r = " R" + std::to_string(s.revision);
    switch (method) {
    case CryptMethod::RC4:
        // A 16-byte RC4 key at revision 3 reads RC4 128-bit R3.
        return "RC4 " + std::to_string(s.keyLength * 8) + "-bit" + r;
    case CryptMethod::AESV2:
        return "AES-128" + r;
    case CryptMethod::AESV3:
        return "AES-256" + r;
    default:
        return "Identity" + r;
    }
}

void PdfSecurityHandler::writeDictionary(PdfDictionary& encrypt) const {
    const Impl& s = *m_impl;
    // A V4 or V5 handler read from a file raises here; only ones made by createForWriting() are
    // written.
    if (s.version >= 4 && !s.madeForWriting) raiseNotImplemented();
    encrypt.setInteger("V", s.version);
    encrypt.setInteger("R", s.revision);
    encrypt.setName("Filter", "Standard");
    encrypt.set("O", makeRef<PdfString>(s.o, true));
    encrypt.set("U", makeRef<PdfString>(s.u, true));
    if (!s.encryptMetadata) encrypt.setBoolean("EncryptMetadata", false);
    // Written signed, so 0xFFFFFFFC becomes -4.
    encrypt.setInteger("P", int32_t(s.flags));
    // In bits: 5 bytes give 40, 16 give 128, 32 give 256.
    encrypt.setInteger("Length", int32_t(s.keyLength * 8));
    if (s.version >= 4) {
        auto filter = makeRef<PdfDictionary>();
        filter->setName("Type", "CryptFilter");
        filter->setName("CFM", s.version == 5 ? "AESV3" : "AESV2");
        filter->setName("AuthEvent", "DocOpen");
        // The filter's length is in bytes, 16 or 32.
        filter->setInteger("Length", int32_t(s.keyLength));
        auto cf = makeRef<PdfDictionary>();
        cf->set("StdCF", filter);
        encrypt.set("CF", cf);
        // No /EFF is written; handlers made for writing use the stream method for embedded files
        // anyway.
        encrypt.setName("StmF", "StdCF");
        encrypt.setName("StrF", "StdCF");
    }
    if (s.version == 5) {
        encrypt.set("OE", makeRef<PdfString>(s.oe, true));
        encrypt.set("UE", makeRef<PdfString>(s.ue, true));
        encrypt.set("Perms", makeRef<PdfString>(s.perms, true));
    }
}

std::string PdfSecurityHandler::decryptString(std::string_view data, int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->stringMethod, data, number, generation, false);
}
std::string PdfSecurityHandler::decryptStream(std::string_view data, int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->streamMethod, data, number, generation, false);
}
std::string PdfSecurityHandler::decryptEmbeddedFile(std::string_view data, int32_t number,
                                                    int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->embeddedMethod, data, number, generation, false);
}
std::string PdfSecurityHandler::decryptStreamData(const PdfDictionary& dictionary, std::string_view data,
                                                  int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    // The method comes from the stream's own dictionary, so /Crypt filters and XRef, Metadata and
    // EmbeddedFile streams get their own handling; decryptStream() always uses the /StmF method.
    return m_impl->crypt(m_impl->methodForStream(dictionary), data, number, generation, false);
}
std::string PdfSecurityHandler::encryptString(std::string_view data, int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->stringMethod, data, number, generation, true);
}
std::string PdfSecurityHandler::encryptStream(std::string_view data, int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->streamMethod, data, number, generation, true);
}
std::string PdfSecurityHandler::encryptStreamData(const PdfDictionary& dictionary, std::string_view data,
                                                  int32_t number, int32_t generation) {
    std::lock_guard guard(m_impl->lock);
    return m_impl->crypt(m_impl->methodForStream(dictionary), data, number, generation, true);
}

// ISO 32000-1 Table 22; revision 2 has fewer bits, so several permissions share one.
PdfDocumentPermissions PdfSecurityHandler::permissionsFromFlags(uint32_t p, int revision) {
    // Entry i is the P bit of permission bit i; in revision 2 pairs of permissions share one bit.
    static constexpr uint32_t kBitsR2[8] = {0x4, 0x4, 0x10, 0x8, 0x10, 0x20, 0x20, 0x8};
    static constexpr uint32_t kBitsR3[8] = {0x4, 0x800, 0x10, 0x8, 0x200, 0x20, 0x100, 0x400};
    // Revisions below 2 give no permissions.
    if (revision < 2) return 0;
    const uint32_t* bits = revision == 2 ? kBitsR2 : kBitsR3;
    PdfDocumentPermissions out = 0;
    for (int i = 0; i < 8; ++i)
        if (p & bits[i]) out |= PdfDocumentPermissions(1u << i);
    return out;
}

uint32_t PdfSecurityHandler::flagsFromPermissions(PdfDocumentPermissions permissions, int revision) {
    static constexpr uint32_t kBitsR2[8] = {0x4, 0x4, 0x10, 0x8, 0x10, 0x20, 0x20, 0x8};
    static constexpr uint32_t kBitsR3[8] = {0x4, 0x800, 0x10, 0x8, 0x200, 0x20, 0x100, 0x400};
    // Unlike permissionsFromFlags(), revisions below 2 use the revision 2 table.
    const uint32_t* bits = revision <= 2 ? kBitsR2 : kBitsR3;
    // The base sets every bit outside the permission bits; revision 3 with permissions 0 and 2
    // gives 0xFFFFF0C0 | 0x4 | 0x10 = 0xFFFFF0D4.
    uint32_t p = revision <= 2 ? 0xFFFFFFC0u : 0xFFFFF0C0u;
    for (int i = 0; i < 8; ++i)
        if (permissions & (1u << i)) p |= bits[i];
    return p;
}

} // namespace pdf
