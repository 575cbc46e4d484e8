// Parsing and stream decoding throughput: the object parser over an object-dense buffer (and the
// large manual when present), and Flate + PNG predictor next to plain zlib on a ~20 MB stream.
#include "pdf/base/PdfObjectScanner.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/filters/PdfFlateLZWDecodeFilter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

using namespace pdf;

namespace {

// Built once, on the first call, through the static local, and shared by both dump benchmarks.
// Object 7, for example, reads "7 0 obj <</Type /Annot ... /Rect [12.5 700.25 7.75 712] ...
// /Contents (Entry \(7\) text) /P 7 0 R /Next 8 0 R ...>> endobj". Each object therefore has a
// real, an array, an escaped literal string, two references, a hex string and a boolean.
const std::string& objectDump() {
    static const std::string dump = [] {
        std::string s = "%PDF-1.7\n";
        for (int i = 1; i <= 100000; ++i) {
            std::string n = std::to_string(i);
            s += n + " 0 obj\n<</Type /Annot /Subtype /Link /Rect [12.5 700.25 " + n +
                 ".75 712] /Border [0 0 0] /Contents (Entry \\(" + n + "\\) text) /P " + n + " 0 R /Next " +
                 std::to_string(i + 1) + " 0 R /ID <0A1B2C3D4E5F> /Flag true>>\nendobj\n";
        }
        return s;
    }();
    return dump;
}

// Every value of the dump read by one parser, token after token.
void BM_ParseObjectDump(benchmark::State& state) {
    const std::string& dump = objectDump();
    for (auto _ : state) {
        PdfParser parser(dump);
        parser.setResolver(nullptr, true);
        size_t count = 0;
        // Counts every value readObject returns, whatever it is, until skipSpaces(true) reports
        // nothing left.
        while (parser.skipSpaces(true)) {
            benchmark::DoNotOptimize(parser.readObject());
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    // Each iteration consumes the whole dump, so throughput is reported in bytes of PDF text per
    // second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dump.size()));
}
BENCHMARK(BM_ParseObjectDump)->Unit(benchmark::kMillisecond);

// The header scan plus parsing of every object, as `calvpdf objects` does.
void BM_ScanObjectDump(benchmark::State& state) {
    const std::string& dump = objectDump();
    for (auto _ : state) {
        // The work happens in the constructor; objects().size() keeps the result in use.
        PdfObjectScanner scanner(dump);
        benchmark::DoNotOptimize(scanner.objects().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dump.size()));
}
BENCHMARK(BM_ScanObjectDump)->Unit(benchmark::kMillisecond);

void BM_ScanManual(benchmark::State& state) {
    // The file is read into memory once, outside the loop, so only scanning is timed. When the
    // file is absent, the case is skipped.
    std::ifstream in(std::string(CALV_BENCH_DIR) + "/manual-4000p.pdf", std::ios::binary);
    if (!in) {
        state.SkipWithError("manual-4000p.pdf not found");
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    for (auto _ : state) {
        PdfObjectScanner scanner(data);
        benchmark::DoNotOptimize(scanner.objects().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ScanManual)->Unit(benchmark::kMillisecond);

// An RGB image of 2500 x 2700 pixels (about 20 MB) with PNG Paeth/Up/Sub rows, deflated.
struct PredictedStream {
    // Each row holds 2500 pixels x 3 bytes = 7500 bytes, so raw is 7500 x 2700 = 20,250,000 bytes.
    static constexpr size_t kColumns = 2500, kRows = 2700, kRowLength = kColumns * 3;
    std::string raw, encoded, compressed;
    Ref<PdfDictionary> params;

    PredictedStream() {
        raw.resize(kRowLength * kRows);
        // A fixed seed for the linear congruential step gives the same data on every run.
        uint32_t noise = 12345;
        for (size_t y = 0; y < kRows; ++y)
            for (size_t x = 0; x < kRowLength; ++x) {
                noise = noise * 1103515245u + 12345u;
                // The value is a diagonal gradient ((pixel + row) / 4), plus 40 per channel index,
                // plus 0 to 7 of noise from bits 16 to 18. The char cast wraps the sum modulo 256.
                raw[y * kRowLength + x] = char((x / 3 + y) / 4 + (x % 3) * 40 + ((noise >> 16) & 7));
            }
        // The row above the first row counts as all zeros, as PNG prescribes for the Up and
        // Average filters.
        std::string previous(kRowLength, '\0');
        for (size_t y = 0; y < kRows; ++y) {
            const char* row = raw.data() + y * kRowLength;
            int type = int(y % 3) + 1; // Sub, Up, Average
            // Every encoded row is one filter-type byte followed by 7500 bytes, so encoded is 2700
            // bytes longer than raw: 20,252,700 bytes.
            encoded.push_back(char(type));
            for (size_t x = 0; x < kRowLength; ++x) {
                // left is the same channel one pixel back (3 bytes), and it is 0 for the first
                // pixel of a row.
                int left = x >= 3 ? uint8_t(row[x - 3]) : 0, up = uint8_t(previous[x]);
                int predicted = type == 1 ? left : type == 2 ? up : (left + up) / 2;
                // The difference is taken in int and truncated to a byte, so it wraps modulo 256
                // as PNG filtering requires.
                encoded.push_back(char(uint8_t(row[x]) - predicted));
            }
            previous.assign(row, kRowLength);
        }
        compressed = PdfFlateDecodeFilter::encode(encoded);
        // Predictor 15 selects PNG prediction with a type byte per row. Colors and Columns must
        // match the 3 x 2500 layout built above.
        PdfParser parser("<</Predictor 15 /Colors 3 /Columns 2500>>");
        params = parser.readDictionary();
    }
};

const PredictedStream& predicted() {
    // Built on first use and shared by the three Flate benchmarks. Its construction runs before
    // their timing loops.
    static const PredictedStream stream;
    return stream;
}

void BM_FlatePngPredictor(benchmark::State& state) {
    const auto& s = predicted();
    PdfFlateDecodeFilter filter;
    for (auto _ : state) {
        std::string out = filter.decode(s.compressed, s.params.get(), size_t(1) << 30);
        // The predictor strips the 2700 type bytes, so the expected size is raw's 20,250,000
        // bytes, not encoded's.
        if (out.size() != s.raw.size()) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.raw.size()));
    // An extra counter that reports the compressed input size in megabytes.
    state.counters["compressed_MB"] = double(s.compressed.size()) / 1e6;
}
BENCHMARK(BM_FlatePngPredictor)->Unit(benchmark::kMillisecond);

void BM_FlateOnly(benchmark::State& state) {
    const auto& s = predicted();
    for (auto _ : state) {
        // Plain inflate yields the still-filtered rows, type bytes included, so throughput here is
        // counted on encoded's size.
        std::string out = PdfFlateDecodeFilter::inflate(s.compressed, size_t(1) << 30);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.encoded.size()));
}
BENCHMARK(BM_FlateOnly)->Unit(benchmark::kMillisecond);

// zlib alone into a buffer of the known size: the floor for the two above.
void BM_ZlibUncompress(benchmark::State& state) {
    const auto& s = predicted();
    for (auto _ : state) {
        // The output buffer is allocated inside the timed loop, at exactly the known size.
        // uncompress writes the real length back into size.
        std::string out(s.encoded.size(), '\0');
        uLongf size = uLongf(out.size());
        int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(s.compressed.data()), uLong(s.compressed.size()));
        if (rc != Z_OK || size != out.size()) state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.encoded.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
