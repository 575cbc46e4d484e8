/*
 * Tests how PdfFileSpecification reads a specification dictionary and its embedded file, and how
 * its setters report changes. Most tests go through readSpec, which builds an in-memory document
 * with attachtest::open and reads object 10 as the specification, with objects 11 and 12 serving
 * as embedded-file streams. The table test fixes the rules the reader follows: the /Type gate, the
 * order of the name keys, and the order of the /EF keys. Other tests cover decoding through a
 * filter chain and decryption of untyped embedded-file streams through decryptStreamData. The last
 * test checks modification-date stamping and the Modified|Attachments notifications the setters
 * send.
 */
#include "AttachmentTestSupport.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachment.h"
#include "pdf/model/PdfFileSpecification.h"

#include <gtest/gtest.h>

using namespace pdf;

namespace {

// Object 10 of a document, read as a file specification.
std::unique_ptr<PdfFileSpecification> readSpec(PdfDocument& doc,
                                               const std::vector<std::pair<int, std::string>>& objects) {
    // Every object list passed here must define object 10, because the spec is always read from
    // dictionary 10 of the repository.
    attachtest::open(doc, "", "", objects);
    // The spec is built with a pointer to doc, and the setter test depends on that link for its
    // change notifications. Keep doc alive for as long as the spec is in use.
    auto spec = std::make_unique<PdfFileSpecification>(&doc);
    spec->read(doc.repository().getDictionary(10));
    return spec;
}

// The two streams differ only in their text, so the data a case expects shows which /EF entry was
// chosen.
const std::pair<int, std::string> kStream11 = {11, "<< /Type /EmbeddedFile >>\nstream\nfrom 11"};
const std::pair<int, std::string> kStream12 = {12, "<< /Type /EmbeddedFile >>\nstream\nfrom 12"};

} // namespace

// A single well-formed spec covers every entry. The #2F escape in the /Subtype name reads as a
// slash, which gives the "text/plain" mime type.
TEST(FileSpecification, ReadsEntriesAsTheDocumentGivesThem) {
    PdfDocument doc;
    auto spec = readSpec(
        doc, {{10, "<< /Type /Filespec /UF <FEFF96446587002E007400780074> /F (f.txt) /Desc (About it)"
                   " /FS /URL /EF << /F 11 0 R >> /CI << /Index 3 >> /AFRelationship /Data >>"},
              {11, "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 5"
                   " /CreationDate (D:20200101000000) /ModDate (D:20210203040506+01'00') >> >>"
                   "\nstream\nHello"}});
    EXPECT_EQ(spec->fileName(), "附文.txt"); // /UF first, as a UTF-16 text string
    EXPECT_EQ(spec->description(), "About it");
    EXPECT_EQ(spec->fileSystem(), "URL");
    EXPECT_EQ(spec->index(), 3);
    EXPECT_EQ(spec->relationship(), PdfAssociatedFileRelationship::Data);
    const auto& data = spec->data();
    EXPECT_EQ(data.mimeType(), "text/plain");
    // Size comes from /Params /Size, which here happens to equal the five stream bytes.
    EXPECT_EQ(data.size(), 5);
    // formatDateTime shows minutes but not seconds, and the +01'00' zone of /ModDate does not
    // shift the hour that is shown.
    EXPECT_EQ(PdfFileAttachment::formatDateTime(data.creationDate()), "2020-01-01 00:00");
    EXPECT_EQ(PdfFileAttachment::formatDateTime(data.modificationDate()), "2021-02-03 04:05");
    EXPECT_EQ(data.data(), "Hello");
}

TEST(FileSpecification, TypeRuleNameOrderAndDataKeys) {
    // Expected values for one spec. relationship defaults to Source, so only the cases that expect
    // another value set it.
    struct Case {
        const char* name;
        std::string spec;
        std::string fileName;
        std::string data; // "" and hasData false when none
        PdfAssociatedFileRelationship relationship = PdfAssociatedFileRelationship::Source;
    };
    // The first two cases carry /F and /EF but expect nothing, because a missing /Type or a /Type
    // of /F stops the read. The name cases show /UF and /F ahead of the platform keys, and /Mac
    // ahead of /Unix.
    const Case cases[] = {
        {"NoTypeIsNotReadFurther", "<< /F (x.txt) /EF << /F 11 0 R >> /Desc (d) >>", "", ""},
        {"TypeFIsNotReadFurther", "<< /Type /F /F (x.txt) /EF << /F 11 0 R >> >>", "", ""},
        {"AnyOtherTypeIsRead", "<< /Type /Whatever /F (x.txt) /EF << /F 11 0 R >> >>", "x.txt", "from 11"},
        {"FBeforeDosAndUnix", "<< /Type /Filespec /Unix (u) /DOS (d) /F (f) >>", "f", ""},
        {"MacBeforeUnix", "<< /Type /Filespec /Unix (u) /Mac (m) >>", "m", ""},
        {"NonStringNameSkipped", "<< /Type /Filespec /UF 7 /F (f) >>", "f", ""},
        {"DataUnderDosWhenNoF", "<< /Type /Filespec /EF << /Mac 11 0 R /DOS 12 0 R >> >>", "", "from 12"},
        {"DataUnderFFirst", "<< /Type /Filespec /EF << /Unix 12 0 R /F 11 0 R >> >>", "", "from 11"},
        {"EfWithoutStreams", "<< /Type /Filespec /F (a) /EF << /F (not a stream) >> >>", "a", ""},
        {"RelationshipAlternative", "<< /Type /Filespec /AFRelationship /Alternative >>", "", "",
         PdfAssociatedFileRelationship::Alternative},
        {"RelationshipUnknownIsSource", "<< /Type /Filespec /AFRelationship /Bogus >>", "", "",
         PdfAssociatedFileRelationship::Source},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        // Each case gets a fresh document that holds both streams, so any /EF reference resolves.
        auto spec = readSpec(doc, {{10, c.spec}, kStream11, kStream12});
        EXPECT_EQ(spec->fileName(), c.fileName);
        // hasData must be false whenever the expected data is empty. EfWithoutStreams shows that a
        // non-stream /EF value leaves no data.
        EXPECT_EQ(spec->data().hasData(), !c.data.empty());
        EXPECT_EQ(spec->data().data(), c.data);
        EXPECT_EQ(spec->relationship(), c.relationship);
    }
}

TEST(FileSpecification, DataIsDecodedThroughTheFilterChain) {
    PdfDocument doc;
    // The abbreviated filter names are applied in array order, hex decoding first and then Flate.
    // That turns the hex text back into kHelloText.
    auto spec = readSpec(
        doc, {{10, "<< /Type /Filespec /F (h.txt) /EF << /F 11 0 R >> >>"},
              {11, "<< /Filter [/AHx /Fl] /Params << /Size 0 >> >>\nstream\n" + attachtest::kHelloFlateHex}});
    EXPECT_EQ(spec->data().data(), attachtest::kHelloText);
    EXPECT_EQ(spec->data().size(), 0); // the declared size stays as declared
}

namespace {

// Decrypts only when asked with the embedded-file method (a dictionary of /Type /EmbeddedFile).
class EmbeddedOnlyDecryption : public IPdfEncryptionInfo {
public:
    // The string and plain stream methods return fixed markers, so any decryption that goes
    // through them fails the "secret" check.
    std::string decryptString(std::string_view, int32_t, int32_t) override { return "string"; }
    std::string decryptStream(std::string_view, int32_t, int32_t) override { return "stream method"; }
    std::string encryptString(std::string_view d, int32_t, int32_t) override { return std::string(d); }
    std::string encryptStream(std::string_view d, int32_t, int32_t) override { return std::string(d); }
    std::string decryptStreamData(const PdfDictionary& dictionary, std::string_view data, int32_t,
                                  int32_t) override {
        // Only a dictionary whose /Type is EmbeddedFile gets real decryption. Every other
        // dictionary gets the marker text.
        if (dictionary.getName("Type") != "EmbeddedFile") return "stream method";
        std::string out(data);
        // XOR with 0x20 flips the case of ASCII letters, so "SECRET" comes back as "secret".
        for (char& c : out)
            c = char(c ^ 0x20);
        return out;
    }
};

} // namespace

TEST(FileSpecification, EmbeddedFileWithoutTypeIsDecryptedWithTheEmbeddedFileMethod) {
    EmbeddedOnlyDecryption decryption;
    // Both passes expect "secret". The helper gives that only for a dictionary that names /Type
    // /EmbeddedFile, so for the untyped stream data().read must supply that type itself.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        auto dictionary = makeRef<PdfDictionary>();
        if (typed) dictionary->setName("Type", "EmbeddedFile");
        auto stream = makeRef<PdfStream>(dictionary, std::string("SECRET"), &decryption);
        // A spec with no document. Only its data part is read here.
        PdfFileSpecification spec;
        spec.data().read(stream);
        EXPECT_EQ(spec.data().data(), "secret");
    }
}

TEST(FileSpecification, SettersStampTheModificationDateAndNotify) {
    PdfDocument doc;
    auto spec =
        readSpec(doc, {{10, "<< /Type /Filespec /F (a.txt) /Desc (d) /EF << /F 11 0 R >> >>"}, kStream11});
    std::vector<PdfDocumentChanges> changes;
    doc.addChangeListener([&](PdfDocumentChanges c) { changes.push_back(c); });
    const PdfDocumentChanges expected =
        unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Attachments);
    // A one-second margin (1/86400 of a day) keeps the stamping checks from failing on clock
    // granularity.
    const double before = PdfUtils::nowAsDate() - 1.0 / 86400;

    spec->setDescription("d"); // unchanged: nothing happens
    EXPECT_TRUE(changes.empty());
    // kNoDate shows that no stamp was applied by the setter that did nothing.
    EXPECT_EQ(spec->data().modificationDate(), kNoDate);

    spec->setDescription("new");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], expected);
    EXPECT_GE(spec->data().modificationDate(), before);

    const double fixed = PdfUtils::encodeDate(2001, 2, 3, 4, 5, 6);
    spec->data().setModificationDate(fixed); // only stored
    EXPECT_EQ(spec->data().modificationDate(), fixed);
    // setData stamps the modification date again, replacing the fixed value. It also sets the size
    // to the byte count, 13 for "replaced data".
    spec->data().setData("replaced data");
    EXPECT_GE(spec->data().modificationDate(), before);
    EXPECT_EQ(spec->data().size(), 13);
    EXPECT_EQ(spec->data().data(), "replaced data");
    // The count rises by two across the date and data setters, on top of the one notification from
    // setDescription.
    EXPECT_EQ(changes.size(), 3u);
}
