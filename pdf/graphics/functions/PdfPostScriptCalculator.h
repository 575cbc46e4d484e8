// The PostScript calculator of Type 4 functions (ISO 32000-1 §7.10.5): the program is compiled
// once into a flat list of instructions (if/ifelse become jumps) and every run keeps its operand
// stack on the caller's stack, so one program serves any number of threads at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pdf {

class PdfPostScriptCalculator {
public:
    // Hostile programs are bounded by these limits: a deeper procedure nesting or a longer program
    // is refused when compiling; a run that needs more stack or operations fails.
    static constexpr int kMaxNesting = 100;
    static constexpr int kMaxInstructions = 65535;
    static constexpr int kMaxStack = 1000;
    static constexpr int kOperationBudget = 100000;

    enum class Op : uint8_t {
        PushInt,
        PushReal,
        PushBool,
        Abs,
        Add,
        Atan,
        Ceiling,
        Cos,
        Cvi,
        Cvr,
        Div,
        Exp,
        Floor,
        Idiv,
        Ln,
        Log,
        Mod,
        Mul,
        Neg,
        Round,
        Sin,
        Sqrt,
        Sub,
        Truncate,
        And,
        Or,
        Not,
        Xor,
        Eq,
        Ne,
        Gt,
        Ge,
        Lt,
        Le,
        Bitshift,
        Copy,
        Dup,
        Exch,
        Index,
        Pop,
        Roll,
        JumpIfFalse, // pops a boolean; jumps to target when false
        Jump,
        Nop, // an operator this calculator does not know: no effect
    };

    struct Instruction {
        Op op;
        double value = 0;   // pushed number (booleans as 0/1)
        int32_t target = 0; // jump target
    };

    // Compiles "{ ... }". False (and an empty program) when the text is not exactly one procedure
    // or breaks a limit.
    bool compile(std::string_view text);

    // Pushes the inputs, runs the program and pops outputCount numbers (the last output from the
    // top). False when the run fails (stack underflow or overflow, a type or range error, the
    // operation budget); out is then unspecified.
    bool run(const double* in, int inputCount, double* out, int outputCount) const;

    const std::vector<Instruction>& instructions() const { return m_code; }

private:
    std::vector<Instruction> m_code;
};

} // namespace pdf
