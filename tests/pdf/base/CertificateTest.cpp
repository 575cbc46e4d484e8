/*
 * Tests Certificate, which loads X.509 certificates from PKCS#12 bundles or DER bytes and reports
 * their fields, key usage, private key and ability to sign, and which makes PKCS#7 signatures that
 * carry the signed data. Fixtures come from the certificates folder under CALV_FIXTURE_DIR. The
 * main signer's serial and validity times are read from expected.txt, so regenerated fixtures need
 * only a new expected.txt, not new code. The signature test checks the output with the openssl
 * command line tool and is skipped where that tool cannot run.
 */
#include "pdf/base/PdfException.h"
#include "pdf/base/crypto/PdfCertificate.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace pdf;
using namespace pdf::crypto;

namespace {

// Reads the file as raw bytes through its stream buffer. A file that cannot be opened gives an
// empty string, not an error, so reading the openssl output files is harmless even when a command
// failed and wrote none.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fixture(const std::string& name) {
    return readFile(std::string(CALV_FIXTURE_DIR) + "/certificates/" + name);
}

// Parses key=value lines, splitting at the first '=' so a value may itself hold '='. For example,
// "a=b=c" gives key "a" and value "b=c". Lines without '=' are skipped, and a repeated key keeps
// its last value.
std::map<std::string, std::string> expectedValues() {
    std::map<std::string, std::string> out;
    std::istringstream in(fixture("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Turns a KeyUsage enumerator into its flag by using the enumerator's value as the bit position,
// so an enumerator of value 3 gives 8.
constexpr KeyUsageFlags bit(KeyUsage u) {
    return KeyUsageFlags(1u << unsigned(u));
}

TEST(Certificate, Pkcs12FilesLoadWithTheirFields) {
    auto expected = expectedValues();
    Certificate signer = Certificate::fromPkcs12(fixture("signer.pfx"), "secret");
    ASSERT_FALSE(signer.isNull());
    EXPECT_EQ(signer.subjectName(), "Calvarix 测试签名");
    EXPECT_EQ(signer.issuerName(), "Calvarix 测试签名");
    // expected["serial"] inserts an empty value when the key is missing. A stale expected.txt
    // therefore shows up as a mismatch here, and for the two times below as std::invalid_argument
    // from std::stoll.
    EXPECT_EQ(signer.serialNumberHex(), expected["serial"]);
    EXPECT_EQ(signer.validFrom(), std::stoll(expected["notBefore"]));
    EXPECT_EQ(signer.validTo(), std::stoll(expected["notAfter"]));
    EXPECT_EQ(signer.version(), 3);
    // The algorithms come back as dotted object identifiers; objectIdentifierName maps these two
    // to rsaEncryption and sha256WithRSAEncryption.
    EXPECT_EQ(signer.publicKeyAlgorithm(), "1.2.840.113549.1.1.1");
    EXPECT_EQ(signer.signatureAlgorithm(), "1.2.840.113549.1.1.11");
    // An exact match, so any extra usage bit in the certificate fails here.
    EXPECT_EQ(signer.keyUsage(), bit(KeyUsage::DigitalSignature) | bit(KeyUsage::NonRepudiation));
    EXPECT_TRUE(signer.hasPrivateKey());
    EXPECT_TRUE(signer.canSign());
    // Round trip: the DER encoding from der() reloads into a certificate with the same serial.
    EXPECT_EQ(Certificate::fromDer(signer.der()).serialNumberHex(), signer.serialNumberHex());
}

TEST(Certificate, OnlyACertificateWithKeyAndSigningUsageCanSign) {
    struct {
        const char* file;
        const char* subject;
        KeyUsageFlags usage;
        bool key;
    } cases[] = {
        {"signer.pfx", "Calvarix 测试签名", bit(KeyUsage::DigitalSignature) | bit(KeyUsage::NonRepudiation),
         true},
        {"cert-sign-only.pfx", "Calvarix Certificates", bit(KeyUsage::KeyCertSign), true},
        {"no-key.pfx", "Calvarix 测试签名", bit(KeyUsage::DigitalSignature) | bit(KeyUsage::NonRepudiation),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Certificate cert = Certificate::fromPkcs12(fixture(c.file), "secret");
        EXPECT_EQ(cert.subjectName(), c.subject);
        EXPECT_EQ(cert.keyUsage(), c.usage);
        EXPECT_EQ(cert.hasPrivateKey(), c.key);
        // Signing needs both a private key and the DigitalSignature bit. The KeyCertSign-only
        // certificate has a key but still cannot sign.
        EXPECT_EQ(cert.canSign(), c.key && (c.usage & bit(KeyUsage::DigitalSignature)));
        if (!c.key) {
            // Without a key, signing returns an empty string instead of throwing.
            EXPECT_EQ(cert.signPkcs7Sha1("data"), "");
        }
    }
}

TEST(Certificate, BadPasswordsAndBytesThrow) {
    // Each bad input throws X509Exception: a wrong or empty password, bytes that are no PKCS#12
    // data, the fixture cut to its first 700 bytes, and four bytes that do not make a whole
    // certificate.
    EXPECT_THROW(Certificate::fromPkcs12(fixture("signer.pfx"), "wrong"), X509Exception);
    EXPECT_THROW(Certificate::fromPkcs12(fixture("signer.pfx"), ""), X509Exception);
    EXPECT_THROW(Certificate::fromPkcs12("not a pkcs12 file", "secret"), X509Exception);
    EXPECT_THROW(Certificate::fromPkcs12(fixture("signer.pfx").substr(0, 700), "secret"), X509Exception);
    EXPECT_THROW(Certificate::fromDer("\x30\x03\x02\x01"), X509Exception);
}

// The last certificate in file order is the one loaded; the key stays with its own certificate.
TEST(Certificate, SeveralCertificatesGiveTheLastInFileOrder) {
    // allFromPkcs12 returns every certificate of the bundle in file order, each reporting only
    // whether its own key is present.
    auto all = Certificate::allFromPkcs12(fixture("several.pfx"), "secret");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].subjectName(), "Calvarix 测试签名");
    EXPECT_TRUE(all[0].hasPrivateKey());
    EXPECT_EQ(all[1].subjectName(), "Calvarix Certificates");
    EXPECT_FALSE(all[1].hasPrivateKey());
    // fromPkcs12 takes the last one, here the one without a key, so the bundle's key cannot be
    // used for signing through it.
    Certificate last = Certificate::fromPkcs12(fixture("several.pfx"), "secret");
    EXPECT_EQ(last.subjectName(), "Calvarix Certificates");
    EXPECT_FALSE(last.canSign());
}

TEST(Certificate, ExpiredCertificateLoadsWithItsValidity) {
    Certificate expired = Certificate::fromPkcs12(fixture("expired.pfx"), "secret");
    EXPECT_EQ(expired.subjectName(), "Calvarix Expired Signer");
    EXPECT_EQ(expired.issuerName(), "Calvarix Certificates");
    EXPECT_EQ(expired.validFrom(), 1577836800); // 2020-01-01 00:00:00 UTC
    EXPECT_EQ(expired.validTo(), 1609459200);   // 2021-01-01 00:00:00 UTC
    EXPECT_EQ(expired.serialNumberHex(), "1000");
    // canSign does not look at the dates: validTo lies in the past, yet the certificate reports it
    // can sign.
    EXPECT_TRUE(expired.canSign());
}

TEST(Certificate, FilesRememberTheirNameAndErrorsHaveText) {
    std::string path = std::string(CALV_FIXTURE_DIR) + "/certificates/signer.pfx";
    // fromPkcs12File records the path as given, and a copy keeps it.
    Certificate cert = Certificate::fromPkcs12File(path, "secret");
    EXPECT_EQ(cert.fileName(), path);
    EXPECT_EQ(Certificate(cert).fileName(), path);
    try {
        Certificate::fromPkcs12File(path, "wrong");
        // ADD_FAILURE rather than FAIL, so the missing-file check below still runs when this one
        // fails.
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const X509Exception& e) {
        // x509ErrorText is expected to give only the reason text: the MAC check failure for a
        // wrong password, and the system's error text for a missing file.
        EXPECT_EQ(x509ErrorText(e.what()), "mac verify failure");
    }
    try {
        Certificate::fromPkcs12File("/nonexistent/x.pfx", "secret");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const X509Exception& e) {
        EXPECT_EQ(x509ErrorText(e.what()), "No such file or directory");
    }
}

// A .pfx made by another tool, its certificate bag encrypted with RC2-40 (the legacy provider).
TEST(Certificate, CorpusPkcs12WithLegacyCipherLoads) {
    std::string path = std::string(CALV_CORPUS_DIR) + "/sign-cert-pdfbox.pfx";
    // Without the corpus file, the test is reported through CALV_CORPUS_UNAVAILABLE together with
    // the path.
    if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file not found: " << path;
    // The corpus bundle has its own password, not the fixture one.
    Certificate cert = Certificate::fromPkcs12(readFile(path), "123456");
    EXPECT_EQ(cert.subjectName(), "Example User");
    EXPECT_TRUE(cert.hasPrivateKey());
}

// The signature is checked by the openssl command: it must verify and give back the signed bytes.
TEST(Certificate, Pkcs7SignatureVerifiesAndEncapsulatesTheData) {
    // std::system returns nonzero when the shell cannot run openssl, and the test is skipped then.
    if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "openssl command not found";
    Certificate signer = Certificate::fromPkcs12(fixture("signer.pfx"), "secret");
    // The signature covers the 20-byte SHA-1 digest, not the text, so the content openssl extracts
    // must equal the digest bytes.
    std::string digest = sha1("the bytes of a PDF file");
    std::string signature = signer.signPkcs7Sha1(digest);
    ASSERT_FALSE(signature.empty());
    // The process id keeps concurrent test runs from sharing a directory.
    auto dir = std::filesystem::temp_directory_path() / ("calv-sign-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary ofstream is closed at the end of this statement, so the bytes are on disk
    // before openssl reads them.
    std::ofstream(dir / "sig.der", std::ios::binary) << signature;
    // Three commands joined by &&. smime -verify with -noverify checks the signature without
    // checking the certificate chain and writes the encapsulated content; pkcs7 -print_certs lists
    // the embedded certificates; asn1parse dumps the structure. Once one command fails, the rest
    // do not run.
    std::string command = "openssl smime -verify -binary -noverify -inform DER -in '" +
                          (dir / "sig.der").string() + "' -out '" + (dir / "content").string() +
                          "' 2>/dev/null && openssl pkcs7 -inform DER -in '" + (dir / "sig.der").string() +
                          "' -print_certs -noout > '" + (dir / "certs").string() +
                          "' 2>/dev/null && openssl asn1parse -inform DER -in '" +
                          (dir / "sig.der").string() + "' > '" + (dir / "asn1").string() + "'";
    int status = std::system(command.c_str());
    std::string content = readFile((dir / "content").string());
    std::string certs = readFile((dir / "certs").string());
    std::string asn1 = readFile((dir / "asn1").string());
    // The outputs are read and the directory removed before the status assertion, so a failing run
    // leaves no files behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(content, digest);
    // Exactly one certificate: the signer's.
    size_t first = certs.find("subject=");
    EXPECT_NE(first, std::string::npos);
    // A second "subject=" after the first would mean a second embedded certificate.
    EXPECT_EQ(certs.find("subject=", first + 1), std::string::npos);
    // The asn1parse dump names the digest algorithm as sha1.
    EXPECT_NE(asn1.find(":sha1"), std::string::npos);
    EXPECT_EQ(asn1.find("signingTime"), std::string::npos); // no signed attributes
}

} // namespace
