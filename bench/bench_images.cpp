// Decoding times of the largest JPEG 2000 and JBIG2 images of the corpus (and of any PDF given
// by CALV_BENCH_IMAGE_PDF), at their own size and at the size a 96 dpi page shows them.
// Compare with: mutool draw -r 96 -o /dev/null FILE (the whole page, decoding included).
#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/graphics/images/PdfImageDecoder.h"
#include "pdf/model/PdfDocument.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Keeps the loaded document next to the chosen image stream. When the file is missing, document
// stays null and image empty; when no image matches, only image is empty.
struct Subject {
    std::unique_ptr<pdf::PdfDocument> document;
    pdf::Ref<pdf::PdfStream> image;
};

// The image XObject with the most pixels whose filter chain contains filter.
Subject largest(const std::string& path, const std::string& filter) {
    Subject s;
    // A missing path returns an empty Subject, which decode reports as a skipped benchmark instead
    // of loading anything.
    if (!std::filesystem::exists(path)) return s;
    s.document = std::make_unique<pdf::PdfDocument>();
    s.document->loadFromFile(path);
    int64_t best = 0;
    auto& repo = s.document->repository();
    // Probes object numbers 1 through 99999 one by one. Numbers the repository throws on are
    // skipped, and objects numbered 100000 or higher are never looked at.
    for (int32_t n = 1; n < 100000; ++n) {
        pdf::Ref<pdf::PdfBase> o;
        try {
            o = repo.getObject(n);
        } catch (...) {
            continue;
        }
        auto* st = o ? o->asStream() : nullptr;
        // Non-stream objects, and streams whose Subtype is not Image, are passed over.
        if (!st || st->dictionary()->getName("Subtype") != "Image") continue;
        auto f = st->dictionary()->get("Filter");
        bool match = false;
        // Filter may be a single name or an array. For an array, any entry that equals filter sets
        // match, so [/FlateDecode /JPXDecode] matches "JPXDecode".
        if (f && f->asName()) match = f->asName()->name() == filter;
        if (f && f->asArray())
            for (size_t i = 0; i < f->asArray()->count(); ++i)
                match |= f->asArray()->getName(i) == filter;
        // Width and Height default to 0, so an image lacking either gets px 0 and can never beat
        // best, which also starts at 0. The int64_t cast comes before the multiplication.
        int64_t px =
            int64_t(st->dictionary()->getInteger("Width", 0)) * st->dictionary()->getInteger("Height", 0);
        // The strict comparison keeps the first of several equally large images.
        if (match && px > best) {
            best = px;
            s.image = st;
        }
    }
    return s;
}

void decode(benchmark::State& state, const std::string& path, const std::string& filter, double scale) {
    auto s = largest(path, filter);
    if (!s.image) {
        state.SkipWithError(("no " + filter + " image in " + path).c_str());
        return;
    }
    // The target size truncates: at scale 0.24, a 2480x3508 image is decoded to int(595.2) x
    // int(841.92) = 595 x 841.
    int w = s.image->dictionary()->getInteger("Width", 0), h = s.image->dictionary()->getInteger("Height", 0);
    // Only the decode is timed, because the search through the document happens before the loop.
    for (auto _ : state) {
        auto bitmap =
            pdf::PdfImageDecoder::decodeXObject(s.image, nullptr, nullptr, int(w * scale), int(h * scale));
        if (!bitmap) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(bitmap);
    }
    // The label shows the image's own size, not the scaled target.
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

const std::string corpus = CALV_CORPUS_DIR;

} // namespace

BENCHMARK_CAPTURE(decode, jpx_full, corpus + "/img-jpx-cmyk.pdf", "JPXDecode", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jbig2_full, corpus + "/img-jbig2-globals.pdf", "JBIG2Decode", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jbig2_96dpi, corpus + "/img-jbig2-globals.pdf", "JBIG2Decode", 0.24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, dct_full, corpus + "/img-dct-cmyk-jpeg.pdf", "DCTDecode", 1.0)
    ->Unit(benchmark::kMillisecond);
// When CALV_BENCH_IMAGE_PDF is unset the path is empty, so largest finds no file and the case is
// skipped as "no JPXDecode image in ".
BENCHMARK_CAPTURE(decode, bench_jpx_full,
                  std::string(std::getenv("CALV_BENCH_IMAGE_PDF") ? std::getenv("CALV_BENCH_IMAGE_PDF") : ""),
                  "JPXDecode", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, bench_jpx_quarter,
                  std::string(std::getenv("CALV_BENCH_IMAGE_PDF") ? std::getenv("CALV_BENCH_IMAGE_PDF") : ""),
                  "JPXDecode", 0.25)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
