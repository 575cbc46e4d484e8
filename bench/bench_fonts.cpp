// Font loading and string decoding on a text-heavy corpus document: a font taken from the
// document's store (loaded once) against loading it again from its dictionary (what a cache
// miss per page or per text object would cost), and decoding a line of text.
#include "pdf/fonts/PdfFont.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

using namespace pdf;

namespace {

// Keeps the loaded document alive beside the font dictionaries taken from it, each paired with the
// reference number the benchmarks pass to the font loaders.
struct Fonts {
    std::unique_ptr<PdfDocument> doc;
    std::vector<std::pair<Ref<PdfDictionary>, int32_t>> dicts;
};

// Built once by the static initializer and shared by all three benchmarks; when the corpus file is
// absent it stays empty, which each benchmark checks through dicts.empty() before skipping.
Fonts& corpusFonts() {
    static Fonts fonts = [] {
        Fonts f;
        std::string path = std::string(CALV_CORPUS_DIR) + "/cjk-lshort-zh-cn-126p.pdf";
        if (!std::filesystem::exists(path)) return f;
        f.doc = std::make_unique<PdfDocument>();
        f.doc->loadFromFile(path);
        // Nothing here checks for a missing page or Font entry, so the corpus file must have
        // page(10) with a Font resource dictionary.
        auto fontDict = f.doc->page(10)->resourcesDictionary()->getDictionary("Font");
        for (const auto& [name, raw] : fontDict->entries())
            f.dicts.push_back({fontDict->getDictionary(name), fontDict->getReferenceNumber(name)});
        return f;
    }();
    return fonts;
}

void BM_FontFromDocumentStore(benchmark::State& state) {
    Fonts& f = corpusFonts();
    if (f.dicts.empty()) return state.SkipWithError("corpus file missing");
    // Each iteration loads every font of that page once, so one iteration's time covers all of
    // them, as the "fonts" counter records.
    for (auto _ : state) {
        for (auto& [dict, number] : f.dicts)
            benchmark::DoNotOptimize(PdfFont::load(f.doc.get(), dict, number));
    }
    state.counters["fonts"] = double(f.dicts.size());
}
BENCHMARK(BM_FontFromDocumentStore);

// Same fonts as above, but created from the dictionary alone, without the document; reported in
// milliseconds.
void BM_FontLoadedAgain(benchmark::State& state) {
    Fonts& f = corpusFonts();
    if (f.dicts.empty()) return state.SkipWithError("corpus file missing");
    for (auto _ : state) {
        for (auto& [dict, number] : f.dicts)
            benchmark::DoNotOptimize(PdfFont::create(dict, number));
    }
    state.counters["fonts"] = double(f.dicts.size());
}
BENCHMARK(BM_FontLoadedAgain)->Unit(benchmark::kMillisecond);

void BM_DecodeLine(benchmark::State& state) {
    Fonts& f = corpusFonts();
    if (f.dicts.empty()) return state.SkipWithError("corpus file missing");
    std::vector<Ref<PdfFont>> fonts;
    for (auto& [dict, number] : f.dicts)
        fonts.push_back(PdfFont::load(f.doc.get(), dict, number));
    std::string line(80, '\0');
    // Even positions hold 0x04 and odd positions 0x20 + i, so the line starts 0x04, 0x21, 0x04,
    // 0x23 and ends with 0x6F at i = 79.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = char(i % 2 ? 0x20 + i : 0x04);
    std::vector<PdfGlyph> glyphs;
    for (auto _ : state) {
        for (auto& font : fonts) {
            // Clearing keeps the vector's capacity, so after the first pass each decode appends
            // into storage that is already allocated.
            glyphs.clear();
            font->decode(line, glyphs);
            benchmark::DoNotOptimize(glyphs.data());
        }
    }
    // Items are input bytes: for example, 1,000 iterations over 5 fonts of an 80-byte line give
    // 400,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fonts.size() * line.size()));
}
BENCHMARK(BM_DecodeLine);

} // namespace

BENCHMARK_MAIN();
