// Corpus documents: every font loads, strings decode, and the text of a non-embedded GBK font
// comes out as the right characters.
#include "FontTestUtil.h"
#include "support/Corpus.h"

#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/platform/PdfFontFace.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pdf;

namespace {

// Corpus files live under the directory named by the CALV_CORPUS_DIR macro.
std::string corpus(const std::string& name) {
    return std::string(CALV_CORPUS_DIR) + "/" + name;
}

// The text a page shows, font by font, read from its content with a minimal operator walk
// (Tf, Tj, ', ", TJ); the graphics layer does the real work.
std::string pageText(PdfDocument& doc, int index, int* fonts = nullptr, int* missingFaces = nullptr) {
    PdfPage* page = doc.page(index);
    // A missing page, or one without resources, yields empty text.
    if (!page || !page->resources()) return {};
    std::string content = page->contentData();
    PdfParser parser(content);
    std::vector<Ref<PdfBase>> operands;
    Ref<PdfFont> font;
    std::u32string text;
    auto show = [&](const Ref<PdfBase>& s) {
        if (!font || !s || !s->asString()) return;
        for (auto& g : font->decode(s->asString()->bytes()))
            text += g.unicode;
    };
    while (!parser.atEnd()) {
        Ref<PdfBase> obj;
        // A parse error ends the walk but keeps the text gathered so far.
        try {
            obj = parser.readObject();
        } catch (...) {
            break;
        }
        if (!obj) break;
        // Anything that is not an operator is kept as an operand until the next operator consumes
        // it.
        if (obj->objectType() != PdfBaseType::CommandName) {
            operands.push_back(obj);
            continue;
        }
        const std::string& op = static_cast<PdfKeyword*>(obj.get())->word();
        // Tf takes a font name and a size, so the name is the second-to-last operand;
        // fromResources resolves it through the page's resources, and a null result makes show do
        // nothing until the next Tf.
        if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2]->asName()) {
            font = PdfFont::fromResources(&doc, *page->resources(),
                                          operands[operands.size() - 2]->asName()->name());
            if (font && fonts) ++*fonts;
            // Type3 glyphs are drawn by their own procedures and have no face, so only other fonts
            // without a face count as missing.
            if (font && missingFaces && !font->isType3() && !font->face()) ++*missingFaces;
        } else if ((op == "Tj" || op == "'" || op == "\"") && !operands.empty()) {
            // For " the string is the third operand, so the last operand is the string for all
            // three operators.
            show(operands.back());
        } else if (op == "TJ" && !operands.empty() && operands.back()->asArray()) {
            // Numbers in a TJ array are position adjustments; show skips them because they are not
            // strings.
            for (auto& e : operands.back()->asArray()->elements())
                show(e);
        }
        // Operands are cleared after each operator so leftovers of one operator don't feed the
        // next.
        operands.clear();
    }
    return fonttest::utf8(text);
}

} // namespace

TEST(FontCorpus, GbkNamedFontShowsChineseText) {
    std::string path = corpus("cjk-gbk-fontname-nonembedded.pdf");
    if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << path;
    if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-GB1/GBK-EUC-H"))
        CALV_CORPUS_UNAVAILABLE() << "no CMap resources";
    PdfDocument doc;
    doc.loadFromFile(path);
    std::string text;
    for (char c : pageText(doc, 0)) {
        if (c != ' ') text += c; // every string ends in a space byte of its own
    }
    for (const char* expected : {"目", "录", "关于红军作战的原则", "一九三七年八月一日", "对国防问题的意见"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text.substr(0, 200);
}

TEST(FontCorpus, EveryFontLoadsWithAFace) {
    const char* files[] = {"font-cff-cid.pdf",
                           "font-mmtype1.pdf",
                           "font-nonembedded-arial-times.pdf",
                           "font-std14-all.pdf",
                           "font-truetype-no-cmap.pdf",
                           "font-type3-matplotlib.pdf",
                           "cjk-japanese-vertical.pdf",
                           "cjk-stsong-nonembedded-annots.pdf",
                           "cjk-gbk-fontname-nonembedded.pdf",
                           "cjk-lshort-zh-cn-126p.pdf"};
    for (const char* name : files) {
        std::string path = corpus(name);
        if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << path;
        SCOPED_TRACE(name);
        PdfDocument doc;
        doc.loadFromFile(path);
        int fonts = 0, missing = 0;
        std::string text;
        // Only the first eight pages are read, which keeps the large documents quick.
        for (int i = 0; i < std::min(doc.pageCount(), 8); ++i)
            text += pageText(doc, i, &fonts, &missing);
        // Each file must select at least one font, find a face for each non-Type3 font it selects,
        // and produce some text.
        EXPECT_GT(fonts, 0);
        EXPECT_EQ(missing, 0);
        EXPECT_FALSE(text.empty());
    }
}

TEST(FontCorpus, FontsAreSharedPerDocument) {
    std::string path = corpus("cjk-lshort-zh-cn-126p.pdf");
    if (!std::filesystem::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << path;
    PdfDocument doc;
    doc.loadFromFile(path);
    auto* res1 = doc.page(5)->resources();
    auto* res2 = doc.page(6)->resources();
    ASSERT_TRUE(res1 && res2);
    auto fontsDict = doc.page(5)->resourcesDictionary()->getDictionary("Font");
    ASSERT_TRUE(fontsDict);
    for (const auto& [name, raw] : fontsDict->entries()) {
        auto a = PdfFont::fromResources(&doc, *res1, name);
        auto b = PdfFont::fromResources(&doc, *res1, name);
        // Two lookups of the same resource name must return the same object, so a font is built
        // once and then reused.
        EXPECT_EQ(a.get(), b.get()) << name;
        EXPECT_TRUE(a && a->face() && a->isEmbedded()) << name;
    }
}
