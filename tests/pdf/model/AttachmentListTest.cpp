/*
 * Tests PdfFileAttachmentList, which is built once per document from the catalog's /EmbeddedFiles
 * name tree and then from file-attachment annotations on pages, along with the edits it makes to
 * that tree. attachtest::open makes a one-page document from a tree, an /Annots array and numbered
 * objects. namesOf, embeddedFiles and treeKeys read back the listed names, the tree root and its
 * keys. The cases cover order and duplicates, damaged trees, adding under unique keys with change
 * notices, removal and extraction, and PdfNameTreeEditor keeping keys sorted.
 */
#include "AttachmentTestSupport.h"

#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachmentList.h"
#include "pdf/model/PdfNameTree.h"
#include "pdf/model/PdfNameTreeEditor.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace pdf;

namespace {

std::vector<std::string> namesOf(const PdfFileAttachmentList& list) {
    std::vector<std::string> names;
    for (const auto& a : list)
        names.push_back(a->fileName());
    return names;
}

// Returns null when the catalog lacks /Names or /EmbeddedFiles, which is how an absent tree shows
// up.
Ref<PdfDictionary> embeddedFiles(PdfDocument& doc) {
    auto names = doc.catalog()->dictionary()->getDictionary("Names");
    return names ? names->getDictionary("EmbeddedFiles") : nullptr;
}

std::vector<std::string> treeKeys(const Ref<PdfDictionary>& root) {
    std::vector<std::string> keys;
    // Returning true keeps the walk going, so every key is collected in the order the tree yields
    // them.
    PdfNameTree::forEach(root, [&](const std::string& key, const Ref<PdfBase>&) {
        keys.push_back(key);
        return true;
    });
    return keys;
}

// An upper-case GUID in braces, the key form used when a file name is already taken or missing.
const std::regex kGuid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");

} // namespace

// Tree entries come first in key order, then annotation specifications in page order. Annotation
// 30 repeats spec 10 and is dropped, 31 is a Text annotation and 32's /FS is a plain string, so
// only 33 adds c.txt.
TEST(AttachmentList, TreeInKeyOrderThenAnnotationsEachSpecificationOnce) {
    PdfDocument doc;
    attachtest::open(
        doc, "<< /Kids [20 0 R 21 0 R] >>", "[30 0 R 31 0 R 32 0 R 33 0 R]",
        {{10, "<< /Type /Filespec /F (a.txt) /EF << /F 15 0 R >> >>"},
         {11, "<< /Type /Filespec /F (b.txt) >>"},
         {12, "<< /Type /Filespec /F (c.txt) /Desc (spec text) >>"},
         {15, "<< /Type /EmbeddedFile /Params << /Size 3 >> >>\nstream\nabc"},
         {20, "<< /Limits [(a) (a)] /Names [(a) 10 0 R] >>"},
         {21, "<< /Limits [(b) (b)] /Names [(b) 11 0 R] >>"},
         // the same specification as key "a", through an annotation: not listed again
         {30, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 10 0 R >>"},
         {31, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /FS 12 0 R >>"},
         {32, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS (only/a/path.txt) >>"},
         {33, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 12 0 R /Desc (annot text)"
              " /Name /Paperclip >>"}});
    auto& list = PdfFileAttachmentList::of(doc);
    EXPECT_EQ(&list, &PdfFileAttachmentList::of(doc)); // built once
    ASSERT_EQ(namesOf(list), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(list[0].treeKey(), std::optional<std::string>("a"));
    EXPECT_EQ(list[0].data(), "abc");
    EXPECT_EQ(list[0].sizeText(), "3 字节");
    // Entries read from the document do not own their specification; ownership comes only with
    // extract.
    EXPECT_FALSE(list[0].ownsSpecification());
    ASSERT_TRUE(list[2].annotation());
    EXPECT_FALSE(list[2].treeKey());
    // The entry found through an annotation carries its page index, /Name icon and the
    // annotation's own /Desc, while description() reads the specification's /Desc.
    EXPECT_EQ(list[2].annotation()->pageIndex, 0);
    EXPECT_EQ(list[2].annotation()->iconName, "Paperclip");
    EXPECT_EQ(list[2].annotation()->description, "annot text");
    EXPECT_EQ(list[2].description(), "spec text");
}

// /Kids cycles are walked once per node, one specification under several keys is listed once, the
// first of equal keys wins, and empty keys or non-dictionary values are skipped.
TEST(AttachmentList, DamagedTreesAndSpecificationsStillList) {
    struct Case {
        const char* name;
        std::string tree;
        std::vector<std::pair<int, std::string>> objects;
        std::vector<std::string> names;
    };
    const std::pair<int, std::string> specA = {10, "<< /Type /Filespec /F (a.txt) >>"};
    const std::pair<int, std::string> specB = {11, "<< /Type /Filespec /F (b.txt) >>"};
    const Case cases[] = {
        // listed with an empty name and no data
        {"SpecificationWithoutType",
         "<< /Names [(x) 12 0 R] >>",
         {{12, "<< /F (x.txt) /EF << /F 13 0 R >> >>"}, {13, "<< >>\nstream\ndata"}},
         {""}},
        {"KidLoopsBackToItself",
         "20 0 R",
         {specA, {20, "<< /Kids [20 0 R] /Names [(a) 10 0 R] >>"}},
         {"a.txt"}},
        {"TwoNodesInACycle",
         "20 0 R",
         {specA,
          specB,
          {20, "<< /Kids [21 0 R] /Names [(a) 10 0 R] >>"},
          {21, "<< /Kids [20 0 R] /Names [(b) 11 0 R] >>"}},
         {"a.txt", "b.txt"}},
        {"SameSpecificationUnderTwoKeys", "<< /Names [(a) 10 0 R (z) 10 0 R] >>", {specA}, {"a.txt"}},
        {"FirstOfEqualKeysWinsEmptyKeySkipped",
         "<< /Names [() 11 0 R (k) 10 0 R (k) 11 0 R] >>",
         {specA, specB},
         {"a.txt"}},
        {"ValuesThatAreNoDictionaries", "<< /Names [(n) null (s) (text) (a) 10 0 R] >>", {specA}, {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        attachtest::open(doc, c.tree, "", c.objects);
        auto& list = PdfFileAttachmentList::of(doc);
        EXPECT_EQ(namesOf(list), c.names);
        // Any nameless entry, such as a spec without /Type, must report no data even though its
        // /EF points at a stream.
        for (const auto& a : list)
            if (a->fileName().empty()) {
                EXPECT_FALSE(a->hasData());
                EXPECT_EQ(a->data(), "");
            }
    }
}

// Each added attachment goes into /EmbeddedFiles under its file name, or under a fresh GUID when
// that name is taken or absent, and every change notice carries Modified together with
// Attachments.
TEST(AttachmentList, AddRegistersInTheNameTreeUnderNameOrUniqueKey) {
    PdfDocument doc;
    attachtest::open(doc, "", "", {});
    std::vector<PdfDocumentChanges> changes;
    doc.addChangeListener([&](PdfDocumentChanges c) { changes.push_back(c); });
    auto& list = PdfFileAttachmentList::of(doc);
    ASSERT_TRUE(list.empty());

    auto first = std::make_shared<PdfFileAttachment>();
    std::istringstream in("skip:first data");
    // Starting mid-stream shows that loading reads from the current position, taking "first data",
    // and then seeks back.
    in.seekg(5);
    first->loadFromStream(in);
    EXPECT_EQ(in.tellg(), std::streampos(5)); // position put back
    first->setFileName("same.txt");
    list.add(first);
    auto second = std::make_shared<PdfFileAttachment>();
    second->setFileName("same.txt");
    list.add(second);
    // Without an argument, add makes and returns an empty attachment.
    auto empty = list.add();

    ASSERT_EQ(list.count(), 3u);
    auto root = embeddedFiles(doc);
    ASSERT_TRUE(root);
    EXPECT_EQ(first->treeKey(), std::optional<std::string>("same.txt"));
    ASSERT_TRUE(second->treeKey() && empty->treeKey());
    EXPECT_TRUE(std::regex_match(*second->treeKey(), kGuid)) << *second->treeKey();
    EXPECT_TRUE(std::regex_match(*empty->treeKey(), kGuid)) << *empty->treeKey();
    // Three distinct keys: same.txt and two GUIDs.
    EXPECT_EQ(treeKeys(root).size(), 3u);
    EXPECT_FALSE(first->ownsSpecification());

    // The tree holds what a writer stores, and later changes reach it.
    empty->setFileName("later.bin");
    // Setting data after adding also rewrites /Params /Size to the new length, here 10 bytes.
    empty->setData("late bytes");
    auto stored = PdfNameTree::find(root, *empty->treeKey());
    ASSERT_TRUE(stored && stored->asDictionary());
    const PdfDictionary& spec = *stored->asDictionary();
    EXPECT_EQ(spec.getName("Type"), "Filespec");
    EXPECT_EQ(spec.getTextString("F"), "later.bin");
    auto file = spec.getDictionary("EF")->getStream("F");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->decodedData(), "late bytes");
    EXPECT_EQ(file->dictionary()->getDictionary("Params")->getInteger("Size"), 10);
    auto firstStored = PdfNameTree::find(root, "same.txt");
    ASSERT_TRUE(firstStored && firstStored->asDictionary());
    EXPECT_EQ(firstStored->asDictionary()->getDictionary("EF")->getStream("F")->decodedData(), "first data");

    const PdfDocumentChanges expected =
        unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Attachments);
    ASSERT_FALSE(changes.empty());
    // Every notice, not only the last, must equal the combined flags.
    for (auto c : changes)
        EXPECT_EQ(c, expected);
}

// remove deletes tree entry a. extract takes out b with its specification, so its data stays
// readable. The FileAttachment annotation is taken off its page, while the page's other
// annotations stay.
TEST(AttachmentList, RemoveAndExtractTakeTreeEntriesAndAnnotationsOut) {
    PdfDocument doc;
    attachtest::open(doc, "<< /Names [(a) 10 0 R (b) 11 0 R] >>", "[30 0 R 31 0 R]",
                     {{10, "<< /Type /Filespec /F (a.txt) >>"},
                      {11, "<< /Type /Filespec /F (b.txt) /EF << /F 15 0 R >> >>"},
                      {12, "<< /Type /Filespec /F (c.txt) /EF << /F 16 0 R >> >>"},
                      {15, "<< >>\nstream\nbee"},
                      {16, "<< >>\nstream\nsea"},
                      {30, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
                      {31, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 12 0 R >>"}});
    auto& list = PdfFileAttachmentList::of(doc);
    ASSERT_EQ(namesOf(list), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    auto root = embeddedFiles(doc);

    // The list shrinks after each removal, so list[0] names the next item each time.
    list.remove(&list[0]);
    EXPECT_EQ(treeKeys(root), (std::vector<std::string>{"b"}));

    auto b = list.extract(&list[0]);
    ASSERT_TRUE(b);
    EXPECT_TRUE(treeKeys(root).empty());
    EXPECT_TRUE(b->ownsSpecification());
    EXPECT_EQ(b->data(), "bee"); // still readable after leaving the document

    doc.page(0)->pack(); // a packed page still gives up the annotation
    auto c = list.extract(&list[0]);
    ASSERT_TRUE(c);
    EXPECT_TRUE(list.empty());
    auto annots = doc.page(0)->annotations();
    ASSERT_EQ(annots->count(), 1u); // the square stays
    EXPECT_EQ(annots->getDictionary(0)->getName("Subtype"), "Square");
    EXPECT_EQ(c->data(), "sea");
    EXPECT_FALSE(list.extract(c.get())); // not in the list any more
}

// Keys before, between and after the two leaf ranges each land in key order, and /Limits widen so
// find still reaches them.
TEST(AttachmentList, TreeInsertKeepsKeyOrderAndWidensLimits) {
    PdfDocument doc;
    attachtest::open(doc, "<< /Kids [20 0 R 21 0 R] >>", "",
                     {{20, "<< /Limits [(c) (e)] /Names [(c) 1 (e) 2] >>"},
                      {21, "<< /Limits [(m) (p)] /Names [(m) 3 (p) 4] >>"}});
    auto root = embeddedFiles(doc);
    for (const char* key : {"a", "d", "n", "z"})
        ASSERT_TRUE(PdfNameTreeEditor::insert(root, key, makeRef<PdfInteger>(9)));
    EXPECT_EQ(treeKeys(root), (std::vector<std::string>{"a", "c", "d", "e", "m", "n", "p", "z"}));
    for (const char* key : {"a", "d", "n", "z"}) {
        auto found = PdfNameTree::find(root, key); // found through the limits
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(found->asNumber()->intValue(), 9);
    }
    // Remove reports true once and then false for a key already gone.
    EXPECT_TRUE(PdfNameTreeEditor::remove(root, "d"));
    EXPECT_FALSE(PdfNameTreeEditor::remove(root, "d"));
    EXPECT_FALSE(PdfNameTree::find(root, "d"));
}
