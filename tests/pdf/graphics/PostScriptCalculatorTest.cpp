/*
 * Drives PdfPostScriptCalculator through compile and then run. A parameterized table covers the
 * operators of the Type 4 function set, and a separate test covers the limits on nesting, program
 * length, stack growth and work per run. Each table case compiles its program and runs it on the
 * inputs given. When out is empty the run must fail; otherwise every output must match within
 * 1e-9. One calculator can be compiled several times in a row, as the limits test does.
 */
#include "pdf/graphics/functions/PdfPostScriptCalculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pdf;

namespace {

struct OperatorCase {
    const char* name;
    const char* program;
    std::vector<double> in;
    // A non-empty out also fixes how many outputs run is asked to produce.
    std::vector<double> out; // empty: the run must fail
};

class CalculatorOperators : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(CalculatorOperators, ComputeAsPostScriptDoes) {
    const auto& c = GetParam();
    PdfPostScriptCalculator calc;
    ASSERT_TRUE(calc.compile(c.program)) << c.program;
    // Even when the run is expected to fail, one output slot is still requested. Otherwise the
    // count comes from the expected outputs.
    const int n = c.out.empty() ? 1 : int(c.out.size());
    // The slots are prefilled with -99, so a value the run never wrote cannot pass as a result
    // near the expected one.
    std::vector<double> out(size_t(n), -99);
    // run takes both counts. For TooFewOutputsFails, {pop} on one input leaves an empty stack
    // while one output is asked for, so the run fails.
    bool ok = calc.run(c.in.data(), int(c.in.size()), out.data(), n);
    if (c.out.empty()) {
        EXPECT_FALSE(ok) << c.program;
        return;
    }
    ASSERT_TRUE(ok) << c.program;
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(out[size_t(i)], c.out[size_t(i)], 1e-9) << c.program << " output " << i;
}

// Worked cases: -7 2 idiv gives -3 (truncated toward zero), -7 2 mod gives -1 (the sign of the
// dividend), and 1 -1 atan gives 135 degrees. In ModOfFlooredReals, 0.3 gives floor(1.2) = 1 and
// 0.6 gives floor(2.4) = 2, and 3 2 mod = 1. In GtGeLtLe, input 1 gives false, true, false, true,
// which and together to 0. The last argument names each generated test after its case, so names
// must stay unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Type4Set, CalculatorOperators,
    ::testing::Values(
        OperatorCase{"Abs", "{abs}", {-2.5}, {2.5}}, OperatorCase{"Add", "{2 add}", {0.5}, {2.5}},
        OperatorCase{"Sub", "{3 sub}", {1}, {-2}}, OperatorCase{"Mul", "{-4 mul}", {0.5}, {-2}},
        OperatorCase{"Div", "{4 div}", {1}, {0.25}}, OperatorCase{"DivByZeroFails", "{0 div}", {1}, {}},
        OperatorCase{"Idiv", "{pop -7 2 idiv}", {0}, {-3}},
        OperatorCase{"IdivTruncatesReals", "{2 idiv}", {7.5}, {3}},
        OperatorCase{"ModOfFlooredReals", "{4 mul floor exch 4 mul floor add 2 mod}", {0.3, 0.6}, {1}},
        OperatorCase{"IdivOfBooleanFails", "{pop true 2 idiv}", {7}, {}},
        OperatorCase{"Mod", "{pop -7 2 mod}", {0}, {-1}}, OperatorCase{"Neg", "{neg}", {0.25}, {-0.25}},
        OperatorCase{"Atan", "{pop 1 -1 atan}", {0}, {135}},
        OperatorCase{"AtanNegativeWraps", "{pop -1 0 atan}", {0}, {270}},
        OperatorCase{"SinDegrees", "{pop 30 sin}", {0}, {0.5}},
        OperatorCase{"CosDegrees", "{pop 60 cos}", {0}, {0.5}},
        OperatorCase{"Exp", "{pop 2 10 exp}", {0}, {1024}}, OperatorCase{"Ln", "{pop 1 ln}", {0}, {0}},
        OperatorCase{"LogOfZeroFails", "{pop 0 log}", {0}, {}},
        OperatorCase{"Log", "{pop 1000 log}", {0}, {3}}, OperatorCase{"Sqrt", "{sqrt}", {0.25}, {0.5}},
        OperatorCase{"SqrtNegativeFails", "{sqrt}", {-1}, {}},
        OperatorCase{"Ceiling", "{ceiling}", {-1.5}, {-1}}, OperatorCase{"Floor", "{floor}", {-1.5}, {-2}},
        OperatorCase{"RoundHalfUp", "{round}", {-1.5}, {-1}}, OperatorCase{"RoundUp", "{round}", {2.5}, {3}},
        OperatorCase{"Truncate", "{truncate}", {-1.7}, {-1}},
        OperatorCase{"CviTruncates", "{cvi 2 idiv}", {7.9}, {3}},
        OperatorCase{"CvrMakesReal", "{pop 7 cvr 2 div}", {0}, {3.5}},
        OperatorCase{"IntegerAddOverflowBecomesReal", "{pop 2147483647 1 add}", {0}, {2147483648.0}},
        OperatorCase{"And", "{pop 12 10 and}", {0}, {8}}, OperatorCase{"Or", "{pop 12 10 or}", {0}, {14}},
        OperatorCase{"Xor", "{pop 12 10 xor}", {0}, {6}},
        OperatorCase{"NotInteger", "{pop 0 not}", {0}, {-1}},
        OperatorCase{"NotBoolean", "{0.5 gt not {1} {2} ifelse}", {0.7}, {2}},
        OperatorCase{"BooleanAnd", "{dup 0.2 gt exch 0.8 lt and {1} {0} ifelse}", {0.5}, {1}},
        OperatorCase{"BitshiftLeft", "{pop 1 4 bitshift}", {0}, {16}},
        OperatorCase{"BitshiftRight", "{pop 256 -4 bitshift}", {0}, {16}},
        OperatorCase{"RadixNumber", "{pop 16#FF}", {0}, {255}},
        OperatorCase{"EqNumbers", "{pop 1 1.0 eq {5} {6} ifelse}", {0}, {5}},
        OperatorCase{"Ne", "{0.5 ne {5} {6} ifelse}", {0.5}, {6}},
        OperatorCase{"GtGeLtLe",
                     "{dup 1 gt exch dup 1 ge exch dup 1 lt exch 1 le and and and {1} {0} ifelse}",
                     {1},
                     {0}},
        OperatorCase{"TrueFalse", "{pop true false or {7} if}", {0}, {7}},
        OperatorCase{"IfFalseSkips", "{dup 2 gt {pop 9} if}", {1}, {1}},
        OperatorCase{"NestedIfElse",
                     "{dup 0.5 lt {0.25 lt {1} {2} ifelse} {0.75 lt {3} {4} ifelse} ifelse}",
                     {0.6},
                     {3}},
        OperatorCase{"IfNeedsBoolean", "{1 {2} if}", {0}, {}},
        OperatorCase{"Copy", "{2 copy add add add}", {1, 2}, {6}},
        OperatorCase{"Dup", "{dup add}", {0.25}, {0.5}}, OperatorCase{"Exch", "{exch sub}", {1, 3}, {2}},
        OperatorCase{"Index", "{2 index}", {1, 2, 3}, {1, 2, 3, 1}},
        OperatorCase{"IndexOutOfRangeFails", "{5 index}", {1, 2, 3}, {}},
        OperatorCase{"Pop", "{pop}", {1, 2}, {1}}, OperatorCase{"RollUp", "{3 1 roll}", {1, 2, 3}, {3, 1, 2}},
        OperatorCase{"RollDown", "{3 -1 roll}", {1, 2, 3}, {2, 3, 1}},
        OperatorCase{"RollTooDeepFails", "{4 1 roll}", {1, 2, 3}, {}},
        OperatorCase{"PopEmptyFails", "{pop pop}", {1}, {}},
        OperatorCase{"TooFewOutputsFails", "{pop}", {1}, {}},
        OperatorCase{"CommentsIgnored", "{ % double it\n 2 mul }", {2}, {4}},
        OperatorCase{"ArithmeticOnBooleanFails", "{pop true 1 add}", {0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first compile fails, and instructions() must then be empty, so a rejected program leaves
// nothing runnable behind.
TEST(CalculatorLimits, HostileProgramsAreStopped) {
    PdfPostScriptCalculator calc;
    // Nesting deeper than the limit does not compile.
    std::string deep = "{true ";
    // Inside the outer procedure there are 200 further nested procedures.
    for (int i = 0; i < 200; ++i)
        deep += "{true ";
    for (int i = 0; i < 200; ++i)
        deep += "} if ";
    deep += "}";
    EXPECT_FALSE(calc.compile(deep));
    EXPECT_TRUE(calc.instructions().empty());

    // More instructions than the limit do not compile.
    std::string longProgram = "{";
    // Each pass adds two tokens, so the program far exceeds kMaxInstructions.
    for (int i = 0; i < PdfPostScriptCalculator::kMaxInstructions + 10; ++i)
        longProgram += "1 pop ";
    longProgram += "}";
    EXPECT_FALSE(calc.compile(longProgram));

    // Growing the stack past its limit fails the run instead of writing past it.
    std::string growth = "{";
    // Twelve dups leave 13 copies of the input. Each "n copy" then duplicates a stack exactly n
    // deep, for n = 13, 26, …, 1664, so a complete run would end with 3328 entries.
    for (int i = 0; i < 12; ++i)
        growth += "dup ";
    for (int n = 13; n < 2000; n *= 2)
        growth += std::to_string(n) + " copy ";
    growth += "}";
    ASSERT_TRUE(calc.compile(growth));
    double in = 1, out = 0;
    EXPECT_FALSE(calc.run(&in, 1, &out, 1));

    // Repeated large copies and rolls exhaust the operation budget.
    std::string churn = "{";
    // The 900 dups leave 901 entries. The 300 rolls over 900 of them move about 270,000 elements
    // in all, and this run must be stopped for exceeding its work budget.
    for (int i = 0; i < 900; ++i)
        churn += "dup ";
    for (int i = 0; i < 300; ++i)
        churn += "900 1 roll ";
    churn += "}";
    ASSERT_TRUE(calc.compile(churn));
    EXPECT_FALSE(calc.run(&in, 1, &out, 1));

    // Within the limits the same kind of program runs.
    ASSERT_TRUE(calc.compile("{dup dup 3 1 roll 2 copy pop pop pop pop}"));
    EXPECT_TRUE(calc.run(&in, 1, &out, 1));
    EXPECT_EQ(out, 1);
}

} // namespace
