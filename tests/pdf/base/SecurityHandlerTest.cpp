#include "EncryptedFileReader.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace pdf;
using pdf::testing::EncryptedFileReader;

namespace {

const std::string kTitle = "Calvarix fixture title";
const std::string kContent = "BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET";

std::string fixturePath(const std::string& name) {
    return std::string(CALV_FIXTURE_DIR) + "/encryption/" + name + ".pdf";
}

// One encrypted fixture: its handler and the encrypted title string and content stream.
struct Fixture {
    std::unique_ptr<PdfSecurityHandler> handler;
    std::string title;
    int32_t titleNumber = 0;
    std::string content;
    int32_t contentNumber = 0;
};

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
    PdfParser parser(text);
    parser.setResolver(nullptr, false);
    auto d = parser.readDictionary();
    EXPECT_TRUE(d) << text;
    return d;
}

enum class Outcome { Refused, User, Owner };

struct Revision {
    const char* prefix;
    const char* method;
    int revision;
};

const Revision kRevisions[] = {
    {"r2", "RC4 40-bit R2", 2},   {"r3", "RC4 128-bit R3", 3}, {"r4-rc4", "RC4 128-bit R4", 4},
    {"r4-aes", "AES-128 R4", 4}, {"r5", "AES-256 R5", 5},     {"r6", "AES-256 R6", 6},
};

TEST(SecurityHandler, PasswordsOfEveryRevisionOpenAndDecrypt) {
    struct Attempt {
        const char* suffix;
        const char* password;
        Outcome outcome;
    };
    const Attempt attempts[] = {
        {"user", "user", Outcome::User},    {"user", "owner", Outcome::Owner}, {"user", "wrong", Outcome::Refused},
        {"user", "", Outcome::Refused},     {"user", "User", Outcome::Refused}, {"empty", "", Outcome::User},
        {"empty", "owner", Outcome::Owner}, {"empty", "wrong", Outcome::Refused},
    };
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
            if (!ok) {
                EXPECT_THROW(f.handler->decryptStream(f.content, f.contentNumber, 0), PdfEncryptionException);
                continue;
            }
            EXPECT_EQ(f.handler->decryptString(f.title, f.titleNumber, 0), kTitle);
            EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
            // Below AES-256 the key is per object: another object number gives other bytes.
            if (rev.revision < 5)
                EXPECT_NE(f.handler->decryptStream(f.content, f.contentNumber + 1, 0), kContent);
        }
    }
}

TEST(SecurityHandler, RefusedPasswordKeepsAnEarlierAcceptedOne) {
    Fixture f = loadFixture("r6-user");
    ASSERT_TRUE(f.handler->authenticate("owner"));
    EXPECT_FALSE(f.handler->authenticate("wrong"));
    EXPECT_TRUE(f.handler->isOwner());
    EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
}

TEST(SecurityHandler, CleartextMetadataEntersTheKey) {
    Fixture f = loadFixture("r4-aes-cleartext-metadata");
    EXPECT_FALSE(f.handler->encryptsMetadata());
    ASSERT_TRUE(f.handler->authenticate("user"));
    EXPECT_EQ(f.handler->decryptStream(f.content, f.contentNumber, 0), kContent);
    EXPECT_TRUE(loadFixture("r4-aes-user").handler->encryptsMetadata());
}

TEST(SecurityHandler, Rc4PasswordsAreGbkBytes) {
    Fixture f = loadFixture("r3-gbk");
    EXPECT_FALSE(f.handler->authenticate("mima"));
    ASSERT_TRUE(f.handler->authenticate("密码"));
    EXPECT_FALSE(f.handler->isOwner());
    EXPECT_EQ(f.handler->decryptString(f.title, f.titleNumber, 0), kTitle);
}

TEST(SecurityHandler, PermissionsFollowTheFlagsUnlessOwner) {
    struct {
        const char* file;
        const char* password;
        bool print;
        bool extract;
    } cases[] = {
        {"r2-user", "user", false, true},  // P -8: no printing
        {"r2-user", "owner", true, true},
        {"r3-user", "user", false, true},  // low-resolution printing only counts as no printing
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
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0x4, 3), permissionBit(P::AllowPrint));
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0x800, 3), permissionBit(P::AllowPrintHighResolution));
    EXPECT_EQ(PdfSecurityHandler::permissionsFromFlags(0xFFFFFFFF, 1), 0);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(kAllPermissions, 3), 0xFFFFFFFCu);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(kAllPermissions, 2), 0xFFFFFFFCu);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(0, 3), 0xFFFFF0C0u);
    EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(0, 2), 0xFFFFFFC0u);
    for (int revision : {2, 3})
        for (uint32_t p : {0xFFFFFFF8u, 0xFFFFF7FCu, 0xFFFFFFFCu, 0xFFFFF0C0u}) {
            if (revision == 2 && (p & 0xF00) != 0xF00) continue;
            EXPECT_EQ(PdfSecurityHandler::flagsFromPermissions(PdfSecurityHandler::permissionsFromFlags(p, revision),
                                                               revision),
                      p);
        }
}

} // namespace
