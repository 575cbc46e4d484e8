/*
 * Tests PdfNameTree::forEach and PdfNameTree::find on a /Dests name tree that openWithTree hangs
 * from the catalog at object 10. keysOf gathers keys in the order the walk reaches them. The cases
 * cover kids taken in order, lookups guided by /Limits, and damaged trees: self-references,
 * cycles, shared kids, malformed /Names and /Kids, and short /Limits. The last test builds a chain
 * deeper than kMaxDepth.
 */
#include "../base/PdfTestFileBuilder.h"

#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNameTree.h"

#include <gtest/gtest.h>

using namespace pdf;
using pdftest::PdfTestFileBuilder;

namespace {

// A document whose catalog carries /Names << /Dests 10 0 R >>; the tree's nodes follow.
PdfDocument& openWithTree(PdfDocument& doc, const std::vector<std::pair<int, std::string>>& nodes) {
    PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 10 0 R >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // Objects 1 to 3 are fixed, so node numbers must avoid them. The root node must be object 10.
    for (const auto& [number, body] : nodes)
        b.object(number, body);
    b.xrefTable("/Root 1 0 R");
    doc.loadFromMemory(b.data());
    return doc;
}

Ref<PdfDictionary> treeRoot(PdfDocument& doc) {
    // The chain of lookups relies on the catalog written by openWithTree always containing /Names
    // /Dests.
    return doc.catalog()->dictionary()->getDictionary("Names")->getDictionary("Dests");
}

std::vector<std::string> keysOf(const Ref<PdfDictionary>& root) {
    std::vector<std::string> keys;
    // The callback returns true for every key, and each test expects every key the walk can reach.
    PdfNameTree::forEach(root, [&](const std::string& key, const Ref<PdfBase>&) {
        keys.push_back(key);
        return true;
    });
    return keys;
}

} // namespace

TEST(NameTree, WalksKidsInOrderAndFindsThroughLimits) {
    PdfDocument doc;
    openWithTree(doc, {{10, "<< /Kids [11 0 R 12 0 R] >>"},
                       {11, "<< /Limits [(a) (c)] /Names [(a) 1 (c) [3 0 R /Fit]] >>"},
                       {12, "<< /Limits [(d) (f)] /Names [(d) 4 (f) 13 0 R] >>"},
                       {13, "(value of f)"}});
    auto root = treeRoot(doc);
    // Keys follow the kid order first and the /Names pair order second.
    EXPECT_EQ(keysOf(root), (std::vector<std::string>{"a", "c", "d", "f"}));

    // The two /Limits ranges [a..c] and [d..f] place each key in one kid. "b" falls in the gap
    // between them and "z" lies past the last range, so neither is found.
    auto c = PdfNameTree::find(root, "c");
    ASSERT_TRUE(c && c->asArray());
    EXPECT_EQ(c->asArray()->getName(1), "Fit");
    auto f = PdfNameTree::find(root, "f");
    ASSERT_TRUE(f && f->asString());
    EXPECT_EQ(f->asString()->bytes(), "value of f");
    EXPECT_EQ(f->number(), 13); // indirect values keep their number
    EXPECT_FALSE(PdfNameTree::find(root, "b"));
    EXPECT_FALSE(PdfNameTree::find(root, "z"));
}

TEST(NameTree, DamagedTreesEndWithoutLoopingOrLosingReadableEntries) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> nodes;
        std::vector<std::string> keys;
    };
    // A node listing itself, a two-node cycle or a kid listed twice each yields its keys once. In
    // [(a) 1 7 2 /n 3 (dangling)] the numeric key 7 is dropped and the name key /n is accepted as
    // "n". The trailing key with no value is dropped. A one-entry /Limits does not stop the
    // search.
    const Case cases[] = {
        {"KidIsItsOwnParent", {{10, "<< /Kids [10 0 R 11 0 R] >>"}, {11, "<< /Names [(x) 1] >>"}}, {"x"}},
        {"CycleThroughTwoNodes",
         {{10, "<< /Kids [11 0 R] >>"},
          {11, "<< /Names [(a) 1] /Kids [12 0 R] >>"},
          {12, "<< /Kids [11 0 R] /Names [(b) 2] >>"}},
         {"a", "b"}},
        {"SharedKidReadOnce", {{10, "<< /Kids [11 0 R 11 0 R] >>"}, {11, "<< /Names [(s) 1] >>"}}, {"s"}},
        {"OddNamesArrayAndBadKeys", {{10, "<< /Names [(a) 1 7 2 /n 3 (dangling)] >>"}}, {"a", "n"}},
        {"KidsNotDictionaries",
         {{10, "<< /Kids [1 (x) 99 0 R 11 0 R] >>"}, {11, "<< /Names [(k) 1] >>"}},
         {"k"}},
        {"MissingLimitsStillSearched",
         {{10, "<< /Kids [11 0 R] >>"}, {11, "<< /Limits [(q)] /Names [(k) 1] >>"}},
         {"k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        openWithTree(doc, c.nodes);
        auto root = treeRoot(doc);
        EXPECT_EQ(keysOf(root), c.keys);
        for (const auto& key : c.keys)
            EXPECT_TRUE(PdfNameTree::find(root, key)) << key;
        EXPECT_FALSE(PdfNameTree::find(root, "missing"));
    }
}

TEST(NameTree, DeepChainIsCutAtTheDepthBound) {
    std::vector<std::pair<int, std::string>> nodes;
    // Each level holds one key and links to the next, so a walk cut at the bound sees only the
    // first levels.
    const int levels = PdfNameTree::kMaxDepth + 20;
    for (int i = 0; i < levels; ++i)
        nodes.push_back({10 + i, "<< /Kids [" + std::to_string(11 + i) + " 0 R] /Names [(k" +
                                     std::to_string(i) + ") 1] >>"});
    nodes.push_back({10 + levels, "<< /Names [(last) 1] >>"});
    PdfDocument doc;
    openWithTree(doc, nodes);
    auto keys = keysOf(treeRoot(doc));
    // The root plus kMaxDepth levels give kMaxDepth + 1 keys, from k0 onward.
    EXPECT_EQ(keys.size(), size_t(PdfNameTree::kMaxDepth + 1));
    EXPECT_EQ(keys.front(), "k0");
    // find stops at the same depth, so the key at the end of the chain is never reached.
    EXPECT_FALSE(PdfNameTree::find(treeRoot(doc), "last"));
}
