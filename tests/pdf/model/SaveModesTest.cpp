// The forms a save takes: a revision appended to the file's bytes (only what changed, a
// cross-reference section of the file's own kind, /Prev to the last one), complete files with and
// without object streams, and files whose structure cannot take a revision.
#include "../base/PdfTestFileBuilder.h"

#include "support/ProcessRunner.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

using namespace pdf;
namespace fs = std::filesystem;
using Obstacle = PdfDocumentRepository::AppendObstacle;

namespace {

// One page with a text field (object 5) and a font; classic table, or the objects in an object
// stream behind a cross-reference stream.
std::string formFile(bool objectStreams) {
    // Objects 1 to 3 and 5 to 7 are listed once and then either written one by one or packed.
    // Object 4, the page content, is a stream, so it is always written on its own, since a stream
    // cannot sit inside an object stream.
    pdftest::PdfTestFileBuilder b;
    const std::vector<std::pair<int, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R] "
            "/Resources << /Font << /F1 6 0 R >> >> >>"},
        {5, "<< /FT /Tx /T (Name) /V (old value) /Type /Annot /Subtype /Widget /Rect [10 10 90 30] "
            "/P 3 0 R >>"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {7, "<< /Title (Form fixture) >>"},
    };
    if (objectStreams) {
        // All six dictionaries go into object stream 8. The content stream 4 and cross-reference
        // stream 9 are the only standalone objects, and the trailer keys travel in stream 9's
        // dictionary.
        b.objectStream(8, objects);
        b.stream(4, "BT /F1 12 Tf 10 50 Td (Hello) Tj ET");
        b.xrefStream(9, "/Root 1 0 R /Info 7 0 R /ID [<0011223344556677> <0011223344556677>]");
    } else {
        for (auto& [n, body] : objects)
            b.object(n, body);
        b.stream(4, "BT /F1 12 Tf 10 50 Td (Hello) Tj ET");
        // The trailer keys match the packed form, so both variants load as the same document and
        // each revision must carry /Root, /Info and /ID forward.
        b.xrefTable("/Root 1 0 R /Info 7 0 R /ID [<0011223344556677> <0011223344556677>]");
    }
    return b.data();
}

// Returns the written bytes and copies the save result out only when a pointer is given. When
// saveDocument throws, the exception passes through and *result keeps its old value.
std::string save(PdfDocument& doc, const PdfSaveOptions& options, PdfSaveResult* result = nullptr) {
    PdfMemoryOutputStream out;
    auto r = saveDocument(doc, out, options);
    if (result) *result = r;
    return out.take();
}

// AsSource by default: a complete save then packs objects only when the loaded file did, as the
// table in CompleteSavesPackObjectsAsAskedOrAsTheSourceDid shows.
PdfSaveOptions withMode(PdfSaveMode mode, PdfObjectStreams streams = PdfObjectStreams::AsSource) {
    PdfSaveOptions options;
    options.mode = mode;
    options.objectStreams = streams;
    return options;
}

// Reads the offset after the last startxref keyword, which in a file with revisions is the newest
// section. The 9 is the keyword's length, and atoll skips the line break before the digits. A file
// ending "startxref\n1234\n%%EOF" gives 1234, and a file without the keyword gives -1.
int64_t startXRef(const std::string& file) {
    size_t at = file.rfind("startxref");
    return at == std::string::npos ? -1 : std::atoll(file.c_str() + at + 9);
}

// Each search restarts one byte past the previous hit, so overlapping matches all count:
// countOf("aaa", "aa") is 2.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool haveQpdf() {
    // command -v exits with 0 only when the shell finds the program on its PATH.
    return std::system("command -v qpdf >/dev/null 2>&1") == 0;
}

// qpdf --check's exit code and output for the bytes (0 when qpdf is not installed).
testsupport::ProcessResult qpdfCheck(const std::string& bytes, const std::string& password = {}) {
    // Without qpdf the result reads as exit code 0, so the callers' checks pass without running
    // anything.
    if (!haveQpdf()) return {0, {}};
    // The process id in the name keeps test binaries that run at the same time from sharing one
    // temporary file.
    fs::path file =
        fs::path(::testing::TempDir()) / ("calv-save-modes-" + std::to_string(::getpid()) + ".pdf");
    // The unnamed stream is flushed and closed at the end of this statement, before qpdf opens the
    // file.
    std::ofstream(file, std::ios::binary) << bytes;
    // --password= is added only for a non-empty password. The path is single-quoted for the shell,
    // and 2>&1 folds qpdf's error messages into the captured output.
    auto r =
        testsupport::runProcess("qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") +
                                "'" + file.string() + "' 2>&1");
    fs::remove(file);
    return r;
}

// Reads /V of the first entry in the catalog's /AcroForm /Fields, which in formFile is object 5.
// It assumes the dictionaries and the array are all present.
std::string fieldValue(PdfDocument& doc) {
    auto form = doc.catalog()->dictionary()->getDictionary("AcroForm");
    return form->getArray("Fields")->getDictionary(0)->getTextString("V");
}

} // namespace

TEST(SaveModes, ReadingMarksNothingAndEditsMarkTheirObject) {
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams ? "object streams" : "classic table");
        PdfDocument doc;
        doc.loadFromMemory(formFile(objectStreams));
        auto& repo = doc.repository();
        // Reading everything changes nothing.
        for (int32_t n : repo.objectNumbers())
            repo.getObject(n);
        EXPECT_EQ(doc.page(0)->contentData(), "BT /F1 12 Tf 10 50 Td (Hello) Tj ET ");
        EXPECT_EQ(fieldValue(doc), "old value");
        EXPECT_TRUE(repo.changedObjectNumbers().empty());

        // A value stored directly, one deep inside an object, and an object added.
        repo.getDictionary(5)->setTextString("V", "new value");
        // Replacing an element of an array held inside object 2's dictionary marks object 2
        // itself, not only a key stored directly in it.
        repo.getDictionary(2)->getArray("MediaBox")->set(2, makeRef<PdfInteger>(300));
        int32_t added = repo.addObject(makeRef<PdfString>("added"));
        // The list is in ascending order, with the added object last because it is numbered after
        // the file's own objects.
        EXPECT_EQ(repo.changedObjectNumbers(), (std::vector<int32_t>{2, 5, added}));
        // Storing the very value that is there already is no change.
        auto font = repo.getDictionary(6);
        // Storing the value already held under /BaseFont again keeps object 6 off the list.
        font->set("BaseFont", font->getRaw("BaseFont"));
        EXPECT_EQ(repo.changedObjectNumbers(), (std::vector<int32_t>{2, 5, added}));
    }
}

TEST(SaveModes, RevisionKeepsTheFileAndAppendsOnlyWhatChanged) {
    struct Case {
        bool objectStreams;
        const char* sectionStart; // how the appended section begins
    };
    // A classic revision begins its section with the xref keyword. A stream revision begins with
    // the cross-reference stream dictionary, written without spaces.
    for (const Case& c : {Case{false, "xref\r\n"}, Case{true, "<</Type/XRef"}}) {
        SCOPED_TRACE(c.objectStreams ? "object streams" : "classic table");
        const std::string original = formFile(c.objectStreams);
        PdfDocument doc;
        doc.loadFromMemory(original);
        doc.repository().getDictionary(5)->setTextString("V", "new value");
        PdfSaveResult result;
        const std::string out = save(doc, withMode(PdfSaveMode::Incremental), &result);

        EXPECT_TRUE(result.incremental);
        ASSERT_GT(out.size(), original.size());
        // The original bytes must survive as an unchanged prefix; only the appended bytes are new.
        EXPECT_EQ(out.substr(0, original.size()), original);
        const std::string revision = out.substr(original.size());
        // The field and, for a stream, the cross-reference stream itself: nothing else.
        EXPECT_EQ(countOf(revision, " obj\r\n"), c.objectStreams ? 2u : 1u) << revision;
        EXPECT_NE(revision.find("5 0 obj\r\n"), std::string::npos);
        EXPECT_NE(revision.find(c.sectionStart), std::string::npos) << revision;
        // /Prev must equal the original file's own startxref offset, which links the new section
        // to the old one.
        EXPECT_NE(revision.find(" /Prev " + std::to_string(startXRef(original))), std::string::npos);
        EXPECT_NE(revision.find(" /Root 1 0 R"), std::string::npos);
        EXPECT_NE(revision.find(" /Info 7 0 R"), std::string::npos);
        // The /ID pair is carried over unchanged, not replaced by a new pair.
        EXPECT_NE(revision.find("/ID [<0011223344556677> <0011223344556677>]"), std::string::npos);

        PdfDocument again;
        again.loadFromMemory(out);
        // No repair means the loader found every section by following startxref and /Prev.
        EXPECT_FALSE(again.wasRepaired());
        EXPECT_EQ(fieldValue(again), "new value");
        EXPECT_EQ(again.page(0)->contentData(), "BT /F1 12 Tf 10 50 Td (Hello) Tj ET ");
        EXPECT_EQ(again.info()->getTextString("Title"), "Form fixture");
        auto check = qpdfCheck(out);
        EXPECT_EQ(check.exitCode, 0) << check.output;

        // A second revision on top of the first points back to the first one's section.
        again.repository().getDictionary(5)->setTextString("V", "third value");
        const std::string third = save(again, withMode(PdfSaveMode::Incremental));
        EXPECT_EQ(third.substr(0, out.size()), out);
        // The search starts at out.size(), so only the newly appended section is examined. Its
        // /Prev must be the first revision's startxref.
        EXPECT_NE(third.find(" /Prev " + std::to_string(startXRef(out)), out.size()), std::string::npos);
        PdfDocument last;
        last.loadFromMemory(third);
        EXPECT_EQ(fieldValue(last), "third value");
        check = qpdfCheck(third);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST(SaveModes, RevisionOfAnUnchangedDocumentIsTheFileItself) {
    const std::string original = formFile(false);
    PdfDocument doc;
    doc.loadFromMemory(original);
    // Nothing changed, so nothing is appended and the output equals the input byte for byte.
    EXPECT_EQ(save(doc, withMode(PdfSaveMode::Incremental)), original);
}

TEST(SaveModes, NewObjectsGetNumbersAfterTheFilesOwn) {
    const std::string original = formFile(false);
    PdfDocument doc;
    doc.loadFromMemory(original);
    auto& repo = doc.repository();
    int32_t note = repo.addObject(makeRef<PdfString>("a new object"));
    // Referencing the new object from page 3 makes object 3 changed as well, so both objects land
    // in the revision.
    repo.getDictionary(3)->setReference("Extra", note);
    const std::string out = save(doc, withMode(PdfSaveMode::Incremental));
    const std::string revision = out.substr(original.size());
    EXPECT_NE(revision.find("3 0 obj\r\n"), std::string::npos);
    EXPECT_NE(revision.find(std::to_string(note) + " 0 obj\r\n(a new object)"), std::string::npos);
    // /Size is one past the highest object number, so a new object numbered N gives /Size N+1.
    EXPECT_NE(revision.find("/Size " + std::to_string(note + 1)), std::string::npos);
    PdfDocument again;
    again.loadFromMemory(out);
    auto extra = again.page(0)->dictionary()->get("Extra");
    ASSERT_TRUE(extra && extra->asString());
    EXPECT_EQ(extra->asString()->bytes(), "a new object");
}

TEST(SaveModes, CompleteSavesPackObjectsAsAskedOrAsTheSourceDid) {
    struct Case {
        bool sourceHasStreams;
        PdfObjectStreams streams;
        bool packed;
    };
    // AsSource follows the loaded file, while On and Off override it in either direction.
    const Case cases[] = {
        {false, PdfObjectStreams::AsSource, false},
        {true, PdfObjectStreams::AsSource, true},
        {false, PdfObjectStreams::On, true},
        {true, PdfObjectStreams::Off, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sourceHasStreams ? "source with object streams" : "classic source") +
                     ", mode " + std::to_string(int(c.streams)));
        PdfDocument doc;
        doc.loadFromMemory(formFile(c.sourceHasStreams));
        PdfSaveResult result;
        const std::string out = save(doc, withMode(PdfSaveMode::Complete, c.streams), &result);
        EXPECT_FALSE(result.incremental);
        // The three markers must agree: an object stream and a cross-reference stream appear
        // together, and a classic xref table appears only without them.
        EXPECT_EQ(out.find("/Type /ObjStm") != std::string::npos, c.packed);
        EXPECT_EQ(out.find("/Type/XRef") != std::string::npos, c.packed);
        EXPECT_EQ(out.find("\r\nxref\r\n") != std::string::npos, !c.packed);
        // Packed, only the streams (content, metadata, object stream, cross-reference stream) stand
        // on their own.
        if (c.packed) {
            // The pattern counts generation-0 object headers; every dictionary of formFile sits
            // inside the object stream.
            EXPECT_EQ(countOf(out, " 0 obj\r\n"), 4u) << out;
        }

        PdfDocument again;
        again.loadFromMemory(out);
        EXPECT_FALSE(again.wasRepaired());
        // Reloading confirms the packing as the repository sees it, not only as text in the file.
        EXPECT_EQ(again.repository().hasObjectStreams(), c.packed);
        ASSERT_EQ(again.pageCount(), 1);
        EXPECT_EQ(again.page(0)->contentData(), "BT /F1 12 Tf 10 50 Td (Hello) Tj ET ");
        EXPECT_EQ(fieldValue(again), "old value");
        EXPECT_EQ(again.info()->getTextString("Title"), "Form fixture");
        auto check = qpdfCheck(out);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST(SaveModes, EncryptedDocumentsKeepTheirKeyInEveryForm) {
    // Opened with the user password: a revision encrypts its objects with the file's key, and
    // complete saves (packed or not) keep the encryption as it was.
    for (const char* name : {"r3-user.pdf", "r4-aes-user.pdf", "r6-user.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path path = fs::path(CALV_FIXTURE_DIR) / "encryption" / name;
        // Offers "user" on the first attempt only. Returning false from the second attempt on ends
        // the password loop instead of retrying forever.
        auto offer = [](int attempt, std::string& out) {
            out = "user";
            return attempt == 1;
        };
        for (auto options : {withMode(PdfSaveMode::Incremental), withMode(PdfSaveMode::Complete),
                             withMode(PdfSaveMode::Complete, PdfObjectStreams::On)}) {
            // Each of the three save forms starts from a fresh load, so one save cannot affect the
            // next.
            PdfDocument doc;
            doc.loadFromFile(path.string(), offer);
            doc.info()->setTextString("Title", "Changed title");
            PdfSaveResult result;
            const std::string out = save(doc, options, &result);
            EXPECT_EQ(result.incremental, options.mode == PdfSaveMode::Incremental);
            // The new title must not appear in clear text, which shows the string was encrypted in
            // a revision as well as in a full rewrite.
            EXPECT_EQ(out.find("Changed title"), std::string::npos);
            PdfDocument again;
            again.loadFromMemory(out, offer);
            EXPECT_TRUE(again.isEncrypted());
            EXPECT_EQ(again.info()->getTextString("Title"), "Changed title");
            // Reading the start of the page content shows that the streams still decrypt with the
            // file's key.
            EXPECT_EQ(again.page(0)->contentData().substr(0, 18), "BT /F1 24 Tf 72 70");
            auto check = qpdfCheck(out, "user");
            EXPECT_EQ(check.exitCode, 0) << check.output;
        }
    }
}

TEST(SaveModes, ARevisionCannotChangeSecurity) {
    PdfDocument doc;
    doc.loadFromMemory(formFile(false));
    PdfSaveOptions options = withMode(PdfSaveMode::Incremental);
    // Setting security on an incremental save must be rejected.
    options.security = PdfSaveOptions::Security::Set;
    options.method = PdfEncryptionMethod::AES_256;
    options.ownerPassword = "owner";
    try {
        save(doc, options);
        // This line is reached only when save returns normally. Unlike the structural obstacles
        // tested below, a security change does not fall back to a complete save; it throws.
        ADD_FAILURE() << "security changed in a revision";
    } catch (const PdfSaveException& e) {
        EXPECT_EQ(e.problem(), PdfSaveProblem::SecurityNeedsCompleteSave);
    }
}

TEST(SaveModes, FilesWhoseStructureCannotTakeARevisionAreSavedCompletely) {
    struct Case {
        const char* label;
        std::function<std::string()> make;
        Obstacle obstacle;
    };
    const Case cases[] = {
        {"offsets rebuilt by the repair scan",
         [] {
             std::string f = formFile(false);
             // Points startxref far past the end of the file, so the loader has to rebuild the
             // offsets by scanning.
             f.replace(f.rfind("startxref"), std::string::npos, "startxref\n999999\n%%EOF\n");
             return f;
         },
         Obstacle::Repaired},
        {"a /Prev chain that loops",
         [] {
             pdftest::PdfTestFileBuilder b;
             b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>");
             b.object(3, "<< /Type /Page /Parent 2 0 R >>");
             // Keeps the first section's offset, which finish is given to end the file with.
             int64_t first = b.xrefTable("/Root 1 0 R", false);
             b.finish(first);
             // A second section whose /Prev leads back to itself.
             b.object(4, "(updated)");
             // The second table starts at the current end of the data, so giving that same offset
             // as its /Prev makes the chain point back at itself.
             const int64_t second = int64_t(b.data().size());
             b.xrefTable("/Root 1 0 R /Prev " + std::to_string(second), false);
             b.finish(second);
             return b.data();
         },
         Obstacle::ChainLoops},
        {"a section a few bytes from its stated offset",
         [] {
             std::string f = formFile(false);
             int64_t at = startXRef(f);
             // Points three bytes before the real section. The loader reports this as a misplaced
             // section rather than as a repair.
             f.replace(f.rfind("startxref"), std::string::npos,
                       "startxref\n" + std::to_string(at - 3) + "\n%%EOF\n");
             return f;
         },
         Obstacle::SectionMisplaced},
        {"bytes before the header", [] { return "junk before the header\n" + formFile(false); },
         Obstacle::BytesBeforeHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string original = c.make();
        PdfDocument doc;
        doc.loadFromMemory(original);
        // Each fixture must produce its intended obstacle on load; otherwise the rest of the case
        // would test the wrong path.
        ASSERT_EQ(doc.repository().appendObstacle(), c.obstacle);
        doc.repository().getDictionary(3)->setName("Marker", "Edited");
        PdfSaveResult result;
        const std::string out = save(doc, withMode(PdfSaveMode::Incremental), &result);
        // Asked for a revision, the saver falls back to a complete file and reports the reason in
        // appendObstacle.
        EXPECT_FALSE(result.incremental);
        EXPECT_EQ(result.appendObstacle, c.obstacle);
        // The file was rewritten, so the old bytes are no longer a prefix of the output.
        EXPECT_NE(out.substr(0, original.size()), original);
        PdfDocument again;
        again.loadFromMemory(out);
        // The rewritten file has sound offsets, so it loads without repair.
        EXPECT_FALSE(again.wasRepaired());
        EXPECT_EQ(again.page(0)->dictionary()->getName("Marker"), "Edited");
        auto check = qpdfCheck(out);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST(SaveModes, CommandLineChoosesTheFormAndSaysWhyARevisionWasNotAppended) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("calv-save-modes-cli-" + std::to_string(::getpid()));
    // Starting from an empty folder means the existence checks see only files from this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Quotes each full path for the shell.
    auto path = [&](const std::string& name) { return "'" + (dir / name).string() + "'"; };
    std::ofstream(dir / "streams.pdf", std::ios::binary) << formFile(true);
    std::string damaged = formFile(false);
    // Applies the same damage as the Repaired case above, so --incremental must fall back to a
    // complete save.
    damaged.replace(damaged.rfind("startxref"), std::string::npos, "startxref\n999999\n%%EOF\n");
    std::ofstream(dir / "damaged.pdf", std::ios::binary) << damaged;

    struct Case {
        const char* args;
        int exitCode;
        const char* output;   // what stdout and stderr hold
        const char* contains; // what the written file holds; empty when nothing is written
    };
    // Exit code 2 marks option combinations that cannot go together. Their output is not compared
    // (nullptr), and no file may be written.
    const Case cases[] = {
        {"streams.pdf out.pdf", 0, "", "/Type /ObjStm"},
        {"streams.pdf out.pdf --no-object-streams", 0, "", "\r\nxref\r\n"},
        {"streams.pdf out.pdf --incremental", 0, "", "%PDF-1.7"},
        {"damaged.pdf out.pdf --incremental", 0,
         "note: saved as a complete file, since the file's cross-reference data is damaged and was rebuilt "
         "by "
         "scanning the file\n",
         "%PDF-1.7\r\n"},
        {"streams.pdf out.pdf --incremental --object-streams", 2, nullptr, ""},
        {"streams.pdf out.pdf --incremental --decrypt", 2, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Deleting out.pdf first makes the existence check reflect only this case.
        fs::remove(dir / "out.pdf");
        std::string args = c.args;
        // Replaces the first occurrence of each bare file name with its quoted full path; each
        // name appears at most once in a case.
        for (const char* name : {"streams.pdf", "damaged.pdf", "out.pdf"}) {
            size_t at = args.find(name);
            if (at != std::string::npos) args.replace(at, std::strlen(name), path(name));
        }
        auto r = testsupport::runCli("save " + args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        if (c.output) {
            EXPECT_EQ(r.output, c.output);
        }
        // An empty contains string means the run must leave no output file.
        if (*c.contains) {
            std::ifstream in(dir / "out.pdf", std::ios::binary);
            std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(written.find(c.contains), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(dir / "out.pdf"));
        }
    }
    fs::remove_all(dir);
}
