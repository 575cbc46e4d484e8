// Forms at scale: a generated form of 5,000 text fields (100 pages of 50) is loaded, every value
// is set with its appearance rebuilt, the values are exported and imported in each format, and
// the document is saved. The saved size is reported as a counter.
#include "pdf/base/PdfOutputStream.h"
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

// 100 pages of 50 fields each give 5,000 text fields in all.
constexpr int kPages = 100, kPerPage = 50;

// Objects: 1 catalog, 2 pages, 3 form, 4 font, then each page followed by its fields.
const std::string& fixture() {
    // Built once on first use; object() numbers each body by the order of its call, from 1, and
    // records its byte offset for the xref table.
    static const std::string bytes = [] {
        std::string out = "%PDF-1.7\n";
        std::vector<size_t> offsets;
        auto object = [&](const std::string& body) {
            offsets.push_back(out.size());
            out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        std::string kids, fields;
        // Page p is object 5 + 51·p and its fields are the next 50 numbers: page 0 is 5 with
        // fields 6–55, page 1 is 56 with fields 57–106.
        int next = 5;
        for (int p = 0; p < kPages; ++p) {
            kids += std::to_string(next) + " 0 R ";
            next += 1 + kPerPage;
        }
        for (int n = 5, p = 0; p < kPages; ++p, n += 1 + kPerPage)
            for (int f = 0; f < kPerPage; ++f)
                fields += std::to_string(n + 1 + f) + " 0 R ";
        object("<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
        object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
        // A font size of 0 in the default appearance asks for automatic sizing.
        object("<< /Fields [" + fields + "] /DR << /Font << /Helv 4 0 R >> >> /DA (/Helv 0 Tf 0 g) >>");
        object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        // These calls must follow the same order as the numbering computed above, because object()
        // numbers by call order.
        for (int n = 5, p = 0; p < kPages; ++p, n += 1 + kPerPage) {
            std::string annots;
            for (int f = 0; f < kPerPage; ++f)
                annots += std::to_string(n + 1 + f) + " 0 R ";
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
            for (int f = 0; f < kPerPage; ++f) {
                // Fields step down 15 points from 760; the last (f = 49) gets the rect 13–25,
                // still inside the 792-point page. Names are global, so page 1's first field is
                // "f50".
                double y = 760 - f * 15;
                object("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(p * kPerPage + f) +
                       ") /Rect [36 " + std::to_string(y - 12) + " 300 " + std::to_string(y) + "] /P " +
                       std::to_string(n) + " 0 R /MK << /BC [0 0 0] >> >>");
            }
        }
        size_t xref = out.size();
        // Entry 0 is the free head; each following line is exactly 20 bytes (a 10-digit offset,
        // generation 00000, "n", a space and a newline).
        out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t o : offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            out += line;
        }
        out += "trailer\n<< /Root 1 0 R /Size " + std::to_string(offsets.size() + 1) + " >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }();
    return bytes;
}

void BM_LoadForm(benchmark::State& state) {
    for (auto _ : state) {
        pdf::PdfDocument document;
        document.loadFromMemory(fixture());
        pdf::PdfForm form(document);
        benchmark::DoNotOptimize(form.fields().size());
    }
}

// Loading, building the form and installing appearances run with timing paused, so only the 5,000
// setValue calls are measured, three times.
void BM_SetEveryValueWithAppearances(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        pdf::PdfDocument document;
        document.loadFromMemory(fixture());
        pdf::PdfForm form(document);
        pdf::installFieldAppearances(form);
        state.ResumeTiming();
        for (auto* f : form.fields())
            form.setValue(*f, "Value of " + f->fullName);
    }
}

void BM_ExportImport(benchmark::State& state) {
    // Arguments 0 to 3 are cast to the format, giving one run per format; the values are set once
    // before the loop, then each iteration exports and re-imports them.
    auto format = pdf::PdfFormDataFormat(state.range(0));
    pdf::PdfDocument document;
    document.loadFromMemory(fixture());
    pdf::PdfForm form(document);
    for (auto* f : form.fields())
        form.setValue(*f, "Value of " + f->fullName);
    for (auto _ : state) {
        std::string data = pdf::saveFormData(form, format);
        pdf::loadFormData(form, data);
        state.counters["bytes"] = double(data.size());
    }
}

void BM_SaveFilledForm(benchmark::State& state) {
    pdf::PdfDocument document;
    document.loadFromMemory(fixture());
    pdf::PdfForm form(document);
    pdf::installFieldAppearances(form);
    for (auto* f : form.fields())
        form.setValue(*f, "Value of " + f->fullName);
    // Each iteration writes the whole filled document with default options into a fresh memory
    // stream.
    for (auto _ : state) {
        pdf::PdfMemoryOutputStream out;
        pdf::saveDocument(document, out, {});
        state.counters["saved_bytes"] = double(out.data().size());
    }
}

BENCHMARK(BM_LoadForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetEveryValueWithAppearances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportImport)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFilledForm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
