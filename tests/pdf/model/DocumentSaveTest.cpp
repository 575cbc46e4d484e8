// Saving a document: the file's layout and numbering, what is copied and what is rebuilt
// (information, metadata, page rotation), security kept, removed or replaced, signatures, and
// safe replacement of the target file.
#include "../base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pdf;
namespace fs = std::filesystem;

namespace {

// Two pages sharing one font; page 1's content is ASCIIHex-filtered, page 2's unfiltered; one
// object nobody refers to; page 2's annotations name an object that does not exist.
std::string twoPageFile() {
    pdftest::PdfTestFileBuilder b("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >>"
                " /Annots [99 0 R] >>");
    // 46 hex digits plus the closing '>' are the 47 bytes the saved /Length must show, since
    // filtered streams keep their bytes.
    b.stream(5, "4254202F4631203132205466202848692920546A204554>", "/Filter /ASCIIHexDecode");
    b.stream(6, "BT /F1 12 Tf (page two) Tj ET");
    b.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // No object refers to this, so the save leaves it out and its text must not appear in the
    // output.
    b.object(8, "(nobody refers to this)");
    // CreationDate and the custom key must survive into the saved /Info, while ModDate is
    // replaced.
    b.object(9, "<< /Title (Fixture title) /CreationDate (D:20200101000000Z) /ModDate (D:20200102000000Z)"
                " /Custom (kept) >>");
    // The saved trailer must carry this /ID unchanged.
    b.xrefTable("/Root 1 0 R /Info 9 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                "<FFEEDDCCBBAA99887766554433221100>]");
    return b.data();
}

// Saves into memory and returns the bytes; the result is copied out only when a pointer is given.
std::string save(PdfDocument& doc, const PdfSaveOptions& options = {}, PdfSaveResult* result = nullptr) {
    PdfMemoryOutputStream out;
    auto r = saveDocument(doc, out, options);
    if (result) *result = r;
    return out.take();
}

// Gives the password on the first attempt only and false afterwards, so a wrong password ends the
// load with an exception instead of asking again.
PdfDocument::PasswordProvider offer(const std::string& password) {
    return [password](int attempt, std::string& out) {
        if (attempt > 1) return false;
        out = password;
        return true;
    };
}

// Counts overlapping matches too, since each search restarts one character after the previous hit.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// command -v exits with 0 only when the shell finds the tool, so the optional external checks run
// only where that tool is installed.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder per test and per process under gtest's temporary directory, emptied first so leftovers
// from an earlier run do not change the entry counts.
fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("calv-save-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts direct entries; the failure tests use it to show that the save left no temporary file
// beside the target.
size_t entriesIn(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(DocumentSave, WritesOneClassicFileNumberedInOrderOfFirstUse) {
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());
    PdfSaveResult result;
    std::string out = save(doc, {}, &result);

    // 17 bytes: the header lines are kept but written with CRLF line ends.
    EXPECT_EQ(out.substr(0, 17), "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    EXPECT_EQ(out.substr(out.size() - 5), "%%EOF");
    // Info 1, catalog 2, then as met: page tree 3, metadata 4, pages 5 and 6, contents 7, font 8,
    // contents 9. Nine objects: the table has ten entries.
    EXPECT_NE(out.find("xref\r\n0 10\r\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(
        out.find("trailer\r\n<</Size 10 /Info 1 0 R /Root 2 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                 "<FFEEDDCCBBAA99887766554433221100>]>>"),
        std::string::npos);
    // An unencrypted source is saved unencrypted.
    EXPECT_EQ(out.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(out.find("nobody refers to this"), std::string::npos);
    // Both pages name object 7, which is written once and shared.
    EXPECT_EQ(countOf(out, "/BaseFont"), 1u);
    EXPECT_EQ(result.objects, 9u);
    // The one unreadable object is 99, named in page 2's /Annots but absent from the file; its
    // slot is written as null.
    EXPECT_EQ(result.unreadableObjects, 1u);
    // The filtered stream keeps its filter and bytes; the unfiltered one is now compressed.
    EXPECT_NE(out.find("/Filter /ASCIIHexDecode/Length 47>>\r\nstream\r\n4254202F"), std::string::npos);
    // The unfiltered content stream is now compressed, so its plain text no longer appears in the
    // file.
    EXPECT_EQ(out.find("(page two)"), std::string::npos);

    PdfDocument again;
    again.loadFromMemory(out);
    EXPECT_FALSE(again.wasRepaired());
    ASSERT_EQ(again.pageCount(), 2);
    // Pages 5 and 6, as the numbering comment above lists.
    EXPECT_EQ(again.page(0)->objectNumber(), 5);
    EXPECT_EQ(again.page(1)->objectNumber(), 6);
    // contentData ends with a space for the filtered and the unfiltered stream alike.
    EXPECT_EQ(again.page(0)->contentData(), "BT /F1 12 Tf (Hi) Tj ET ");
    EXPECT_EQ(again.page(1)->contentData(), "BT /F1 12 Tf (page two) Tj ET ");
    // After reloading, the shared font is still one object.
    EXPECT_EQ(again.page(0)->resourcesDictionary()->getDictionary("Font")->getReferenceNumber("F1"),
              again.page(1)->resourcesDictionary()->getDictionary("Font")->getReferenceNumber("F1"));
    auto annots = again.page(1)->dictionary()->getArray("Annots");
    ASSERT_TRUE(annots);
    ASSERT_EQ(annots->count(), 1u);
    EXPECT_TRUE(annots->raw(0)->isNull());

    // qpdf --check runs only where qpdf is installed; otherwise the test relies on our own reload.
    if (haveTool("qpdf")) {
        fs::path dir = freshFolder("qpdf");
        std::ofstream(dir / "out.pdf", std::ios::binary) << out;
        EXPECT_EQ(testsupport::runProcess("qpdf --check '" + (dir / "out.pdf").string() + "' 2>&1").exitCode,
                  0);
    }
}

TEST(DocumentSave, InformationKeepsCreationDateAndMetadataFollowsIt) {
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());
    PdfSaveOptions options;
    // The producer option must appear both in /Info and in the XMP metadata.
    options.producer = "PDF Viewer Demo";
    std::string out = save(doc, options);

    PdfDocument again;
    again.loadFromMemory(out);
    auto info = again.info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getBytes("CreationDate"), "D:20200101000000Z");
    EXPECT_EQ(info->getBytes("Custom"), "kept");
    EXPECT_EQ(info->getTextString("Producer"), "PDF Viewer Demo");
    // ModDate starts with D: and the current local year, 6 characters in all, so only that part is
    // compared.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    EXPECT_EQ(info->getBytes("ModDate").substr(0, 6), "D:" + std::to_string(tm.tm_year + 1900));

    auto metadata = again.catalog()->dictionary()->getStream("Metadata");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->dictionary()->getName("Subtype"), "XML");
    std::string xmp = metadata->decodedData();
    // The XMP dates come from /Info: D:20200101000000Z becomes 2020-01-01T00:00:00Z.
    EXPECT_NE(xmp.find("<xmp:CreateDate>2020-01-01T00:00:00Z</xmp:CreateDate>"), std::string::npos);
    EXPECT_NE(
        xmp.find(
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Fixture title</rdf:li></rdf:Alt></dc:title>"),
        std::string::npos);
    EXPECT_NE(xmp.find("<pdf:Producer>PDF Viewer Demo</pdf:Producer>"), std::string::npos);
}

TEST(DocumentSave, TurnedPagesKeepTheirNewAngle) {
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());
    EXPECT_FALSE(doc.isModified());
    // -90 is stored as 270, and the change marks the document as modified until a save clears
    // that.
    doc.page(0)->setRotation(-90);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.page(0)->rotation(), 270);
    std::string out = save(doc);
    EXPECT_FALSE(doc.isModified());

    PdfDocument again;
    again.loadFromMemory(out);
    EXPECT_EQ(again.page(0)->rotation(), 270);
    // Only the turned page changes; page 2 keeps rotation 0.
    EXPECT_EQ(again.page(1)->rotation(), 0);
}

TEST(DocumentSave, BrokenObjectsAreLeftOutAndTheRestIsWritten) {
    // A reference cycle through two dictionaries, a stream whose /Length is wrong, an object
    // that cannot be parsed.
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /Loop 10 0 R /Broken 12 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    // The stream's /Length of 999 is wrong, and its content must be read anyway.
    b.stream(4, "0 0 m 10 10 l S", {}, "/Length 999");
    b.object(10, "<< /Next 11 0 R >>");
    b.object(11, "<< /Next 10 0 R >>");
    // Cannot be parsed; the catalog's /Broken points at it, and it is left out of the saved file.
    b.object(12, "<< /Unfinished [ 1 2");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    PdfSaveResult result;
    std::string out = save(doc, {}, &result);

    PdfDocument again;
    again.loadFromMemory(out);
    EXPECT_FALSE(again.wasRepaired());
    // The stream with the wrong length is written with a correct one, since the reload needs no
    // repair and reads the full content.
    EXPECT_EQ(again.page(0)->contentData(), "0 0 m 10 10 l S ");
    auto loop = again.catalog()->dictionary()->getDictionary("Loop");
    ASSERT_TRUE(loop);
    auto next = loop->getDictionary("Next");
    ASSERT_TRUE(next);
    // The cycle survives: the /Next of /Loop's target points back at /Loop's own object.
    EXPECT_EQ(next->getReferenceNumber("Next"), again.catalog()->dictionary()->getReferenceNumber("Loop"));
}

// One security scenario: the source, how it is opened, the save options, and what the saved file
// must report.
struct SecurityCase {
    const char* name;
    const char* fixture;  // under fixtures/encryption; empty: the plain two-page file
    const char* openWith; // password used to open the source
    PdfSaveOptions::Security security;
    PdfEncryptionMethod method;
    const char* method_description; // of the saved file; empty: not encrypted
    const char* userPassword;       // that opens the saved file without owner rights
    const char* ownerPassword;      // that opens it with owner rights
};

TEST(DocumentSave, SecurityIsKeptRemovedOrReplaced) {
    using S = PdfSaveOptions::Security;
    using M = PdfEncryptionMethod;
    // In the Keep cases, options.method is RC4_128 and the passwords are u1 and o1, yet the
    // expected description and passwords are the source's own. A kept handler therefore takes
    // neither from the options.
    const SecurityCase cases[] = {
        {"keep rc4-40 opened by user", "r2-user.pdf", "user", S::Keep, M::RC4_128, "RC4 40-bit R2", "user",
         "owner"},
        {"keep rc4-128 opened by user", "r3-user.pdf", "user", S::Keep, M::RC4_128, "RC4 128-bit R3", "user",
         "owner"},
        {"keep aes-128 opened by user", "r4-aes-user.pdf", "user", S::Keep, M::RC4_128, "AES-128 R4", "user",
         "owner"},
        {"keep aes-256 opened by user", "r6-user.pdf", "user", S::Keep, M::RC4_128, "AES-256 R6", "user",
         "owner"},
        {"remove with the owner password", "r3-user.pdf", "owner", S::Remove, M::RC4_128, "", "", ""},
        {"set rc4-40", "", "", S::Set, M::RC4_40, "RC4 40-bit R2", "u1", "o1"},
        {"set rc4-128", "", "", S::Set, M::RC4_128, "RC4 128-bit R3", "u1", "o1"},
        {"set aes-128", "", "", S::Set, M::AES_128, "AES-128 R4", "u1", "o1"},
        {"set aes-256 over aes-128 with owner", "r4-aes-user.pdf", "owner", S::Set, M::AES_256, "AES-256 R6",
         "u1", "o1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        if (*c.fixture)
            doc.loadFromFile(std::string(CALV_FIXTURE_DIR) + "/encryption/" + c.fixture, offer(c.openWith));
        else
            doc.loadFromMemory(twoPageFile());
        PdfSaveOptions options;
        options.security = c.security;
        options.method = c.method;
        // Passwords and permissions are set for every case, but only the Set cases expect to find
        // them in the saved file.
        options.userPassword = "u1";
        options.ownerPassword = "o1";
        options.permissions = permissionBit(PdfDocumentPermission::AllowPrint);
        std::string out = save(doc, options);

        PdfDocument asUser;
        asUser.loadFromMemory(out, offer(c.userPassword));
        EXPECT_EQ(asUser.securityHandler() ? asUser.securityHandler()->methodDescription() : std::string(),
                  c.method_description);
        EXPECT_GT(asUser.pageCount(), 0);
        // An empty description means unencrypted, so there are no owner rights or wrong passwords
        // to test.
        if (!*c.method_description) continue;
        EXPECT_FALSE(asUser.securityHandler()->isOwner());
        PdfDocument asOwner;
        asOwner.loadFromMemory(out, offer(c.ownerPassword));
        EXPECT_TRUE(asOwner.securityHandler()->isOwner());
        PdfDocument refused;
        // offer gives one attempt, so the wrong password must throw rather than be retried.
        EXPECT_THROW(refused.loadFromMemory(out, offer("wrong")), PdfEncryptionException);
        if (c.security == S::Set) {
            // Revision 2 has one bit for both kinds of printing.
            auto print = permissionBit(PdfDocumentPermission::AllowPrint);
            auto expected = c.method == M::RC4_40
                                ? PdfDocumentPermissions(
                                      print | permissionBit(PdfDocumentPermission::AllowPrintHighResolution))
                                : print;
            EXPECT_EQ(asUser.securityHandler()->documentPermissions(), expected);
            // Set on the plain file must encrypt the content and /Info so that they decrypt back;
            // the fixture's title shows the same for an encrypted source.
            if (!*c.fixture) {
                EXPECT_EQ(asUser.page(1)->contentData(), "BT /F1 12 Tf (page two) Tj ET ");
                EXPECT_EQ(asUser.info()->getTextString("Title"), "Fixture title");
            } else {
                EXPECT_EQ(asUser.info()->getTextString("Title"), "Calvarix fixture title");
            }
        } else {
            // Kept: the same O and U, so the same passwords and key.
            auto before = doc.repository().encryptionDictionary();
            auto after = asUser.repository().encryptionDictionary();
            EXPECT_EQ(after->getBytes("O"), before->getBytes("O"));
            EXPECT_EQ(after->getBytes("U"), before->getBytes("U"));
            EXPECT_EQ(after->getInteger("P"), before->getInteger("P"));
            EXPECT_EQ(asUser.info()->getTextString("Title"), "Calvarix fixture title");
        }
    }
}

// Opened with the user password only, the handler lacks owner rights, so both Remove and Set must
// throw.
TEST(DocumentSave, ChangingSecurityNeedsTheOwnerPassword) {
    for (auto security : {PdfSaveOptions::Security::Remove, PdfSaveOptions::Security::Set}) {
        PdfDocument doc;
        doc.loadFromFile(std::string(CALV_FIXTURE_DIR) + "/encryption/r3-user.pdf", offer("user"));
        PdfSaveOptions options;
        options.security = security;
        PdfMemoryOutputStream out;
        EXPECT_THROW(saveDocument(doc, out, options), PdfEncryptionException);
        // Nothing is written, since the check comes before any output.
        EXPECT_TRUE(out.data().empty());
    }
}

// Field 5 is a signature whose value is object 7, and field 6 is a text field; both are widgets in
// page 3's /Annots and both are in /Fields.
std::string signedFile() {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /SigFlags 3 >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>");
    b.object(5, "<< /FT /Sig /T (Signature1) /V 7 0 R /Type /Annot /Subtype /Widget /Rect [0 0 10 10] "
                "/P 3 0 R >>");
    b.object(6, "<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [0 20 10 30] /P 3 0 R >>");
    b.object(7, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 0 0 0] /Contents <00> >>");
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

TEST(DocumentSave, SignedDocumentsAreWrittenAnewOnlyIfSignaturesMayGo) {
    PdfDocument doc;
    const std::string original = signedFile();
    doc.loadFromMemory(original);
    PdfMemoryOutputStream out;
    PdfSaveOptions complete;
    complete.mode = PdfSaveMode::Complete;
    try {
        // Complete mode writes the file anew, which a signed document refuses unless signature
        // removal is allowed.
        saveDocument(doc, out, complete);
        ADD_FAILURE() << "a signed document was written anew";
    } catch (const PdfSaveException& e) {
        EXPECT_EQ(e.problem(), PdfSaveProblem::SignedDocument);
        EXPECT_STREQ(e.what(),
                     "The document has a digital signature and cannot be saved. To remove the signature "
                     "and save the document, call the method again and pass True for the "
                     "AAllowSignatureRemoval parameter.");
    }
    EXPECT_TRUE(out.data().empty());
    // Saved as it is, the signed file keeps its bytes (nothing changed, nothing appended).
    PdfSaveResult kept;
    // The default save of an unchanged signed document returns the original bytes and reports an
    // incremental save.
    EXPECT_EQ(save(doc, {}, &kept), original);
    EXPECT_TRUE(kept.incremental);

    PdfSaveOptions options;
    options.allowSignatureRemoval = true;
    // With removal allowed, the signature field leaves /Fields, the page's /Annots and the file,
    // while the text field stays.
    std::string saved = save(doc, options);
    PdfDocument again;
    again.loadFromMemory(saved);
    auto fields = again.catalog()->dictionary()->getDictionary("AcroForm")->getArray("Fields");
    ASSERT_EQ(fields->count(), 1u);
    EXPECT_EQ(fields->getDictionary(0)->getTextString("T"), "Name");
    EXPECT_EQ(again.page(0)->dictionary()->getArray("Annots")->count(), 1u);
    EXPECT_EQ(saved.find("Signature1"), std::string::npos);

    PdfSaveOptions signing;
    signing.allowSignatureRemoval = true;
    signing.signature.enabled = true;
    signing.signature.reason = "reason";
    try {
        // A signature with only a reason is incomplete and throws; out is still the empty stream
        // from the first attempt.
        saveDocument(doc, out, signing);
        ADD_FAILURE() << "signing with incomplete information went ahead";
    } catch (const PdfException& e) {
        EXPECT_STREQ(e.what(), "Cannot sign the document. The signature information is incomplete.");
    }
}

TEST(DocumentSave, FailuresLeaveTheTargetUntouched) {
    fs::path dir = freshFolder("failure");
    fs::path target = dir / "target.pdf";
    std::ofstream(target, std::ios::binary) << "the user's original";
    PdfDocument doc;
    doc.loadFromMemory(twoPageFile());

    // An error half-way through writing.
    PdfSaveOptions failing;
    // Throws from the progress callback once 30 percent is reached, stopping the save partway
    // through writing.
    failing.progress = [](int percent) {
        if (percent >= 30) throw PdfException("stopped");
    };
    EXPECT_THROW(saveDocument(doc, target.string(), failing), PdfException);
    // The target keeps its old content, and the folder still holds one entry, so no temporary file
    // remains.
    EXPECT_EQ(readFile(target), "the user's original");
    EXPECT_EQ(entriesIn(dir), 1u);

    // A folder that does not exist, and a target that is a folder.
    EXPECT_THROW(saveDocument(doc, (dir / "gone" / "x.pdf").string()), PdfException);
    // A folder at the target path must make the save throw rather than write into it or replace
    // it.
    fs::create_directory(dir / "folder.pdf");
    EXPECT_THROW(saveDocument(doc, (dir / "folder.pdf").string()), PdfException);
    // target.pdf and the folder.pdf folder; nothing else was left behind.
    EXPECT_EQ(entriesIn(dir), 2u);

    // A full disk: the file size limit makes writes fail past 2 KiB in a child process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write beyond the limit fails with an error the saver can report,
        // instead of the signal ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // 2048 bytes as both the soft and the hard limit.
        rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        PdfDocument big;
        pdftest::PdfTestFileBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>");
        b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
        std::string noise;
        // 20000 letters, stepping by 7919 modulo 26; the filtered stream keeps these bytes, so the
        // output goes well past 2 KiB.
        for (int i = 0; i < 20000; ++i)
            noise += char('A' + (i * 7919) % 26);
        b.stream(4, noise, "/Filter /ASCIIHexDecode");
        b.xrefTable("/Root 1 0 R");
        big.loadFromMemory(b.data());
        // The child's exit code carries the outcome: 0 only when the save threw PdfException, 1
        // when it returned normally. _exit leaves without running the gtest state that fork
        // copied.
        try {
            saveDocument(big, target.string());
        } catch (const PdfException&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the full disk was not reported";
    // After the failed save in the child, the target still holds its old content and no extra file
    // appeared.
    EXPECT_EQ(readFile(target), "the user's original");
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST(DocumentSave, SavingOverTheLoadedFileKeepsItsPermissions) {
    fs::path dir = freshFolder("inplace");
    fs::path target = dir / "doc.pdf";
    std::ofstream(target, std::ios::binary) << twoPageFile();
    ::chmod(target.c_str(), 0640);
    PdfDocument doc;
    doc.loadFromFile(target.string());
    doc.page(1)->setRotation(180);
    // Saving over the file the document was loaded from must replace it while keeping its 0640
    // mode.
    saveDocument(doc, target.string());

    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only doc.pdf is in the folder, so no temporary file was left.
    EXPECT_EQ(entriesIn(dir), 1u);
    // The loaded document still reads, and the file holds the saved one.
    EXPECT_EQ(doc.page(1)->contentData(), "BT /F1 12 Tf (page two) Tj ET ");
    PdfDocument again;
    again.loadFromFile(target.string());
    // The rotation set before saving is read back from the replaced file.
    EXPECT_EQ(again.page(1)->rotation(), 180);
    // And once more over itself.
    saveDocument(again, target.string());
    PdfDocument third;
    third.loadFromFile(target.string());
    EXPECT_EQ(third.pageCount(), 2);
}

} // namespace
