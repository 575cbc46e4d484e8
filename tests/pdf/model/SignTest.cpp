// Signing while saving ("adbe.pkcs7.sha1"), the signatures of a loaded file, and the checks of
// malformed byte ranges and signature data. Our signatures are checked by the openssl command and
// by pdfsig; the corpus's signatures by us against pdfsig.
#include "../base/PdfTestFileBuilder.h"

#include "support/Corpus.h"
#include "support/ProcessRunner.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSignatureCheck.h"
#include "pdf/base/crypto/PdfCertificate.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfSignatures.h"

#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace pdf;
namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

namespace {

// Reads the whole file through its stream buffer; a file that cannot be opened yields an empty
// string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& path, const std::string& data) {
    // The unnamed stream is closed at the end of the statement, so the data is on disk before the
    // next command reads it.
    std::ofstream(path, std::ios::binary) << data;
}

std::string certificatePath(const std::string& name) {
    return std::string(CALV_FIXTURE_DIR) + "/certificates/" + name;
}

crypto::Certificate signer() {
    // Every .pfx fixture in these tests is opened with the password "secret". This one holds a
    // certificate that setSigningCertificate accepts.
    return crypto::Certificate::fromPkcs12File(certificatePath("signer.pfx"), "secret");
}

fs::path freshFolder(const std::string& name) {
    // The folder is named by the caller's tag and the process id and wiped first. Leftovers from
    // an earlier run therefore cannot satisfy or break the existence and directory-count checks.
    fs::path dir = fs::path(::testing::TempDir()) / ("calv-sign-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Two pages; the first carries a link annotation, the catalog an interactive form with a text field.
std::string twoPageFile() {
    // The second header line carries bytes above 127, which marks the file as binary.
    pdftest::PdfTestFileBuilder b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // /NeedAppearances is set here so that FieldAndDictionaryAreWrittenAndReadBack can check that
    // a signed save drops it.
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] /NeedAppearances true >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [7 0 R 8 0 R] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.stream(5, "BT /F1 12 Tf (one) Tj ET");
    b.stream(6, "BT /F1 12 Tf (two) Tj ET");
    b.object(7, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://x) >> >>");
    // Object 8 is both the only form field and a widget in page 3's /Annots, so it is the field
    // that other tests fill.
    b.object(8, "<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [20 20 80 40] /P 3 0 R /V (v) >>");
    b.xrefTable("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]");
    return b.data();
}

PdfSaveOptions signing() {
    PdfSaveOptions options;
    options.signature.enabled = true;
    // The certificate goes through setSigningCertificate rather than direct assignment. That
    // function throws for certificates that cannot sign.
    setSigningCertificate(options.signature, signer());
    // Reason, location and contact are read back from the saved signature in later tests.
    options.signature.reason = "审核通过";
    options.signature.location = "Hangzhou";
    options.signature.contactInfo = "qa@calvarix.example";
    return options;
}

std::string signedCopy(const std::string& source, PdfSaveOptions options = signing()) {
    PdfDocument doc;
    doc.loadFromMemory(source);
    PdfMemoryOutputStream out;
    // The save result is not needed; the options default to signing().
    saveDocument(doc, out, options);
    return out.take();
}

struct ByteRange {
    // a and b are the start and length of the first signed range, c and d those of the second. The
    // unsigned gap from b to c holds the /Contents hex string, brackets included.
    int64_t a, b, c, d;
};

ByteRange byteRangeOf(const std::string& file) {
    std::smatch m;
    // The pattern expects single spaces between the four numbers. It takes the first /ByteRange in
    // the file, which in a file signed twice belongs to the older signature.
    EXPECT_TRUE(std::regex_search(file, m, std::regex(R"(/ByteRange\s*\[\s*(\d+) (\d+) (\d+) (\d+)\])")));
    // On no match the expectation above has already failed; the zeros keep later indexing inside
    // the file.
    if (m.empty()) return {0, 0, 0, 0};
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(Sign, SignedFileHasTheByteRangeLayoutAndOpensslVerifiesIt) {
    std::string file = signedCopy(twoPageFile());
    ByteRange r = byteRangeOf(file);
    // Together with the next three checks, this fixes the layout: the first range starts the file,
    // the second ends it, and the gap runs from '<' at b to '>' at c-1.
    ASSERT_EQ(r.a, 0);
    EXPECT_EQ(r.c + r.d, int64_t(file.size()));
    EXPECT_EQ(file[size_t(r.b)], '<');
    EXPECT_EQ(file[size_t(r.c - 1)], '>');
    // An RSA signature fills the space exactly: no zero bytes are left inside the string.
    std::string hex = file.substr(size_t(r.b + 1), size_t(r.c - r.b - 2));
    EXPECT_EQ(hex.find('\0'), std::string::npos);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // A missing openssl fails the test rather than skipping it.
    ASSERT_TRUE(haveTool("openssl"));
    fs::path dir = freshFolder("openssl");
    std::string der;
    // Each pair of hex digits becomes one byte; a trailing odd digit would be dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        der.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    writeFile(dir / "sig.der", der);
    // The signed bytes are the whole file without the gap: [0, b) followed by [c, end).
    writeFile(dir / "ranges", file.substr(0, size_t(r.b)) + file.substr(size_t(r.c)));
    auto verified =
        runProcess("openssl cms -verify -binary -inform DER -noverify -in '" + (dir / "sig.der").string() +
                   "' -out '" + (dir / "content").string() + "' 2>&1");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    auto digest = runProcess("openssl dgst -sha1 -binary '" + (dir / "ranges").string() + "'");
    EXPECT_EQ(digest.exitCode, 0);
    // With adbe.pkcs7.sha1, the encapsulated content is the SHA-1 digest of the signed ranges. It
    // must therefore equal openssl's 20-byte digest of the ranges file.
    EXPECT_EQ(readFile(dir / "content"), digest.output);
    EXPECT_EQ(digest.output.size(), 20u);
}

TEST(Sign, FieldAndDictionaryAreWrittenAndReadBack) {
    std::string file = signedCopy(twoPageFile());
    EXPECT_NE(file.find("/SubFilter /adbe.pkcs7.sha1"), std::string::npos);
    EXPECT_NE(file.find("/Filter /Adobe.PPKMS"), std::string::npos);
    EXPECT_NE(file.find("/SigFlags 3"), std::string::npos);
    // Signing removes /NeedAppearances from the form.
    EXPECT_EQ(file.find("NeedAppearances"), std::string::npos);

    PdfDocument doc;
    doc.loadFromMemory(file);
    auto signatures = embeddedSignatures(doc);
    ASSERT_EQ(signatures.size(), 1u);
    const auto& s = signatures[0];
    EXPECT_TRUE(s.isSigned);
    // With no page given, the signature lands on the first page.
    EXPECT_EQ(s.pageIndex, 0);
    EXPECT_EQ(s.reason, "审核通过");
    EXPECT_EQ(s.location, "Hangzhou");
    EXPECT_EQ(s.contactInfo, "qa@calvarix.example");
    EXPECT_EQ(s.verification.pkcs7.signer.subjectName(), "Calvarix 测试签名");
    EXPECT_EQ(s.verification.pkcs7.digestAlgorithm, "SHA-1");
    EXPECT_TRUE(s.verification.pkcs7.encapsulated);
    EXPECT_TRUE(s.verification.pkcs7.digestMatches);
    EXPECT_TRUE(s.verification.pkcs7.signatureValid);
    EXPECT_TRUE(s.verification.byteRange.coversWholeFile);
    // Field name and signature name: 31 hexadecimal digits each, different.
    EXPECT_TRUE(std::regex_match(s.fieldName, std::regex("[0-9A-F]{31}")));
    EXPECT_TRUE(std::regex_match(s.name, std::regex("[0-9A-F]{31}")));
    EXPECT_NE(s.fieldName, s.name);
    // The form keeps its text field, the page its link and the field's widget.
    auto fields = doc.catalog()->dictionary()->getDictionary("AcroForm")->getArray("Fields");
    // The signature field is added next to the text field and does not replace it.
    EXPECT_EQ(fields->count(), 2u);
}

TEST(Sign, ChangingOneByteBreaksTheDigestNotTheSignature) {
    std::string file = signedCopy(twoPageFile());
    ASSERT_EQ(file.substr(0, 8), "%PDF-1.4");
    // Byte 7 is the version digit of %PDF-1.4, which lies inside the first range because a is 0.
    file[7] = '5'; // inside the first range
    PdfDocument doc;
    doc.loadFromMemory(file);
    auto s = embeddedSignatures(doc).at(0);
    // The digest stored in the signature no longer matches the file, yet the signature over it
    // still verifies; valid() fails because the digest check fails.
    EXPECT_FALSE(s.verification.pkcs7.digestMatches);
    EXPECT_TRUE(s.verification.pkcs7.signatureValid);
    EXPECT_FALSE(s.verification.valid());
}

// pdfsig 22.12 decrypts /Contents of an encrypted file, which must stay plain (the hexadecimal
// Contents string of a signature dictionary is exempt from encryption), so the encrypted file is
// checked by openssl and by us.
TEST(Sign, PdfsigFindsOurSignatureValidAndEncryptedFilesKeepContentsPlain) {
    ASSERT_TRUE(haveTool("pdfsig")) << "pdfsig (poppler-utils) is in scripts/packages.txt";
    fs::path dir = freshFolder("pdfsig");
    writeFile(dir / "plain.pdf", signedCopy(twoPageFile()));

    // Only an owner password is set, so the encrypted file opens below without a password
    // callback.
    PdfSaveOptions encrypt;
    encrypt.security = PdfSaveOptions::Security::Set;
    encrypt.method = PdfEncryptionMethod::RC4_128;
    encrypt.ownerPassword = "owner";
    std::string encrypted;
    {
        PdfDocument doc;
        doc.loadFromMemory(twoPageFile());
        PdfMemoryOutputStream out;
        saveDocument(doc, out, encrypt);
        encrypted = out.take();
    }
    PdfDocument doc;
    // Offers the owner password on the first attempt only.
    doc.loadFromMemory(encrypted, [](int attempt, std::string& pw) {
        pw = "owner";
        return attempt == 1;
    });
    PdfMemoryOutputStream out;
    // signing() does not touch security. The search for the location text below shows that the
    // file stays encrypted after signing.
    saveDocument(doc, out, signing());
    std::string signedEncrypted = out.take();
    writeFile(dir / "encrypted.pdf", signedEncrypted);
    // The dictionary's strings are encrypted, /Contents and /ByteRange are not.
    EXPECT_EQ(signedEncrypted.find("Hangzhou"), std::string::npos);
    ByteRange r = byteRangeOf(signedEncrypted);
    // The gap still opens with a literal '<', so /Contents was written as plain hex.
    EXPECT_EQ(signedEncrypted[size_t(r.b)], '<');

    // Only the unencrypted copy goes to pdfsig.
    auto result = runProcess("pdfsig '" + (dir / "plain.pdf").string() + "' 2>&1");
    EXPECT_NE(result.output.find("Signature Validation: Signature is Valid."), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Total document signed"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Common Name: Calvarix 测试签名"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Signature Type: adbe.pkcs7.sha1"), std::string::npos) << result.output;

    // Decoded the same way as in the openssl test. The output goes to /dev/null because only the
    // exit code matters here.
    std::string hex = signedEncrypted.substr(size_t(r.b + 1), size_t(r.c - r.b - 2));
    std::string der;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        der.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    writeFile(dir / "sig.der", der);
    auto verified = runProcess("openssl cms -verify -binary -inform DER -noverify -in '" +
                               (dir / "sig.der").string() + "' -out /dev/null 2>&1");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    PdfDocument again;
    // Loaded without a password callback. The reader decrypts the dictionary's strings, so the
    // location reads back in clear.
    again.loadFromMemory(signedEncrypted);
    auto s = embeddedSignatures(again).at(0);
    EXPECT_TRUE(s.verification.valid());
    EXPECT_EQ(s.location, "Hangzhou");
}

TEST(Sign, CertificatesThatCannotSignAreRefusedBeforeWriting) {
    struct {
        const char* file;
    } cases[] = {{"no-key.pfx"}, {"cert-sign-only.pfx"}, {"several.pfx"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto cert = crypto::Certificate::fromPkcs12File(certificatePath(c.file), "secret");
        PdfSignatureOptions options;
        options.reason = "kept";
        try {
            // The exception comes before any option is touched: the certificate stays null and the
            // reason keeps its value.
            setSigningCertificate(options, cert);
            ADD_FAILURE() << "accepted";
        } catch (const X509Exception& e) {
            EXPECT_STREQ(e.what(), "The certificate cannot be used for the digital signature");
        }
        // The options are as they were.
        EXPECT_TRUE(options.certificate.isNull());
        EXPECT_EQ(options.reason, "kept");
    }
    // An expired certificate may sign.
    PdfSignatureOptions options;
    // Expiry alone does not stop a certificate from signing.
    EXPECT_NO_THROW(setSigningCertificate(
        options, crypto::Certificate::fromPkcs12File(certificatePath("expired.pfx"), "secret")));
}

// The save fails as a whole: the target keeps its old contents and no temporary file is left.
TEST(Sign, FailedSigningLeavesTheTargetUntouched) {
    fs::path dir = freshFolder("failure");
    fs::path target = dir / "target.pdf";
    writeFile(target, "the user's original");
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());

    PdfSaveOptions noKey = signing();
    // Assigned directly, bypassing setSigningCertificate's check, so saveDocument itself must
    // refuse the certificate without a key.
    noKey.signature.certificate =
        crypto::Certificate::fromPkcs12File(certificatePath("no-key.pfx"), "secret");
    EXPECT_THROW(saveDocument(doc, target.string(), noKey), X509Exception);

    PdfSaveOptions badPage = signing();
    // Page indexes start at 0 and the document has pages 0 and 1, so 2 is out of range.
    badPage.signature.pageIndex = 2;
    EXPECT_THROW(saveDocument(doc, target.string(), badPage), PdfException);

    // The target keeps its bytes and the folder holds only that file, so neither failure left a
    // temporary file behind.
    EXPECT_EQ(readFile(target), "the user's original");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // An output that cannot be read back cannot be signed; the error comes after writing.
    struct WriteOnly : PdfOutputStream {
        std::string data;
        void write(std::string_view bytes) override { data.append(bytes); }
        int64_t position() const override { return int64_t(data.size()); }
    } writeOnly;
    // The data member may hold partial output; only the exception is checked.
    EXPECT_THROW(saveDocument(doc, writeOnly, signing()), PdfException);
}

// A signed save to a file: the patch goes through the file and the file verifies; saving the same
// document again writes no empty signature spaces, and signing it again makes a new valid signature.
TEST(Sign, SignedSaveToAFileAndLaterSaves) {
    fs::path dir = freshFolder("later");
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());
    // One document is saved three times: signed, plain, and signed again. The first signature must
    // not stay in the document model.
    saveDocument(doc, (dir / "signed.pdf").string(), signing());
    saveDocument(doc, (dir / "plain.pdf").string());
    saveDocument(doc, (dir / "signed-again.pdf").string(), signing());

    std::string plain = readFile(dir / "plain.pdf");
    EXPECT_EQ(plain.find("/ByteRange"), std::string::npos);
    // "/Sig" also matches /SigFlags and "/Type /Sig", so the plain save carries no signature field
    // or flags at all.
    EXPECT_EQ(plain.find("/Sig"), std::string::npos);
    for (const char* name : {"signed.pdf", "signed-again.pdf"}) {
        SCOPED_TRACE(name);
        PdfDocument loaded;
        loaded.loadFromFile((dir / name).string());
        auto signatures = embeddedSignatures(loaded);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_TRUE(signatures[0].verification.valid());
        EXPECT_TRUE(signatures[0].verification.byteRange.coversWholeFile);
    }

    // A signed file is an embedded signature from then on: a complete save needs the removal
    // permission, a save that appends keeps it, and re-signing with removal replaces it.
    PdfDocument loaded;
    loaded.loadFromFile((dir / "signed.pdf").string());
    PdfMemoryOutputStream out;
    PdfSaveOptions complete;
    complete.mode = PdfSaveMode::Complete;
    // A complete save without allowSignatureRemoval is refused and leaves out empty, which the
    // comparison two lines down relies on.
    EXPECT_THROW(saveDocument(loaded, out, complete), PdfSaveException);
    // Default options append. With nothing changed, nothing is appended, so the output equals the
    // signed file.
    EXPECT_TRUE(saveDocument(loaded, out).incremental);
    EXPECT_EQ(out.data(), readFile(dir / "signed.pdf"));
    PdfSaveOptions again = signing();
    again.allowSignatureRemoval = true;
    saveDocument(loaded, (dir / "resigned.pdf").string(), again);
    PdfDocument resigned;
    resigned.loadFromFile((dir / "resigned.pdf").string());
    auto signatures = embeddedSignatures(resigned);
    // Only the new signature remains, because removal was allowed.
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_TRUE(signatures[0].verification.valid());
}

Ref<PdfArray> numbers(std::initializer_list<double> values) {
    auto a = makeRef<PdfArray>();
    // Whole values within the int32 range become PdfInteger and everything else PdfDouble: -4 is
    // an integer, while 4.5 and 4e15 are doubles.
    for (double v : values)
        if (std::fabs(v) <= 2147483647.0 && v == std::trunc(v))
            a->add(makeRef<PdfInteger>(int32_t(v)));
        else
            a->add(makeRef<PdfDouble>(v));
    return a;
}

TEST(SignatureCheck, ByteRangesAreCheckedAgainstTheFile) {
    // '<' sits at 4, the hex digits at 5 to 8 and '>' at 9, so {0, 4, 10, 4} leaves exactly the
    // string as the gap.
    const std::string file = "AAAA<3031>BBBB"; // 14 bytes; the string is 4..9
    struct {
        const char* name;
        Ref<PdfBase> range;
        std::string problem;
        bool gapIsContents, whole;
    } cases[] = {
        {"exact", numbers({0, 4, 10, 4}), "", true, true},
        {"short of the end", numbers({0, 4, 10, 3}), "", true, false},
        {"gap wider than the string", numbers({0, 3, 10, 4}), "", false, false},
        {"one range", numbers({0, 14}), "", false, false},
        {"negative", numbers({0, -4, 10, 4}), "/ByteRange has a negative start or length", false, false},
        {"overlapping", numbers({0, 6, 4, 4}), "/ByteRange has ranges that overlap or are out of order",
         false, false},
        {"beyond the file", numbers({0, 4, 10, 5}), "/ByteRange reaches beyond the end of the file", false,
         false},
        {"huge", numbers({0, 4, 10, 4e15}), "/ByteRange reaches beyond the end of the file", false, false},
        {"odd count", numbers({0, 4, 10}), "/ByteRange needs pairs of start and length", false, false},
        {"fraction", numbers({0, 4.5, 10, 4}), "/ByteRange holds something other than integers", false,
         false},
        {"no array", makeRef<PdfName>("ByteRange"), "/ByteRange is missing or no array", false, false},
        {"missing", nullptr, "/ByteRange is missing or no array", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // checkByteRange reports a problem text instead of throwing. In "gap wider" the gap starts
        // at 3, an 'A', so it is not the string. In "overlapping" the second range starts at 4,
        // before the first ends at 6. "huge" is a double, yet it is reported as too long rather
        // than as a non-integer, so whole-valued doubles pass the integer test.
        auto check = checkByteRange(file, c.range.get());
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.gapIsContents, c.gapIsContents);
        EXPECT_EQ(check.coversWholeFile, c.whole);
        if (c.gapIsContents) {
            // The hex digits between the brackets, decoded.
            EXPECT_EQ(check.contents, "01");
        }
        // Checking the whole signature never throws and never calls such a signature valid.
        auto verification = verifySignature(file, c.range.get(), "not DER");
        EXPECT_FALSE(verification.valid());
        EXPECT_FALSE(verification.pkcs7.error.empty());
    }
}

// Ranges that stop short of the end of the file fit it only where a revision ends.
TEST(SignatureCheck, RangesShortOfTheEndMustEndARevision) {
    // The first %%EOF ends at 14 and its line break at 15. The second revision ends at 23, the
    // file's length.
    const std::string file = "AA<3031>B%%EOF\nCC%%EOF\n"; // revisions end at 15 and 23
    struct {
        const char* name;
        Ref<PdfBase> range;
        bool fits;
        int revision;
    } cases[] = {
        {"whole file", numbers({0, 2, 8, 15}), true, 2},
        {"first revision with its line end", numbers({0, 2, 8, 7}), true, 1},
        {"first revision without its line end", numbers({0, 2, 8, 6}), true, 1},
        {"inside the first revision", numbers({0, 2, 8, 4}), false, 0},
        {"inside the second revision", numbers({0, 2, 8, 10}), false, 0},
        {"not from the start", numbers({1, 1, 8, 7}), false, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c + d = 15 or 14 fits revision 1, with the line break optional. 12 and 18 end inside a
        // revision and give revision 0, while 23 gives revision 2. A range starting at 1 still
        // ends at 15 and names revision 1, but it does not fit, because the file's first byte is
        // unsigned.
        auto check = checkByteRange(file, c.range.get());
        EXPECT_EQ(check.fitsFile(), c.fits);
        EXPECT_EQ(check.revision, c.revision);
        // Both revisions are counted whatever the range.
        EXPECT_EQ(check.revisions, 2);
    }
}

// Signature data that is no PKCS #7 message, or a signature cut short, is reported, not thrown.
TEST(SignatureCheck, MalformedSignatureDataIsReportedInvalid) {
    std::string file = signedCopy(twoPageFile());
    ByteRange r = byteRangeOf(file);
    // hexLength is the gap width minus the two brackets. Each replacement below is therefore
    // exactly c - b bytes, so every offset, the byte range included, stays valid.
    std::string hexLength(size_t(r.c - r.b - 2), '0');
    struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"zeros", "<" + hexLength + ">"},
        {"text", "<" + std::string("48656C6C6F") + std::string(hexLength.size() - 10, ' ') + ">"},
        {"cut DER", "<" + file.substr(size_t(r.b + 1), 200) + std::string(hexLength.size() - 200, '0') + ">"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string broken = file;
        // Overwrites the gap in place at b without changing the file's length.
        broken.replace(size_t(r.b), c.contents.size(), c.contents);
        PdfDocument doc;
        doc.loadFromMemory(broken);
        auto signatures = embeddedSignatures(doc);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_FALSE(signatures[0].verification.valid());
        EXPECT_FALSE(signatures[0].verification.pkcs7.signatureValid);
    }
}

// A signed file cut short: its byte range reaches past the end, so nothing verifies, but the
// signature still names its signer and digest.
TEST(SignatureCheck, ABrokenByteRangeStillNamesTheSigner) {
    std::string file = signedCopy(twoPageFile());
    PdfDocument doc;
    // Dropping the last byte puts c + d one past the end of the file.
    doc.loadFromMemory(file.substr(0, file.size() - 1));
    auto signatures = embeddedSignatures(doc);
    ASSERT_EQ(signatures.size(), 1u);
    const auto& v = signatures[0].verification;
    EXPECT_EQ(v.byteRange.problem, "/ByteRange reaches beyond the end of the file");
    // The range problem is repeated as the PKCS #7 error, yet the message is still parsed for its
    // signer and digest algorithm.
    EXPECT_EQ(v.pkcs7.error, v.byteRange.problem);
    EXPECT_FALSE(v.valid());
    EXPECT_FALSE(v.pkcs7.digestMatches);
    EXPECT_FALSE(v.pkcs7.signatureValid);
    EXPECT_FALSE(v.pkcs7.signer.subjectName().empty());
    EXPECT_EQ(v.pkcs7.digestAlgorithm, "SHA-1");
}

TEST(SignCommand, SignsAndListsTheSignature) {
    fs::path dir = freshFolder("cli");
    writeFile(dir / "in.pdf", twoPageFile());
    // --page counts from 1 here: --page 2 is the second page and is listed as page 2, while --page
    // 3 is refused below.
    auto r = runCli("sign '" + (dir / "in.pdf").string() + "' '" + (dir / "out.pdf").string() + "' --cert '" +
                    certificatePath("signer.pfx") +
                    "' --cert-password secret --reason 'Approved' --location Hangzhou --contact qa --page 2 "
                    "--rect 10,10,110,40");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    auto listed = runCli("signatures '" + (dir / "out.pdf").string() + "'");
    EXPECT_EQ(listed.exitCode, 0);
    // Field names, signing time and byte-range numbers vary from run to run, so they are masked
    // before the comparison.
    std::string text = std::regex_replace(listed.output, std::regex("[0-9A-F]{31}"), "ID");
    text = std::regex_replace(text, std::regex(R"(time: [0-9: -]+)"), "time: T");
    text = std::regex_replace(text, std::regex(R"(byte range: \[0 \d+ \d+ \d+\])"), "byte range: R");
    EXPECT_EQ(text, "signature 1: field ID (page 2)\n"
                    "  signer: Calvarix 测试签名\n"
                    "  time: T\n"
                    "  reason: Approved\n"
                    "  location: Hangzhou\n"
                    "  contact: qa\n"
                    "  filter: Adobe.PPKMS / adbe.pkcs7.sha1\n"
                    "  digest algorithm: SHA-1\n"
                    "  byte range: R\n"
                    "  digest matches: yes\n"
                    "  signature verifies: yes\n"
                    "  covers whole file: yes\n"
                    "  changed after signing: no\n"
                    "  valid: yes\n");
    // The rectangle is written exactly as given on the command line.
    EXPECT_NE(readFile(dir / "out.pdf").find("/Rect [10 10 110 40]"), std::string::npos);

    auto none = runCli("signatures '" + (dir / "in.pdf").string() + "'");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.output, "no signature fields\n");
}

TEST(SignCommand, BadCertificatesAndArgumentsWriteNothing) {
    fs::path dir = freshFolder("cli-bad");
    writeFile(dir / "in.pdf", twoPageFile());
    // The first 900 bytes of a good .pfx make a truncated certificate file.
    writeFile(dir / "corrupt.pfx", readFile(certificatePath("signer.pfx")).substr(0, 900));
    const std::string common = " --reason R --location L --contact C";
    struct {
        const char* name;
        std::string args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"no key", "--cert '" + certificatePath("no-key.pfx") + "' --cert-password secret", 1,
         "the certificate Calvarix 测试签名 cannot sign: the file holds no private key for it\n"},
        {"usage forbids signing",
         "--cert '" + certificatePath("cert-sign-only.pfx") + "' --cert-password secret", 1,
         "the certificate Calvarix Certificates cannot sign: its key usage does not allow digital "
         "signatures\n"},
        {"several, the last without key",
         "--cert '" + certificatePath("several.pfx") + "' --cert-password secret", 1,
         "the certificate Calvarix Certificates cannot sign: the file holds no private key for it\n"},
        {"wrong password", "--cert '" + certificatePath("signer.pfx") + "' --cert-password wrong", 1,
         "cannot load the certificate " + certificatePath("signer.pfx") + ": mac verify failure\n"},
        {"corrupt", "--cert '" + (dir / "corrupt.pfx").string() + "' --cert-password secret", 1, ""},
        {"missing file", "--cert '" + (dir / "none.pfx").string() + "' --cert-password secret", 1,
         "cannot load the certificate " + (dir / "none.pfx").string() + ": No such file or directory\n"},
        {"page beyond", "--cert '" + certificatePath("signer.pfx") + "' --cert-password secret --page 3", 2,
         ""},
    };
    // Exit code 1 covers certificates that cannot be loaded or cannot sign; 2 covers a page
    // outside the document. An empty message means the output is not compared.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runCli("sign '" + (dir / "in.pdf").string() + "' '" + (dir / "out.pdf").string() + "' " +
                        c.args + common);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        if (!c.message.empty()) {
            EXPECT_EQ(r.output, c.message);
        }
        // No case may write out.pdf, so a failure never leaves a partial file.
        EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    }
    auto missingReason = runCli("sign '" + (dir / "in.pdf").string() + "' '" + (dir / "out.pdf").string() +
                                "' --cert '" + certificatePath("signer.pfx") + "' --location L --contact C");
    // This command omits --reason and --cert-password. It exits with code 2, the same code used
    // above for a page outside the document.
    EXPECT_EQ(missingReason.exitCode, 2);
    // The expired certificate signs.
    auto expired =
        runCli("sign '" + (dir / "in.pdf").string() + "' '" + (dir / "out.pdf").string() + "' --cert '" +
               certificatePath("expired.pfx") + "' --cert-password secret" + common);
    EXPECT_EQ(expired.exitCode, 0) << expired.output;
}

// The corpus's signatures (other programs' detached SHA-256 signatures and unsigned fields) as
// pdfsig sees them.
TEST(SignatureCorpus, AgreesWithPdfsig) {
    ASSERT_TRUE(haveTool("pdfsig"));
    struct {
        const char* file;
        size_t fields;
        bool isSigned;
    } cases[] = {
        {"form-signed.pdf", 1, true},
        {"form-all-field-types.pdf", 1, false},
        {"enc-aes128-r4-emptyuser-form-dd0293.pdf", 1, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(CALV_CORPUS_DIR) + "/" + c.file;
        if (!fs::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file not found: " << path;
        PdfDocument doc;
        doc.loadFromFile(path);
        auto signatures = embeddedSignatures(doc);
        ASSERT_EQ(signatures.size(), c.fields);
        auto pdfsig = runProcess("pdfsig '" + path + "' 2>&1");
        // pdfsig prints "is not signed" for an unsigned field, so that text must be absent exactly
        // when isSigned is true.
        EXPECT_EQ(signatures[0].isSigned, pdfsig.output.find("is not signed") == std::string::npos);
        EXPECT_EQ(signatures[0].isSigned, c.isSigned);
        // Unsigned fields stop here, so the checks below apply to form-signed.pdf only.
        if (!c.isSigned) continue;
        const auto& v = signatures[0].verification;
        EXPECT_TRUE(v.valid());
        EXPECT_NE(pdfsig.output.find("Signature is Valid."), std::string::npos);
        // Whole-file coverage must agree with pdfsig's "Total document signed" line.
        EXPECT_EQ(v.byteRange.coversWholeFile,
                  pdfsig.output.find("Total document signed") != std::string::npos);
        EXPECT_NE(pdfsig.output.find("Common Name: " + v.pkcs7.signer.subjectName()), std::string::npos);
        EXPECT_NE(pdfsig.output.find("Hash Algorithm: " + v.pkcs7.digestAlgorithm), std::string::npos);
        EXPECT_EQ(signatures[0].fieldName, "Signature2");
        EXPECT_EQ(v.byteRange.ranges, (std::vector<int64_t>{0, 59599, 64087, 4759}));
    }
}

// ---- signatures across revisions ------------------------------------------------------------

std::string saveWith(PdfDocument& doc, const PdfSaveOptions& options, PdfSaveResult* result = nullptr) {
    PdfMemoryOutputStream out;
    auto r = saveDocument(doc, out, options);
    if (result) *result = r;
    return out.take();
}

size_t validSignaturesPdfsigFinds(const std::string& bytes, const std::string& name) {
    // Each caller's name gets its own folder, so calls from different tests do not share a file.
    fs::path dir = freshFolder("pdfsig-" + name);
    writeFile(dir / "file.pdf", bytes);
    auto result = runProcess("pdfsig '" + (dir / "file.pdf").string() + "' 2>&1");
    size_t n = 0;
    // Counts the "Signature is Valid." lines, one per valid signature.
    for (size_t at = result.output.find("Signature is Valid."); at != std::string::npos;
         at = result.output.find("Signature is Valid.", at + 1))
        ++n;
    return n;
}

TEST(SignatureRevisions, ASecondSignatureKeepsTheFirstValid) {
    const std::string first = signedCopy(twoPageFile());
    PdfDocument doc;
    doc.loadFromMemory(first);
    PdfSaveResult result;
    // Default mode, yet the saver appends because the file is already signed, as
    // result.incremental shows.
    const std::string twice = saveWith(doc, signing(), &result);
    EXPECT_TRUE(result.incremental);
    EXPECT_EQ(twice.substr(0, first.size()), first);

    PdfDocument again;
    again.loadFromMemory(twice);
    auto signatures = embeddedSignatures(again);
    ASSERT_EQ(signatures.size(), 2u);
    const auto& older = signatures[0];
    EXPECT_TRUE(older.verification.valid());
    // The first signature covers revision 1 of 2, so it no longer covers the whole file.
    EXPECT_FALSE(older.verification.byteRange.coversWholeFile);
    EXPECT_EQ(older.verification.byteRange.revision, 1);
    EXPECT_EQ(older.verification.byteRange.revisions, 2);
    EXPECT_TRUE(older.changedLater);
    EXPECT_EQ(older.laterChanges.signatures, 1);
    EXPECT_TRUE(older.laterChanges.fieldsFilled.empty());
    EXPECT_EQ(older.laterChanges.annotations, 0);
    // The streamed front() runs only when the expectation fails, that is when other is non-empty,
    // so it never reads an empty vector.
    EXPECT_TRUE(older.laterChanges.other.empty()) << older.laterChanges.other.front();
    EXPECT_TRUE(signatures[1].verification.valid());
    EXPECT_TRUE(signatures[1].verification.byteRange.coversWholeFile);
    EXPECT_FALSE(signatures[1].changedLater);
    ASSERT_TRUE(haveTool("pdfsig"));
    EXPECT_EQ(validSignaturesPdfsigFinds(twice, "twice"), 2u);
}

// A signed document takes edits in a revision of their own; its signature stays valid and says what
// changed after it.
TEST(SignatureRevisions, EditsOfASignedDocumentAreAppendedAndDescribed) {
    struct Case {
        const char* name;
        std::function<void(PdfDocument&)> edit;
        std::vector<std::string> fieldsFilled;
        int annotations;
        std::vector<std::string> other;
    };
    // The copy is numbered anew: objects are found by what they are.
    auto nameField = [](PdfDocument& d) {
        // The first entry of /Fields is the text field named Name.
        return d.catalog()->dictionary()->getDictionary("AcroForm")->getArray("Fields")->getDictionary(0);
    };
    const Case cases[] = {
        {"fill", [&](PdfDocument& d) { nameField(d)->setTextString("V", "filled"); }, {"Name"}, 0, {}},
        {"annotate",
         [](PdfDocument& d) {
             auto& repo = d.repository();
             auto note = makeRef<PdfDictionary>();
             note->setName("Type", "Annot");
             note->setName("Subtype", "Text");
             note->setRectangle("Rect", PdfRectangle{10, 10, 30, 30});
             note->setTextString("Contents", "a note");
             auto annots = makeRef<PdfArray>();
             annots->addReference(repo.addObject(note));
             // Gives page index 1, which had no /Annots in twoPageFile, a new array holding the
             // note.
             d.page(1)->dictionary()->set("Annots", annots);
         },
         {},
         1,
         {}},
        {"rotate", [](PdfDocument& d) { d.page(1)->setRotation(90); }, {}, 0, {"a page (object N) changed"}},
    };
    const std::string original = signedCopy(twoPageFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        doc.loadFromMemory(original);
        c.edit(doc);
        std::vector<std::string> other = c.other;
        // Fills in the page's object number. "object " is 7 characters, so at + 7 is the N; for a
        // page numbered 4 the text becomes "a page (object 4) changed".
        for (auto& o : other)
            if (size_t at = o.find("object N"); at != std::string::npos)
                o.replace(at + 7, 1, std::to_string(doc.page(1)->objectNumber()));
        PdfSaveResult result;
        // Empty options, yet the save appends because the file is signed.
        const std::string edited = saveWith(doc, {}, &result);
        EXPECT_TRUE(result.incremental);
        EXPECT_EQ(edited.substr(0, original.size()), original);
        PdfDocument again;
        again.loadFromMemory(edited);
        auto signatures = embeddedSignatures(again);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_TRUE(signatures[0].verification.valid());
        EXPECT_TRUE(signatures[0].changedLater);
        EXPECT_EQ(signatures[0].laterChanges.fieldsFilled, c.fieldsFilled);
        EXPECT_EQ(signatures[0].laterChanges.annotations, c.annotations);
        EXPECT_EQ(signatures[0].laterChanges.other, other);
        EXPECT_EQ(signatures[0].laterChanges.signatures, 0);
        // pdfsig still finds the one signature valid after the appended edit.
        EXPECT_EQ(validSignaturesPdfsigFinds(edited, c.name), 1u);
    }
}

// A document certified with a (stand-in) signature whose /DocMDP permissions are p.
std::string certifiedFile(int p) {
    // /Perms /DocMDP points at signature dictionary 9, whose /TransformParams carries /P. Field 10
    // holds that dictionary as its value.
    pdftest::PdfTestFileBuilder b("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /Perms << /DocMDP 9 0 R >> "
                "/AcroForm << /Fields [8 0 R 10 0 R] /SigFlags 3 >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [8 0 R 10 0 R] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.stream(5, "BT /F1 12 Tf (one) Tj ET");
    b.stream(6, "BT /F1 12 Tf (two) Tj ET");
    b.object(8, "<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [20 20 80 40] /P 3 0 R /V (v) >>");
    b.object(9, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] "
                "/Contents <00> /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams "
                "<< /Type /TransformParams /P " +
                    std::to_string(p) + " /V /1.2 >> >>] >>");
    b.object(10, "<< /FT /Sig /T (Certification) /V 9 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] "
                 "/P 3 0 R >>");
    b.xrefTable("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return b.data();
}

TEST(SignatureRevisions, ACertifyingSignatureDecidesWhatMayChange) {
    // The "sign" edit leaves the document alone and only replaces the options with signing().
    const std::map<std::string, std::function<void(PdfDocument&, PdfSaveOptions&)>> edits = {
        {"fill",
         [](PdfDocument& d, PdfSaveOptions&) { d.repository().getDictionary(8)->setTextString("V", "x"); }},
        {"annotate",
         [](PdfDocument& d, PdfSaveOptions&) {
             auto note = makeRef<PdfDictionary>();
             note->setName("Type", "Annot");
             note->setName("Subtype", "Text");
             note->setRectangle("Rect", PdfRectangle{10, 10, 30, 30});
             auto annots = makeRef<PdfArray>();
             annots->addReference(d.repository().addObject(note));
             // Object 4 is the second page, which has no /Annots of its own.
             d.repository().getDictionary(4)->set("Annots", annots);
         }},
        {"rotate", [](PdfDocument& d, PdfSaveOptions&) { d.page(0)->setRotation(180); }},
        {"sign", [](PdfDocument&, PdfSaveOptions& o) { o = signing(); }},
    };
    struct Case {
        int p;
        const char* edit;
        bool permitted;
    };
    // P 1 allows nothing, P 2 allows filling and signing, and P 3 also allows annotating. Rotating
    // a page is refused at every level.
    const Case cases[] = {
        {1, "fill", false}, {1, "annotate", false}, {1, "rotate", false}, {1, "sign", false},
        {2, "fill", true},  {2, "annotate", false}, {2, "rotate", false}, {2, "sign", true},
        {3, "fill", true},  {3, "annotate", true},  {3, "rotate", false}, {3, "sign", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("P " + std::to_string(c.p) + ", " + c.edit);
        PdfDocument doc;
        doc.loadFromMemory(certifiedFile(c.p));
        PdfSaveOptions options;
        edits.at(c.edit)(doc, options);
        PdfMemoryOutputStream out;
        try {
            PdfSaveResult result = saveDocument(doc, out, options);
            EXPECT_TRUE(c.permitted) << "saved";
            // A permitted change to a certified file is appended, never rewritten.
            EXPECT_TRUE(result.incremental);
        } catch (const PdfSaveException& e) {
            EXPECT_FALSE(c.permitted) << e.what() << ": " << e.detail();
            EXPECT_EQ(e.problem(), PdfSaveProblem::ChangeNotPermitted);
            EXPECT_FALSE(e.detail().empty());
            // A refused save writes nothing into out.
            EXPECT_TRUE(out.data().empty());
        }
    }
}

// A form whose signature field is empty: the field is where the user is meant to sign, not a
// signature. The form saves, removal of signatures keeps the field, and signing fills it.
std::string emptySignatureFieldFile() {
    pdftest::PdfTestFileBuilder b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 9 0 R] >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [8 0 R] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [9 0 R] >>");
    b.stream(5, "BT /F1 12 Tf (one) Tj ET");
    b.stream(6, "BT /F1 12 Tf (two) Tj ET");
    b.object(8, "<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [20 20 80 40] /P 3 0 R /V (v) >>");
    // A signature field without /V, on the second page (object 4).
    b.object(9, "<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /Rect [100 10 190 40] /P 4 0 R >>");
    b.xrefTable("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return b.data();
}

TEST(SignatureRevisions, AnEmptySignatureFieldIsNoSignature) {
    for (bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "removing signatures" : "plain save");
        PdfDocument doc;
        doc.loadFromMemory(emptySignatureFieldFile());
        doc.repository().getDictionary(8)->setTextString("V", "filled");
        PdfSaveOptions options;
        options.allowSignatureRemoval = removal;
        PdfSaveResult result;
        std::string saved;
        ASSERT_NO_THROW(saved = saveWith(doc, options, &result));
        // No signature exists, so the save is complete rather than appended in both runs. The
        // field survives even with removal allowed.
        EXPECT_FALSE(result.incremental);
        PdfDocument again;
        again.loadFromMemory(saved);
        auto signatures = embeddedSignatures(again);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_EQ(signatures[0].fieldName, "Approval");
        EXPECT_FALSE(signatures[0].isSigned);
        EXPECT_EQ(signatures[0].pageIndex, 1);
    }
}

TEST(SignatureRevisions, SigningIntoAnEmptyField) {
    PdfDocument doc;
    doc.loadFromMemory(emptySignatureFieldFile());
    PdfSaveOptions options = signing();
    // Names the existing field, so the signature fills it instead of adding a new one.
    options.signature.fieldName = "Approval";
    const std::string signedFile = saveWith(doc, options);
    PdfDocument again;
    again.loadFromMemory(signedFile);
    auto signatures = embeddedSignatures(again);
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0].fieldName, "Approval");
    EXPECT_TRUE(signatures[0].isSigned);
    EXPECT_TRUE(signatures[0].verification.valid());
    EXPECT_EQ(signatures[0].pageIndex, 1);
    // Still two fields: the signature went into Approval and no field was added.
    EXPECT_EQ(again.catalog()->dictionary()->getDictionary("AcroForm")->getArray("Fields")->count(), 2u);
    EXPECT_EQ(again.catalog()->dictionary()->getDictionary("AcroForm")->getInteger("SigFlags"), 3);
    EXPECT_EQ(validSignaturesPdfsigFinds(signedFile, "field"), 1u);

    struct Case {
        const char* field;
        PdfSaveProblem problem;
    };
    // "Nope" does not exist and "Name" is a text field, so both give NoSuchSignatureField;
    // Approval is already signed by now.
    for (const Case& c : {Case{"Nope", PdfSaveProblem::NoSuchSignatureField},
                          Case{"Name", PdfSaveProblem::NoSuchSignatureField},
                          Case{"Approval", PdfSaveProblem::SignatureFieldSigned}}) {
        SCOPED_TRACE(c.field);
        PdfSaveOptions more = signing();
        more.signature.fieldName = c.field;
        try {
            saveWith(again, more);
            // Reached only when the save does not throw.
            ADD_FAILURE() << "signed into " << c.field;
        } catch (const PdfSaveException& e) {
            EXPECT_EQ(e.problem(), c.problem);
        }
    }
}

TEST(SignatureRevisions, CommandLineSignsTwiceAndFillsASignedForm) {
    ASSERT_TRUE(haveTool("pdfsig"));
    fs::path dir = freshFolder("cli-revisions");
    writeFile(dir / "in.pdf", twoPageFile());
    const std::string sign = " --cert '" + certificatePath("signer.pfx") +
                             "' --cert-password secret --reason R --location L --contact C";
    auto path = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
    ASSERT_EQ(runCli("sign " + path("in.pdf") + " " + path("once.pdf") + sign).exitCode, 0);
    // Signing an already signed file appends a second signature; pdfsig must find both valid.
    auto twice = runCli("sign " + path("once.pdf") + " " + path("twice.pdf") + sign);
    ASSERT_EQ(twice.exitCode, 0) << twice.output;
    EXPECT_EQ(validSignaturesPdfsigFinds(readFile(dir / "twice.pdf"), "cli-twice"), 2u);

    auto fill = runCli("fill " + path("twice.pdf") + " " + path("filled.pdf") + " --set Name=Zhang");
    ASSERT_EQ(fill.exitCode, 0) << fill.output;
    const std::string filled = readFile(dir / "filled.pdf");
    // The filled file extends the twice-signed file byte for byte.
    EXPECT_EQ(filled.substr(0, readFile(dir / "twice.pdf").size()), readFile(dir / "twice.pdf"));
    EXPECT_EQ(validSignaturesPdfsigFinds(filled, "cli-filled"), 2u);
    auto listed = runCli("signatures " + path("filled.pdf"));
    // For each signature, the listing says what later revisions did. The first signature sees the
    // fill and the added signature; the second sees only the fill.
    EXPECT_NE(
        listed.output.find("  changed after signing: yes (revision 1 of 3 signed): fields filled (Name); "
                           "1 signature added\n"),
        std::string::npos)
        << listed.output;
    EXPECT_NE(
        listed.output.find("  changed after signing: yes (revision 2 of 3 signed): fields filled (Name)\n"),
        std::string::npos)
        << listed.output;
    // Other readers see the new value.
    auto json = runProcess("qpdf --json --json-key=acroform " + path("filled.pdf") + " 2>&1");
    EXPECT_NE(json.output.find("\"value\": \"u:Zhang\""), std::string::npos) << json.output;

    // A complete save of the signed file is refused with calvpdf's own words.
    auto refused = runCli("save " + path("filled.pdf") + " " + path("complete.pdf") + " --object-streams");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("--remove-signatures"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(dir / "complete.pdf"));
}

} // namespace
