/*
 * Tests the standard security handler against encrypted fixture files, corpus files and
 * hand-written encryption dictionaries. Most tests load a fixture through loadFixture, which reads
 * the file's encryption dictionary and first file ID, builds a PdfSecurityHandler from them and
 * keeps the still-encrypted title string and first page content stream with their object numbers.
 * A handler must be authenticated before it decrypts, unless its filters are Identity. Reading,
 * permission mapping, dictionary validation, crypt-filter choice, AES damage tolerance and writing
 * are each checked separately. The last test writes files with the handler and has qpdf, when it
 * is installed, decrypt them.
 */
#include "EncryptedFileReader.h"
#include "support/Corpus.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pdf;
using pdf::testing::EncryptedFileReader;

namespace {

// The plain text that every fixture's Info title and first page content decrypt to; the decryption
// checks compare against these two strings.
const std::string kTitle = "Calvarix fixture title";
const std::string kContent = "BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET";

// Fixtures are named "<revision prefix>-<suffix>", such as "r4-aes-user", and live under the
// encryption folder of the fixture directory.
std::string fixturePath(const std::string& name) {
    return std::string(CALV_FIXTURE_DIR) + "/encryption/" + name + ".pdf";
}

// One encrypted fixture: its handler and the encrypted title string and content stream.
struct Fixture {
    // Built from the encryption dictionary and the first file ID; stays null when the file has no
    // encryption dictionary, so callers assert on it before use.
    std::unique_ptr<PdfSecurityHandler> handler;
    // Raw bytes of the Info dictionary's Title as stored, still encrypted; titleNumber is the Info
    // object's number, which the per-object key needs.
    std::string title;
    int32_t titleNumber = 0;
    // Raw, undecoded data of the first page's content stream; contentNumber is the number of the
    // referenced stream object.
    std::string content;
    int32_t contentNumber = 0;
};

// Failures are reported through EXPECT rather than ASSERT so that the helper can return a value; a
// file without an encryption dictionary yields a Fixture with no handler.
Fixture loadFixture(const std::string& name) {
    EncryptedFileReader file(fixturePath(name));
    EXPECT_FALSE(file.empty()) << name;
    Fixture f;
    auto encrypt = file.encryptDictionary();
    EXPECT_TRUE(encrypt) << name;
    if (!encrypt) return f;
    f.handler = PdfSecurityHandler::create(*encrypt, file.firstFileId());
    auto info = file.trailerTarget("Info");
    if (info && info->asDictionary()) {
        f.title = info->asDictionary()->getBytes("Title");
        f.titleNumber = info->number();
    }
    // The first object whose type is Page supplies the content stream; when it has no Contents
    // stream, content stays empty and contentNumber stays 0.
    auto page = file.firstOfType("Page");
    if (page) {
        auto contents = page->getStream("Contents");
        if (contents) {
            f.content = contents->rawData();
            f.contentNumber = page->getReferenceNumber("Contents");
        }
    }
    return f;
}

// A dictionary from PDF text.
Ref<PdfDictionary> dictionary(const std::string& text) {
    // Parses a dictionary from text alone, with a null resolver, so the text must not rely on
    // indirect objects being looked up.
    PdfParser parser(text);
    parser.setResolver(nullptr, false);
    auto d = parser.readDictionary();
    EXPECT_TRUE(d) << text;
    return d;
}

// Expected result of one password attempt: refused, accepted as the user, or accepted as the
// owner.
enum class Outcome { Refused, User, Owner };

// One encryption method under test: the fixture name prefix, the description the handler must
// report and its revision number.
struct Revision {
    const char* prefix;
    const char* method;
    int revision;
};

const Revision kRevisions[] = {
    {"r2", "RC4 40-bit R2", 2},  {"r3", "RC4 128-bit R3", 3}, {"r4-rc4", "RC4 128-bit R4", 4},
    {"r4-aes", "AES-128 R4", 4}, {"r5", "AES-256 R5", 5},     {"r6", "AES-256 R6", 6},
};

// For every revision, "user" fixtures have the user password "user" and "empty" fixtures an empty
// one; both have the owner password "owner". Passwords are compared exactly, so "User" is refused.
TEST(SecurityHandler, PasswordsOfEveryRevisionOpenAndDecrypt) {
    struct Attempt {
        const char* suffix;
        const char* password;
        Outcome outcome;
    };
    const Attempt attempts[] = {
        {"user", "user", Outcome::User},     {"user", "owner", Outcome::Owner},
        {"user", "wrong", Outcome::Refused}, {"user", "", Outcome::Refused},
        {"user", "User", Outcome::Refused},  {"empty", "", Outcome::User},
        {"empty", "owner", Outcome::Owner},  {"empty", "wrong", Outcome::Refused},
    };
    // Each attempt loads a fresh fixture, so an earlier accepted password cannot carry over to the
    // next attempt.
    for (const auto& rev : kRevisions) {
        for (const auto& a : attempts) {
            std::string name = std::string(rev.prefix) + "-" + a.suffix;
            SCOPED_TRACE(name + " with password '" + a.password + "'");
            Fixture f = loadFixture(name);
            ASSERT_TRUE(f.handler);
            EXPECT_EQ(f.handler->methodDescription(), rev.method);
            EXPECT_EQ(f.handler->revision(), rev.revision);
            bool ok = f.handler->authenticate(a.password);
            EXPECT_EQ(ok, a.outcome != Outcome::Refused);
            EXPECT_EQ(f.handler->isAuthenticated(), ok);
            EXPECT_EQ(f.handler->isOwner(), a.outcome == Outcome::Owner);
            // A refused handler must throw on decryption rather than return undecrypted or garbled
            // bytes.
            if (!ok) {
                EXPECT_THROW(f.handler->decryptStream(f.content, f.contentNumber, 0), PdfEncryptionException);
                continue;
            }
            EXPECT_EQ(f.handler->decryptString(f.title, f.titleNumber, 0), kTitle);
            EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
            // Below AES-256 the key is per object: another object number gives other bytes.
            if (rev.revision < 5) {
                // Decrypting the same bytes under contentNumber + 1 must not give the plain text,
                // which shows the object number enters the key for revisions 2 to 4; revisions 5
                // and 6 are skipped.
                EXPECT_NE(f.handler->decryptStream(f.content, f.contentNumber + 1, 0), kContent);
            }
        }
    }
}

// Owner access granted by "owner" survives a later refused attempt: the handler keeps its state
// and still decrypts.
TEST(SecurityHandler, RefusedPasswordKeepsAnEarlierAcceptedOne) {
    Fixture f = loadFixture("r6-user");
    ASSERT_TRUE(f.handler->authenticate("owner"));
    EXPECT_FALSE(f.handler->authenticate("wrong"));
    EXPECT_TRUE(f.handler->isOwner());
    EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
}

// The fixture sets EncryptMetadata to false; the right key only comes out if that flag is taken
// into the key computation, so decrypting the content proves it is.
TEST(SecurityHandler, CleartextMetadataEntersTheKey) {
    Fixture f = loadFixture("r4-aes-cleartext-metadata");
    EXPECT_FALSE(f.handler->encryptsMetadata());
    ASSERT_TRUE(f.handler->authenticate("user"));
    EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
    // The same AES fixture without that entry reports that metadata is encrypted, the default.
    EXPECT_TRUE(loadFixture("r4-aes-user").handler->encryptsMetadata());
}

// RC4 passwords are bytes: GBK for the program's users, PDFDocEncoding for files from elsewhere.
TEST(SecurityHandler, Rc4PasswordsAreGbkOrPdfDocEncodingBytes) {
    // Passwords are given as UTF-8 text. The GBK fixture accepts only the Chinese password; the
    // PDFDocEncoding fixture accepts "café" typed as UTF-8, and the lone byte 0xE9, which is not
    // valid UTF-8, is refused.
    struct {
        const char* file;
        const char* password;
        bool accepted;
    } cases[] = {
        {"r3-gbk", "密码", true},    {"r3-gbk", "mima", false},    {"r3-gbk", "", false},
        {"r3-pdfdoc", "café", true}, {"r3-pdfdoc", "cafe", false}, {"r3-pdfdoc", "caf\xE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        Fixture f = loadFixture(c.file);
        EXPECT_EQ(f.handler->authenticate(c.password), c.accepted);
        // These passwords are user passwords, so no accepted case gives owner access.
        EXPECT_FALSE(f.handler->isOwner());
        if (c.accepted) {
            EXPECT_EQ(f.handler->decryptString(f.title, f.titleNumber, 0), kTitle);
        }
    }
}

// Checks the handler's answers after authentication: user access follows the P flags, owner access
// allows everything, and an empty user password is a user like any other.
TEST(SecurityHandler, PermissionsFollowTheFlagsUnlessOwner) {
    struct {
        const char* file;
        const char* password;
        bool print;
        bool extract;
    } cases[] = {
        {"r2-user", "user", false, true}, // P -8: no printing
        {"r2-user", "owner", true, true},
        {"r3-user", "user", false, true}, // low-resolution printing only counts as no printing
        {"r3-user", "owner", true, true},
        {"r6-empty", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        Fixture f = loadFixture(c.file);
        ASSERT_TRUE(f.handler->authenticate(c.password));
        EXPECT_EQ(f.handler->allowPrinting(), c.print);
        EXPECT_EQ(f.handler->allowContentExtraction(), c.extract);
    }
}

TEST(SecurityHandler, PermissionFlagsMapBothWays) {
    using P = PdfDocumentPermission;
    // Revision 2 shares bits: printing covers both print permissions.
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0x4, 2),
              permissionBit(P::AllowPrint) | permissionBit(P::AllowPrintHighResolution));
    // For revision 3 and later the print bit 0x4 and the high-resolution bit 0x800 map to separate
    // permissions; for revision 1, which is unsupported, the expected result is no permissions at
    // all, even with every bit set.
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0x4, 3), permissionBit(P::AllowPrint));
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0x800, 3), permissionBit(P::AllowPrintHighResolution));
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0xFFFFFFFF, 1), 0);
    // Expected flags for all permissions are 0xFFFFFFFC, which is P -4 as a 32-bit value, for both
    // revisions; with no permissions revision 3 keeps the bits of 0xF00 clear while revision 2
    // sets them.
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(kAllPermissions, 3), 0xFFFFFFFCu);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(kAllPermissions, 2), 0xFFFFFFFCu);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(0, 3), 0xFFFFF0C0u);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(0, 2), 0xFFFFFFC0u);
    for (int revision : {2, 3})
        for (uint32_t p : {0xFFFFFFF8u, 0xFFFFF7FCu, 0xFFFFFFFCu, 0xFFFFF0C0u}) {
            // Revision 2 writes the bits of 0xF00 set, so only values with all of them set can
            // round-trip there: 0xFFFFFFF8 and 0xFFFFFFFC are checked, while 0xFFFFF7FC (0x700)
            // and 0xFFFFF0C0 (0x000) are skipped for revision 2 and checked for revision 3 only.
            if (revision == 2 && (p & 0xF00) != 0xF00) continue;
            EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(
                          PdfSecurityHandler::permissionsFromFlags(p, revision), revision),
                      p);
        }
}

} // namespace

namespace {

// Passwords from the corpus manifest (and the owner passwords its notes give).
TEST(SecurityHandler, CorpusFilesOpenWithTheirPasswordsOnly) {
    // owner is null where no owner password is known; only then is the owner check skipped.
    struct {
        const char* file;
        const char* user;
        const char* owner; // null when unknown
        const char* method;
    } cases[] = {
        {"enc-rc4-40-r2-user-view", "view", "master", "RC4 40-bit R2"},
        {"enc-rc4-128-r3-user-view", "view", "master", "RC4 128-bit R3"},
        {"enc-rc4-128-emptyuser-nocopy", "", nullptr, "RC4 128-bit R3"},
        {"enc-libreoffice-openpassword", "openpassword", "permissionpassword", "RC4 128-bit R3"},
        // The manifest's "foo" opens these two as owner; "baz" is their user password (qpdf agrees).
        {"enc-aes128-r4-user-foo", "baz", "foo", "AES-128 R4"},
        {"enc-aes128-r4-emptyuser-form-dd0293", "", nullptr, "AES-128 R4"},
        {"enc-aes256-r5-user-foo", "baz", "foo", "AES-256 R5"},
        {"enc-aes256-r6-user-view", "view", "master", "AES-256 R6"},
        {"enc-aes256-r6-saslprep", "SaSLprep", nullptr, "AES-256 R6"},
        // The same password as typed: SASLprep maps it to the stored form.
        {"enc-aes256-r6-saslprep", "S\u00AASL\u00ADprep", nullptr, "AES-256 R6"},
        {"attach-encrypted-r6-user-attachment", "attachment", nullptr, "AES-256 R6"},
    };
    // The corpus is optional: without its manifest the test is stopped through
    // CALV_CORPUS_UNAVAILABLE with the path it looked in.
    std::string dir = CALV_CORPUS_DIR;
    if (!std::filesystem::exists(dir + "/MANIFEST.tsv"))
        CALV_CORPUS_UNAVAILABLE() << "corpus not found at " << dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EncryptedFileReader file(dir + "/" + c.file + ".pdf");
        auto encrypt = file.encryptDictionary();
        ASSERT_TRUE(encrypt);
        // Each call builds a new handler, so a password accepted in one attempt cannot make a
        // later attempt succeed; owner reports that handler's owner state.
        auto open = [&](const std::string& password, bool& owner) {
            auto handler = PdfSecurityHandler::create(*encrypt, file.firstFileId());
            EXPECT_EQ(handler->methodDescription(), c.method);
            bool ok = handler->authenticate(password);
            owner = handler->isOwner();
            return ok;
        };
        bool owner = false;
        // The second SASLprep case types U+00AA, which SASLprep maps to "a", and a soft hyphen
        // U+00AD, which it removes, giving the stored "SaSLprep".
        EXPECT_TRUE(open(c.user, owner)) << "user password '" << c.user << "'";
        if (c.owner) {
            EXPECT_FALSE(owner);
            EXPECT_TRUE(open(c.owner, owner)) << "owner password '" << c.owner << "'";
            EXPECT_TRUE(owner);
        }
        // A trailing character must make the user password fail, and so must an empty password,
        // for files whose user password is not empty.
        EXPECT_FALSE(open(std::string(c.user) + "x", owner));
        if (*c.user) {
            EXPECT_FALSE(open("", owner));
        }
    }
}

} // namespace

namespace {

// A hex string literal of n bytes, all the same byte; only its length matters to the dictionary
// checks.
std::string hexBytes(size_t n) {
    return "<" + std::string(n * 2, 'a') + ">";
}

// Dictionaries that are no valid standard security handler dictionaries are refused with an
// exception, before any value is read past its end.
TEST(SecurityHandler, MalformedOrUnsupportedDictionariesThrow) {
    // Shared pieces: 32-byte O and U for RC4 and AES-128 revisions, 48-byte O and U plus 32-byte
    // OE and UE and 16-byte Perms for AES-256, and crypt filters using AESV3 or AESV2.
    const std::string o32 = " /O " + hexBytes(32) + " /U " + hexBytes(32) + " /P -4";
    const std::string o48 = " /O " + hexBytes(48) + " /U " + hexBytes(48) + " /P -4";
    const std::string aes256 = " /OE " + hexBytes(32) + " /UE " + hexBytes(32) + " /Perms " + hexBytes(16);
    const std::string cf256 = " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF";
    const std::string cf128 = " /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF";
    const std::string unsupported = "不支持的加密方式";
    // Structural faults must raise the invalid-PDF message; methods the handler does not implement
    // raise the separate unsupported message, so the two kinds can be told apart.
    const std::string malformed = kInvalidPdfMessage;
    struct {
        const char* name;
        std::string text;
        std::string error; // empty: accepted
    } cases[] = {
        {"v1-r2", "<< /Filter /Standard /V 1 /R 2" + o32 + " >>", ""},
        {"v2-r3", "<< /Filter /Standard /V 2 /R 3 /Length 128" + o32 + " >>", ""},
        {"v2-without-length", "<< /Filter /Standard /V 2 /R 3" + o32 + " >>", ""},
        {"v2-without-filter", "<< /V 2 /R 3 /Length 40" + o32 + " >>", ""},
        {"p-unsigned",
         "<< /Filter /Standard /V 1 /R 2 /O " + hexBytes(32) + " /U " + hexBytes(32) + " /P 4294967292 >>",
         ""},
        {"o-longer-than-needed",
         "<< /Filter /Standard /V 1 /R 2 /O " + hexBytes(40) + " /U " + hexBytes(33) + " /P -4 >>", ""},
        {"v4-aes", "<< /Filter /Standard /V 4 /R 4" + o32 + cf128 + " >>", ""},
        {"v4-rc4-length-in-bytes",
         "<< /Filter /Standard /V 4 /R 4" + o32 +
             " /CF << /StdCF << /CFM /V2 /Length 5 >> >> /StmF /StdCF >>",
         ""},
        {"v5-r6", "<< /Filter /Standard /V 5 /R 6" + o48 + aes256 + cf256 + " >>", ""},
        {"v2-length-256", "<< /Filter /Standard /V 2 /R 3 /Length 256" + o32 + " >>", malformed},
        {"v2-length-32", "<< /Filter /Standard /V 2 /R 3 /Length 32" + o32 + " >>", malformed},
        {"r3-short-o",
         "<< /Filter /Standard /V 2 /R 3 /O " + hexBytes(31) + " /U " + hexBytes(32) + " /P -4 >>",
         malformed},
        {"r3-short-u",
         "<< /Filter /Standard /V 2 /R 3 /O " + hexBytes(32) + " /U " + hexBytes(31) + " /P -4 >>",
         malformed},
        {"o-missing", "<< /Filter /Standard /V 2 /R 3 /U " + hexBytes(32) + " /P -4 >>", malformed},
        {"o-not-a-string", "<< /Filter /Standard /V 2 /R 3 /O 5 /U " + hexBytes(32) + " /P -4 >>", malformed},
        {"p-missing", "<< /Filter /Standard /V 2 /R 3 /O " + hexBytes(32) + " /U " + hexBytes(32) + " >>",
         malformed},
        {"p-out-of-range",
         "<< /Filter /Standard /V 2 /R 3 /O " + hexBytes(32) + " /U " + hexBytes(32) + " /P 99999999999 >>",
         malformed},
        {"r6-short-u",
         "<< /Filter /Standard /V 5 /R 6 /O " + hexBytes(48) + " /U " + hexBytes(47) + " /P -4" + aes256 +
             cf256 + " >>",
         malformed},
        {"r6-o-of-rc4-size",
         "<< /Filter /Standard /V 5 /R 6 /O " + hexBytes(32) + " /U " + hexBytes(48) + " /P -4" + aes256 +
             cf256 + " >>",
         malformed},
        {"r6-short-oe",
         "<< /Filter /Standard /V 5 /R 6" + o48 + " /OE " + hexBytes(31) + " /UE " + hexBytes(32) +
             " /Perms " + hexBytes(16) + cf256 + " >>",
         malformed},
        {"r6-short-ue",
         "<< /Filter /Standard /V 5 /R 6" + o48 + " /OE " + hexBytes(32) + " /UE " + hexBytes(16) +
             " /Perms " + hexBytes(16) + cf256 + " >>",
         malformed},
        {"r6-short-perms",
         "<< /Filter /Standard /V 5 /R 6" + o48 + " /OE " + hexBytes(32) + " /UE " + hexBytes(32) +
             " /Perms " + hexBytes(15) + cf256 + " >>",
         malformed},
        {"r6-without-oe",
         "<< /Filter /Standard /V 5 /R 6" + o48 + " /UE " + hexBytes(32) + " /Perms " + hexBytes(16) + cf256 +
             " >>",
         malformed},
        {"v4-filter-length-200",
         "<< /Filter /Standard /V 4 /R 4" + o32 +
             " /CF << /StdCF << /CFM /V2 /Length 200 >> >> /StmF /StdCF >>",
         malformed},
        {"v4-filter-length-44",
         "<< /Filter /Standard /V 4 /R 4" + o32 +
             " /CF << /StdCF << /CFM /V2 /Length 44 >> >> /StmF /StdCF >>",
         malformed},
        {"v0", "<< /Filter /Standard /V 0 /R 2" + o32 + " >>", unsupported},
        {"v3", "<< /Filter /Standard /V 3 /R 3" + o32 + " >>", unsupported},
        {"v6", "<< /Filter /Standard /V 6 /R 7" + o48 + aes256 + cf256 + " >>", unsupported},
        {"v-missing", "<< /Filter /Standard /R 3" + o32 + " >>", unsupported},
        {"r1", "<< /Filter /Standard /V 1 /R 1" + o32 + " >>", unsupported},
        {"r5-with-v2", "<< /Filter /Standard /V 2 /R 5" + o48 + " >>", unsupported},
        {"r7-with-v5", "<< /Filter /Standard /V 5 /R 7" + o48 + aes256 + cf256 + " >>", unsupported},
        {"other-handler", "<< /Filter /Adobe.PubSec /V 2 /R 3" + o32 + " >>", unsupported},
        {"v4-unknown-crypt-filter", "<< /Filter /Standard /V 4 /R 4" + o32 + cf128 + " /StmF /Other >>",
         unsupported},
        {"v4-no-filter-dictionary", "<< /Filter /Standard /V 4 /R 4" + o32 + " /StmF /StdCF >>", unsupported},
        {"v4-aes-256-method",
         "<< /Filter /Standard /V 4 /R 4" + o32 + " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF >>",
         unsupported},
        {"v5-rc4-method",
         "<< /Filter /Standard /V 5 /R 6" + o48 + aes256 + " /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF >>",
         unsupported},
    };
    // Each text is parsed first and asserted to be a dictionary, so a refusal can only come from
    // the handler, not the parser.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dictionary(c.text);
        ASSERT_TRUE(d);
        if (c.error.empty()) {
            EXPECT_NO_THROW(PdfSecurityHandler::create(*d, "id"));
            continue;
        }
        try {
            PdfSecurityHandler::create(*d, "id");
            ADD_FAILURE() << "accepted";
        } catch (const PdfEncryptionException& e) {
            // Only PdfEncryptionException is caught, so any other exception type fails the test,
            // and its message must match exactly.
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

// An AES-256 file whose Perms entry does not match P refuses every password.
TEST(SecurityHandler, AesPermsMustMatchTheFlags) {
    // The unchanged file opens with "user"; after P is set to -8 it no longer matches the
    // encrypted Perms entry, and a handler built from the changed dictionary refuses both the user
    // and the owner password.
    for (const char* name : {"r5-user", "r6-user"}) {
        SCOPED_TRACE(name);
        EncryptedFileReader file(fixturePath(name));
        auto encrypt = file.encryptDictionary();
        ASSERT_TRUE(encrypt);
        EXPECT_TRUE(PdfSecurityHandler::create(*encrypt, file.firstFileId())->authenticate("user"));
        encrypt->setInteger("P", -8);
        auto handler = PdfSecurityHandler::create(*encrypt, file.firstFileId());
        EXPECT_FALSE(handler->authenticate("user"));
        EXPECT_FALSE(handler->authenticate("owner"));
    }
}

// Streams, strings and embedded files each follow their own crypt filter (ISO 32000-1 §7.6.5).
TEST(SecurityHandler, CryptFiltersApplySeparately) {
    // eff is null when EFF is left out; then embedded files follow StmF, as the expected results
    // of the first three cases show.
    struct {
        const char* name;
        const char* stmF;
        const char* strF;
        const char* eff; // null: absent (embedded files follow the streams)
        bool streams, strings, embedded;
    } cases[] = {
        {"all-standard", "StdCF", "StdCF", nullptr, true, true, true},
        {"identity-streams", "Identity", "StdCF", nullptr, false, true, false},
        {"identity-strings", "StdCF", "Identity", nullptr, true, false, true},
        {"only-embedded-files", "Identity", "Identity", "StdCF", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is reread for each case because setName changes its encryption dictionary; the
        // Fixture supplies the encrypted title and content bytes.
        EncryptedFileReader file(fixturePath("r4-aes-user"));
        Fixture f = loadFixture("r4-aes-user");
        auto encrypt = file.encryptDictionary();
        ASSERT_TRUE(encrypt);
        encrypt->setName("StmF", c.stmF);
        encrypt->setName("StrF", c.strF);
        if (c.eff) encrypt->setName("EFF", c.eff);
        auto handler = PdfSecurityHandler::create(*encrypt, file.firstFileId());
        ASSERT_TRUE(handler->authenticate("user"));
        // An Identity filter passes data through, so the expected result is then the encrypted
        // input unchanged.
        EXPECT_EQ(handler->decryptStream(f.content, f.contentNumber, 0), c.streams ? kContent : f.content);
        EXPECT_EQ(handler->decryptString(f.title, f.titleNumber, 0), c.strings ? kTitle : f.title);
        EXPECT_EQ(handler->decryptEmbeddedFile(f.content, f.contentNumber, 0),
                  c.embedded ? kContent : f.content);
    }
}

// With Identity for both streams and strings, nothing needs a key: the handler decrypts while
// still unauthenticated and returns its input. Object number 4 is arbitrary here.
TEST(SecurityHandler, IdentityFiltersNeedNoPassword) {
    auto d = dictionary("<< /Filter /Standard /V 4 /R 4 /O " + hexBytes(32) + " /U " + hexBytes(32) +
                        " /P -4 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /Identity /StrF /Identity >>");
    auto handler = PdfSecurityHandler::create(*d, "id");
    EXPECT_FALSE(handler->isAuthenticated());
    EXPECT_EQ(handler->decryptStream("plain bytes", 4, 0), "plain bytes");
    EXPECT_EQ(handler->decryptString("plain", 4, 0), "plain");
}

// AES data as found in damaged files: too short, a trailing partial block, a lost padding block.
TEST(SecurityHandler, AesDecryptionToleratesDamagedData) {
    for (const char* name : {"r4-aes-user", "r6-user"}) {
        SCOPED_TRACE(name);
        Fixture f = loadFixture(name);
        ASSERT_TRUE(f.handler->authenticate("user"));
        auto& h = *f.handler;
        // 15 bytes are shorter than the 16-byte IV and 16 bytes are the IV alone; both give empty
        // output. Four trailing bytes after the last whole block are dropped.
        EXPECT_EQ(h.decryptStream(f.content.substr(0, 15), f.contentNumber, 0), "");
        EXPECT_EQ(h.decryptStream(f.content.substr(0, 16), f.contentNumber, 0), "");
        EXPECT_EQ(h.decryptStream(f.content + "junk", f.contentNumber, 0), kContent);
        // Sixteen bytes encrypt to IV + data block + padding block; without the padding block the
        // data block is kept as it is.
        std::string block = "0123456789abcdef";
        // 16 bytes of plain text give 16 of IV, 16 of data and 16 of padding, 48 in all; cut to
        // 32, the padding block is gone and the data block comes back unchanged.
        std::string encrypted = h.encryptStream(block, 7, 0);
        ASSERT_EQ(encrypted.size(), 48u);
        EXPECT_EQ(h.decryptStream(encrypted.substr(0, 32), 7, 0), block);
    }
}

// Every method encrypts what it decrypts, for sizes around the AES block size.
TEST(SecurityHandler, EncryptionRoundTripsForEveryMethod) {
    // Six handlers come from the fixtures, one per revision, and two from createForWriting with
    // RC4; sizes 0, 1, 15, 16, 17 and 1000 cover the sides of the AES block size.
    std::vector<std::unique_ptr<PdfSecurityHandler>> handlers;
    for (const auto& rev : kRevisions) {
        Fixture f = loadFixture(std::string(rev.prefix) + "-user");
        ASSERT_TRUE(f.handler && f.handler->authenticate("user"));
        handlers.push_back(std::move(f.handler));
    }
    handlers.push_back(
        PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType::RC40Bit, "id", 0, "o", "u"));
    handlers.push_back(
        PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType::RC128Bit, "id", 0, "o", "u"));
    for (auto& h : handlers) {
        SCOPED_TRACE(h->methodDescription());
        for (size_t size : {0, 1, 15, 16, 17, 1000}) {
            std::string plain;
            // A byte pattern of i * 7 + 3, wrapping in char, so the plain text is neither constant
            // nor text.
            for (size_t i = 0; i < size; ++i)
                plain.push_back(char(i * 7 + 3));
            std::string stream = h->encryptStream(plain, 12, 1);
            std::string string = h->encryptString(plain, 12, 1);
            // Encrypted data must differ from the plain text; size 0 is not checked, as there is
            // nothing to differ.
            if (size > 0) {
                EXPECT_NE(stream, plain);
            }
            EXPECT_EQ(h->decryptStream(stream, 12, 1), plain) << size;
            EXPECT_EQ(h->decryptString(string, 12, 1), plain) << size;
        }
    }
}

// The saving handler computes O and U as other writers do: same passwords, permissions and file
// ID as a fixture made by qpdf give the same values.
TEST(SecurityHandler, WritingHandlerMatchesAnotherWriter) {
    // uBytes limits U to its first 16 bytes for revision 3; in the standard algorithm the rest of
    // a revision 3 U is arbitrary padding, so only revision 2's full 32 bytes must match.
    struct {
        const char* file;
        PdfEncryptionAlgorithmType type;
        size_t uBytes; // compared bytes of U
    } cases[] = {
        {"r2-user", PdfEncryptionAlgorithmType::RC40Bit, 32},
        {"r3-user", PdfEncryptionAlgorithmType::RC128Bit, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EncryptedFileReader file(fixturePath(c.file));
        auto theirs = file.encryptDictionary();
        ASSERT_TRUE(theirs);
        int revision = theirs->getInteger("R");
        // The fixture's P is turned into permissions and the writer turns them back into P;
        // comparing P then relies on that mapping round-tripping.
        auto permissions =
            PdfSecurityHandler::permissionsFromFlags(uint32_t(theirs->getInteger("P")), revision);
        auto writer =
            PdfSecurityHandler::createForWriting(c.type, file.firstFileId(), permissions, "owner", "user");
        PdfDictionary ours;
        writer->writeDictionary(ours);
        EXPECT_EQ(ours.getInteger("V"), theirs->getInteger("V"));
        EXPECT_EQ(ours.getInteger("R"), revision);
        EXPECT_EQ(ours.getInteger("P"), theirs->getInteger("P"));
        EXPECT_EQ(ours.getName("Filter"), "Standard");
        EXPECT_EQ(PdfUtils::toHex(ours.getBytes("O")), PdfUtils::toHex(theirs->getBytes("O")));
        EXPECT_EQ(PdfUtils::toHex(ours.getBytes("U").substr(0, c.uBytes)),
                  PdfUtils::toHex(theirs->getBytes("U").substr(0, c.uBytes)));
        // O must also be written in hex form, not only with the same bytes.
        ASSERT_TRUE(ours.get("O")->asString());
        EXPECT_TRUE(ours.get("O")->asString()->isHexForm());
        // What the writer encrypts, qpdf's reader setup (the same values) decrypts.
        Fixture f = loadFixture(c.file);
        ASSERT_TRUE(f.handler->authenticate("user"));
        EXPECT_EQ(f.handler->decryptStream(writer->encryptStream(kContent, 9, 0), 9, 0), kContent);
    }
}

TEST(SecurityHandler, WrittenDictionaryOpensWithBothPasswords) {
    struct {
        const char* name;
        PdfEncryptionAlgorithmType type;
        std::string owner, user;
        const char* method;
        int length;
    } cases[] = {
        {"rc4-40", PdfEncryptionAlgorithmType::RC40Bit, "owner", "user", "RC4 40-bit R2", 40},
        {"rc4-128", PdfEncryptionAlgorithmType::RC128Bit, "owner", "user", "RC4 128-bit R3", 128},
        {"chinese-passwords", PdfEncryptionAlgorithmType::RC128Bit, "所有者", "用户", "RC4 128-bit R3", 128},
        {"empty-user", PdfEncryptionAlgorithmType::RC128Bit, "owner", "", "RC4 128-bit R3", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A writing handler starts out as the owner. All permissions must be written as P -4, and
        // no EncryptMetadata entry is written.
        auto writer = PdfSecurityHandler::createForWriting(c.type, "0123456789abcdef", kAllPermissions,
                                                           c.owner, c.user);
        EXPECT_TRUE(writer->isOwner());
        PdfDictionary d;
        writer->writeDictionary(d);
        EXPECT_EQ(d.getInteger("Length"), c.length);
        EXPECT_EQ(d.getInteger("P"), -4); // all permissions
        EXPECT_FALSE(d.contains("EncryptMetadata"));
        std::string encrypted = writer->encryptString(kTitle, 3, 0);
        // A fresh reader is made for each password so the owner result belongs to that password
        // only; the user password gives user access, the owner password owner access.
        for (const auto& [password, owner] : {std::pair{c.user, false}, std::pair{c.owner, true}}) {
            auto reader = PdfSecurityHandler::create(d, "0123456789abcdef");
            EXPECT_EQ(reader->methodDescription(), c.method);
            ASSERT_TRUE(reader->authenticate(password)) << password;
            EXPECT_EQ(reader->isOwner(), owner);
            EXPECT_EQ(reader->decryptString(encrypted, 3, 0), kTitle);
        }
        EXPECT_FALSE(PdfSecurityHandler::create(d, "0123456789abcdef")->authenticate("other"));
    }
}

// Writing supports RC4 only: AES is refused when the writer is made, and handlers read from AES
// fixtures throw "Not implemented" when asked to write their dictionary.
TEST(SecurityHandler, WritingRefusesWhatItCannotWrite) {
    try {
        PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType::AES, "id", kAllPermissions, "o",
                                             "u");
        ADD_FAILURE() << "AES accepted for writing";
    } catch (const PdfEncryptionException& e) {
        EXPECT_STREQ(e.what(), "The AES algorithm is not supported for file encryption");
    }
    for (const char* name : {"r4-aes-user", "r6-user"}) {
        Fixture f = loadFixture(name);
        PdfDictionary d;
        try {
            f.handler->writeDictionary(d);
            ADD_FAILURE() << name;
        } catch (const PdfException& e) {
            EXPECT_STREQ(e.what(), "Not implemented");
        }
    }
    // Without an owner password the user password is the owner password.
    auto writer =
        PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType::RC128Bit, "id", 0, "", "user");
    PdfDictionary d;
    writer->writeDictionary(d);
    auto reader = PdfSecurityHandler::create(d, "id");
    ASSERT_TRUE(reader->authenticate("user"));
    EXPECT_TRUE(reader->isOwner());
}

// Rendering threads decrypt at once; each gets the bytes of its own object.
TEST(SecurityHandler, ConcurrentDecryptionGivesEachObjectItsBytes) {
    // One RC4 writer is shared by four threads, each decrypting all eight objects 500 times, 16000
    // decryptions in all; since the key depends on the object number, any mixing of one thread's
    // object key with another's shows as a mismatch.
    auto writer =
        PdfSecurityHandler::createForWriting(PdfEncryptionAlgorithmType::RC128Bit, "id", 0, "o", "u");
    std::vector<std::string> encrypted;
    for (int n = 0; n < 8; ++n)
        encrypted.push_back(writer->encryptStream("object " + std::to_string(n), n, 0));
    // Atomic because all threads count mismatches into it at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 500; ++round)
                for (int n = 0; n < 8; ++n)
                    if (writer->decryptStream(encrypted[size_t(n)], n, 0) != "object " + std::to_string(n))
                        ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

// A stream's own dictionary can choose how it is decrypted.
TEST(SecurityHandler, StreamDictionariesChooseTheirMethod) {
    // decrypted false means the dictionary must make the handler pass the data through; such cases
    // feed "bytes in clear" so that passing through can be seen.
    struct {
        const char* name;
        const char* fixture;
        const char* dictionary;
        bool decrypted;
    } cases[] = {
        {"plain-stream", "r4-aes-user", "<< /Length 80 >>", true},
        {"metadata-encrypted", "r4-aes-user", "<< /Type /Metadata /Subtype /XML >>", true},
        {"metadata-in-clear", "r4-aes-cleartext-metadata", "<< /Type /Metadata /Subtype /XML >>", false},
        {"cross-reference-stream", "r4-aes-user", "<< /Type /XRef /W [1 2 1] >>", false},
        {"crypt-filter-without-name", "r4-aes-user", "<< /Filter /Crypt >>", false},
        {"crypt-filter-identity", "r6-user", "<< /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>] >>",
         false},
        {"crypt-filter-named", "r6-user",
         "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null] >>", true},
        {"embedded-file", "r3-user", "<< /Type /EmbeddedFile >>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = loadFixture(c.fixture);
        ASSERT_TRUE(f.handler->authenticate("user"));
        auto d = dictionary(c.dictionary);
        std::string data = c.decrypted ? f.content : "bytes in clear";
        EXPECT_EQ(f.handler->decryptStreamData(*d, data, f.contentNumber, 0), c.decrypted ? kContent : data);
    }
}

// Only the attachments of this file are encrypted: its embedded file names the crypt filter
// through a /Crypt filter, and decodes through the stream's own filter chain.
TEST(SecurityHandler, EncryptedAttachmentOfAFileWithPlainStreams) {
    // In this corpus file only embedded files are encrypted; object 60 is its embedded file
    // stream, whose own /Crypt filter names the crypt filter to use.
    std::string path = std::string(CALV_CORPUS_DIR) + "/attach-encrypted-r6-user-attachment.pdf";
    if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file not found: " << path;
    EncryptedFileReader file(path);
    auto encrypt = file.encryptDictionary();
    ASSERT_TRUE(encrypt);
    auto handler = PdfSecurityHandler::create(*encrypt, file.firstFileId());
    ASSERT_TRUE(handler->authenticate("attachment"));
    auto object = file.object(60);
    ASSERT_TRUE(object && object->asStream());
    PdfStream* stream = object->asStream();
    // With the handler attached, decodedData runs decryption and then the stream's other filters,
    // so the plain attachment text comes out.
    stream->setEncryption(handler.get());
    EXPECT_EQ(stream->decodedData(), "This is the first attachment.\n");
}

} // namespace

namespace {

// A one-page file whose content stream (object 4) and title (object 5) the handler encrypts,
// with the given encryption dictionary as object 6.
std::string buildEncryptedFile(PdfSecurityHandler& handler, const PdfDictionary& encrypt,
                               const std::string& id, const std::string& content, const std::string& title) {
    // Objects are numbered by their place in the array, index + 1, so the stream is encrypted as
    // object 4 and the title as object 5; a mismatch would change the per-object key and break
    // decryption.
    std::string stream = handler.encryptStream(content, 4, 0);
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Title <" + PdfUtils::toHex(handler.encryptString(title, 5, 0)) + "> >>",
        toPdfText(encrypt),
    };
    // Offsets are taken before each object header; the table has seven entries, the free object 0
    // and the six objects, each as a ten-digit zero-padded offset.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 7\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        std::string num = std::to_string(off);
        out += std::string(10 - num.size(), '0') + num + " 00000 n \n";
    }
    // The same ID is written twice; the first entry must equal the ID the handler was made with,
    // since readers take the key from it.
    std::string hexId = PdfUtils::toHex(id);
    out += "trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" + hexId + "> <" + hexId +
           ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// What this handler encrypts, another reader (qpdf) decrypts: for every method we read, and for
// the dictionaries we write.
TEST(SecurityHandler, EncryptedDataOpensInAnotherReader) {
    // Without qpdf this test is skipped; the directory name carries the process ID so that
    // parallel runs do not share files.
    if (testsupport::runProcess("qpdf --version 2>/dev/null").output.empty())
        GTEST_SKIP() << "qpdf not found";
    const std::string content = "BT /F1 12 Tf 10 10 Td (written here) Tj ET";
    const std::string title = "Written by the handler";
    auto dir = std::filesystem::temp_directory_path() / ("calv-enc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> names;
    for (const auto& rev : kRevisions)
        names.push_back(std::string(rev.prefix) + "-user");
    names.push_back("writer-rc4-40");
    names.push_back("writer-rc4-128");
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<PdfSecurityHandler> handler;
        Ref<PdfDictionary> encrypt;
        std::string id = "0123456789abcdef";
        // A starts-with check: "writer-*" names build a writing handler and write its dictionary,
        // the others read a fixture's dictionary and its own file ID and authenticate with "user".
        if (name.rfind("writer", 0) == 0) {
            auto type = name == "writer-rc4-40" ? PdfEncryptionAlgorithmType::RC40Bit
                                                : PdfEncryptionAlgorithmType::RC128Bit;
            handler = PdfSecurityHandler::createForWriting(type, id, kAllPermissions, "owner", "user");
            encrypt = makeRef<PdfDictionary>();
            handler->writeDictionary(*encrypt);
        } else {
            EncryptedFileReader file(fixturePath(name));
            encrypt = file.encryptDictionary();
            ASSERT_TRUE(encrypt);
            id = file.firstFileId();
            handler = PdfSecurityHandler::create(*encrypt, id);
            ASSERT_TRUE(handler->authenticate("user"));
        }
        auto path = (dir / (name + ".pdf")).string();
        std::ofstream(path, std::ios::binary) << buildEncryptedFile(*handler, *encrypt, id, content, title);
        std::string qpdf = "qpdf --password=user ";
        // qpdf opens each file with the user password; object 4's filtered data must equal the
        // content exactly and object 5 must show the title in clear as a literal string.
        EXPECT_EQ(testsupport::runProcess(qpdf + "--show-object=4 --filtered-stream-data '" + path + "' 2>&1")
                      .output,
                  content);
        EXPECT_NE(testsupport::runProcess(qpdf + "--show-object=5 '" + path + "' 2>&1")
                      .output.find("(" + title + ")"),
                  std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
