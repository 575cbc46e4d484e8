// Fuzzes the Type 4 calculator: compile the input as a program, then run it with a few inputs
// and output counts.
#include "pdf/graphics/functions/PdfPostScriptCalculator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pdf::PdfPostScriptCalculator calc;
    if (!calc.compile(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    const double inputs[4] = {0.0, 0.5, -1.25, 1e9};
    double out[8];
    for (int in = 0; in <= 4; ++in)
        for (int outs = 0; outs <= 8; outs += 4)
            calc.run(inputs, in, out, outs);
    return 0;
}
