/*
 * Compiles the text of a Type 4 function into a flat instruction list and runs it on a fixed-size
 * operand stack. Compiler splits the text into tokens and turns each operator name, number or
 * boolean into one instruction. It rewrites each procedure that feeds if or ifelse into forward
 * jumps with absolute targets, so no nested code is left at run time. compile must succeed before
 * run gives useful outputs: a failed compile leaves an empty program, whose run just pops the last
 * inputs back. run tracks each value as integer, real or boolean, so integer results stay integers
 * and type errors fail the run.
 */
#include "pdf/graphics/functions/PdfPostScriptCalculator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

namespace pdf {

namespace {

using Op = PdfPostScriptCalculator::Op;
using Instruction = PdfPostScriptCalculator::Instruction;
using Code = std::vector<Instruction>;

// Built once, on first use, as a function-local static; the keys view string literals, so they
// stay valid for the program's life. A word missing from this table that is not true, false or a
// number compiles to nothing.
const std::unordered_map<std::string_view, Op>& operatorTable() {
    static const std::unordered_map<std::string_view, Op> table = {
        {"abs", Op::Abs},
        {"add", Op::Add},
        {"atan", Op::Atan},
        {"ceiling", Op::Ceiling},
        {"cos", Op::Cos},
        {"cvi", Op::Cvi},
        {"cvr", Op::Cvr},
        {"div", Op::Div},
        {"exp", Op::Exp},
        {"floor", Op::Floor},
        {"idiv", Op::Idiv},
        {"ln", Op::Ln},
        {"log", Op::Log},
        {"mod", Op::Mod},
        {"mul", Op::Mul},
        {"neg", Op::Neg},
        {"round", Op::Round},
        {"sin", Op::Sin},
        {"sqrt", Op::Sqrt},
        {"sub", Op::Sub},
        {"truncate", Op::Truncate},
        {"and", Op::And},
        {"or", Op::Or},
        {"not", Op::Not},
        {"xor", Op::Xor},
        {"eq", Op::Eq},
        {"ne", Op::Ne},
        {"gt", Op::Gt},
        {"ge", Op::Ge},
        {"lt", Op::Lt},
        {"le", Op::Le},
        {"bitshift", Op::Bitshift},
        {"copy", Op::Copy},
        {"dup", Op::Dup},
        {"exch", Op::Exch},
        {"index", Op::Index},
        {"pop", Op::Pop},
        {"roll", Op::Roll},
    };
    return table;
}

// The PostScript delimiter characters; each one always forms a token of its own.
bool isDelimiter(char c) {
    return std::strchr("()<>[]{}/%", c) != nullptr;
}
// NUL counts as white space, as in PostScript.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Single pass over the text, with m_pos as the cursor shared by every call to next.
class Compiler {
public:
    explicit Compiler(std::string_view text) : m_text(text) {}

    // The first token must be "{" and the body is compiled at depth 1. Any token after the
    // matching "}" fails the whole program, so "{ 2 mul } 3" is refused.
    bool compileProgram(Code& out) {
        std::string_view tok;
        if (!next(tok) || tok != "{") return false;
        if (!compileBlock(out, 1)) return false;
        // Nothing but white space and comments may follow the procedure.
        return !next(tok);
    }

private:
    // Reads the next token; false at the end of the text.
    bool next(std::string_view& tok) {
        // Loops because a comment may be followed by more white space and more comments.
        for (;;) {
            while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
                ++m_pos;
            if (m_pos >= m_text.size()) return false;
            // A comment runs to the end of its line; the line break itself is then skipped as
            // white space.
            if (m_text[m_pos] == '%') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
                    ++m_pos;
                continue;
            }
            break;
        }
        size_t start = m_pos;
        // A delimiter is a one-character token, so "{2" gives "{" then "2". Any other token runs
        // to the next space or delimiter, so "mul}" gives "mul".
        if (isDelimiter(m_text[m_pos])) {
            ++m_pos;
        } else {
            while (m_pos < m_text.size() && !isSpace(m_text[m_pos]) && !isDelimiter(m_text[m_pos]))
                ++m_pos;
        }
        tok = m_text.substr(start, m_pos - start);
        return true;
    }

    // Tries three forms in order: radix, integer, then real. On false, the caller treats the token
    // as an unknown word.
    static bool parseNumber(std::string_view tok, Instruction& ins) {
        std::string s(tok);
        // Radix numbers: base#digits, bases 2 to 36 (PostScript Language Reference §3.2.2).
        if (auto hash = s.find('#'); hash != std::string::npos && hash > 0) {
            char* end = nullptr;
            // The base before '#' must be decimal and must end exactly at the '#'. For example,
            // "16#FF" gives base 16 and the integer 255. Only the low 32 bits are kept, read as
            // signed, so "16#FFFFFFFF" pushes -1.
            long base = std::strtol(s.c_str(), &end, 10);
            if (end != s.c_str() + hash || base < 2 || base > 36 || hash + 1 >= s.size()) return false;
            unsigned long long v = std::strtoull(s.c_str() + hash + 1, &end, int(base));
            // A sign after '#' is refused because strtoull would accept it. Empty digits are
            // already refused by the hash + 1 check above.
            if (*end != '\0' || s[hash + 1] == '-' || s[hash + 1] == '+') return false;
            ins = {Op::PushInt, double(int32_t(uint32_t(v & 0xFFFFFFFFu))), 0};
            return true;
        }
        // Integer form: an optional leading sign, then only digits, with at least one digit.
        bool isInt = !s.empty();
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (!((c >= '0' && c <= '9') || (i == 0 && (c == '+' || c == '-')))) isInt = false;
        }
        if (isInt && s.size() > ((s[0] == '+' || s[0] == '-') ? 1u : 0u)) {
            double v = std::strtod(s.c_str(), nullptr);
            // An integer outside the 32-bit range becomes a real, so "3000000000" pushes a real.
            if (v >= -2147483648.0 && v <= 2147483647.0) {
                ins = {Op::PushInt, v, 0};
                return true;
            }
            ins = {Op::PushReal, v, 0};
            return true;
        }
        // Real form: after an optional sign, the token must start with a digit or with "." and a
        // digit. This refuses words such as "inf" or "nan" that strtod would accept.
        const char* p = s.c_str();
        if (*p == '+' || *p == '-') ++p;
        if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return false;
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        // The whole token must be consumed and the value finite, so "1e400", which overflows, is
        // refused.
        if (*end != '\0' || !std::isfinite(v)) return false;
        ins = {Op::PushReal, v, 0};
        return true;
    }

    // A nested block is compiled with jump targets relative to its own start. Adding the current
    // size of out makes them absolute: a target of 3 appended at size 5 becomes 8.
    static void append(Code& out, const Code& block) {
        const int32_t offset = int32_t(out.size());
        for (Instruction ins : block) {
            if (ins.op == Op::Jump || ins.op == Op::JumpIfFalse) ins.target += offset;
            out.push_back(ins);
        }
    }

    // Compiles the body of a procedure up to its "}" (jump targets relative to the block).
    bool compileBlock(Code& out, int depth) {
        // depth counts the enclosing procedures; the outermost one is 1.
        if (depth > PdfPostScriptCalculator::kMaxNesting) return false;
        std::vector<Code> pending; // procedures waiting for their if / ifelse
        std::string_view tok;
        while (next(tok)) {
            // A "}" with a procedure still waiting for if or ifelse fails compilation.
            if (tok == "}") return pending.empty();
            if (tok == "{") {
                Code block;
                if (!compileBlock(block, depth + 1)) return false;
                pending.push_back(std::move(block));
                // if and ifelse take at most two procedures, so a third in a row can never be
                // consumed.
                if (pending.size() > 2) return false;
                continue;
            }
            if (tok == "if") {
                if (pending.size() != 1) return false;
                Code body = std::move(pending.back());
                pending.clear();
                // Layout is [JumpIfFalse end][body], where end is the index just past the body.
                // For example, with out at size 4 and a body of 3, the jump at 4 targets 8.
                int32_t end = int32_t(out.size() + 1 + body.size());
                out.push_back({Op::JumpIfFalse, 0, end});
                append(out, body);
            } else if (tok == "ifelse") {
                if (pending.size() != 2) return false;
                Code yes = std::move(pending[0]), no = std::move(pending[1]);
                pending.clear();
                // Layout is [JumpIfFalse elseStart][yes][Jump end][no]. From size 0 with yes of 2
                // and no of 3: the first jump targets 4, yes fills 1–2, the Jump at 3 targets 7,
                // and no fills 4–6.
                int32_t elseStart = int32_t(out.size() + 1 + yes.size() + 1);
                out.push_back({Op::JumpIfFalse, 0, elseStart});
                append(out, yes);
                out.push_back({Op::Jump, 0, int32_t(elseStart + no.size())});
                append(out, no);
            } else {
                if (!pending.empty()) return false; // a procedure must feed if or ifelse
                Instruction ins{Op::Nop, 0, 0};
                if (tok == "true" || tok == "false") {
                    ins = {Op::PushBool, tok == "true" ? 1.0 : 0.0, 0};
                } else if (auto it = operatorTable().find(tok); it != operatorTable().end()) {
                    ins.op = it->second;
                } else if (!parseNumber(tok, ins)) {
                    // Any other delimiter (strings, arrays, names) has no meaning here.
                    if (isDelimiter(tok[0])) return false;
                    // An unknown word compiles to no instruction at all.
                    ins = {Op::Nop, 0, 0};
                }
                if (ins.op != Op::Nop) out.push_back(ins);
            }
            // Checked after every token, in each nested block as well as in its parent.
            if (out.size() > size_t(PdfPostScriptCalculator::kMaxInstructions)) return false;
        }
        // The text ended before the matching "}".
        return false; // no closing brace
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Integers are kept as doubles inside the 32-bit range; booleans are kept as 0 or 1.
enum class Type : uint8_t { Int, Real, Bool };

struct Value {
    double v;
    Type t;
};

bool fitsInt(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0;
}

// A number result of two integer operands stays an integer when it fits.
Value arith(double r, bool bothInt) {
    return {r, bothInt && fitsInt(r) ? Type::Int : Type::Real};
}

} // namespace

// m_code is cleared first, so a failed compile leaves an empty program. The new code goes into
// m_code only on success.
bool PdfPostScriptCalculator::compile(std::string_view text) {
    m_code.clear();
    Code code;
    Compiler c(text);
    if (!c.compileProgram(code)) return false;
    m_code = std::move(code);
    return true;
}

// The stack is a local array, so calls never share state. The inputs are pushed as reals in order,
// so in[0] ends up deepest.
bool PdfPostScriptCalculator::run(const double* in, int inputCount, double* out, int outputCount) const {
    Value stack[kMaxStack];
    int sp = 0;
    // Checked before any push, so the inputs alone can never overflow the stack.
    if (inputCount > kMaxStack) return false;
    for (int i = 0; i < inputCount; ++i)
        stack[sp++] = {in[i], Type::Real};

// NEED fails on underflow, ROOM fails on overflow, and NUM refuses booleans.
#define NEED(n)                                                                                              \
    if (sp < (n)) return false
#define ROOM(n)                                                                                              \
    if (sp + (n) > kMaxStack) return false
#define NUM(x)                                                                                               \
    if ((x).t == Type::Bool) return false
// Integer operands: producers commonly pass reals (e.g. "floor ... 2 mod"); they are truncated,
// as other readers do, rather than failing the whole function.
#define INT(x)                                                                                               \
    if ((x).t == Type::Bool || !fitsInt(std::trunc((x).v))) return false;                                    \
    (x).v = std::trunc((x).v)

    const size_t n = m_code.size();
    // Every executed instruction costs one unit. The compiler only emits forward jumps, so each
    // instruction runs at most once. The budget mainly bounds the extra units copy and roll charge
    // for each element they move.
    int budget = kOperationBudget;
    for (size_t pc = 0; pc < n; ++pc) {
        if (--budget < 0) return false;
        const Instruction& ins = m_code[pc];
        switch (ins.op) {
        case Op::PushInt:
            ROOM(1);
            stack[sp++] = {ins.value, Type::Int};
            break;
        case Op::PushReal:
            ROOM(1);
            stack[sp++] = {ins.value, Type::Real};
            break;
        case Op::PushBool:
            ROOM(1);
            stack[sp++] = {ins.value, Type::Bool};
            break;
        case Op::Abs:
        case Op::Neg: {
            NEED(1);
            Value& a = stack[sp - 1];
            NUM(a);
            double r = ins.op == Op::Abs ? std::fabs(a.v) : -a.v;
            // An integer stays an integer when the result fits. Negating -2147483648 gives
            // 2147483648, which does not fit, so it becomes a real.
            a = arith(r, a.t == Type::Int);
            break;
        }
        case Op::Add:
        case Op::Sub:
        case Op::Mul: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            NUM(a);
            NUM(b);
            double r = ins.op == Op::Add ? a.v + b.v : ins.op == Op::Sub ? a.v - b.v : a.v * b.v;
            // For example, "2 3 add" gives the integer 5, while "2 3.0 add" gives the real 5.
            stack[sp - 2] = arith(r, a.t == Type::Int && b.t == Type::Int);
            --sp;
            break;
        }
        case Op::Div: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            NUM(a);
            NUM(b);
            if (b.v == 0) return false;
            // div always gives a real: "4 2 div" gives the real 2.
            stack[sp - 2] = {a.v / b.v, Type::Real};
            --sp;
            break;
        }
        case Op::Idiv:
        case Op::Mod: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            INT(a);
            INT(b);
            if (b.v == 0) return false;
            // After INT, both values are whole and within 32 bits. int64 holds -2147483648 / -1 =
            // 2147483648, which arith then makes a real. % truncates toward zero, so "-7 3 mod"
            // gives -1.
            int64_t x = int64_t(a.v), y = int64_t(b.v);
            int64_t r = ins.op == Op::Idiv ? x / y : x % y;
            stack[sp - 2] = arith(double(r), true);
            --sp;
            break;
        }
        case Op::Atan: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            NUM(a);
            NUM(b);
            // Gives degrees in [0, 360): "1 0 atan" is 90, "0 -1 atan" is 180, and "-1 0 atan" is
            // -90 raised to 270.
            if (a.v == 0 && b.v == 0) return false;
            double deg = std::atan2(a.v, b.v) * 180.0 / M_PI;
            if (deg < 0) deg += 360;
            stack[sp - 2] = {deg, Type::Real};
            --sp;
            break;
        }
        case Op::Exp: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            NUM(a);
            NUM(b);
            // Non-finite results fail the run; this covers NaN from a negative base with a
            // fractional exponent.
            double r = std::pow(a.v, b.v);
            if (!std::isfinite(r)) return false;
            stack[sp - 2] = {r, Type::Real};
            --sp;
            break;
        }
        case Op::Sin:
        case Op::Cos:
        case Op::Sqrt:
        case Op::Ln:
        case Op::Log:
        case Op::Cvr: {
            NEED(1);
            Value& a = stack[sp - 1];
            NUM(a);
            double r;
            switch (ins.op) {
            case Op::Sin:
                // sin and cos take degrees, reduced with fmod before converting to radians.
                r = std::sin(std::fmod(a.v, 360.0) * M_PI / 180.0);
                break;
            case Op::Cos:
                r = std::cos(std::fmod(a.v, 360.0) * M_PI / 180.0);
                break;
            case Op::Sqrt:
                if (a.v < 0) return false;
                r = std::sqrt(a.v);
                break;
            case Op::Ln:
                if (!(a.v > 0)) return false;
                r = std::log(a.v);
                break;
            case Op::Log:
                if (!(a.v > 0)) return false;
                r = std::log10(a.v);
                break;
            default:
                r = a.v;
                break;
            }
            a = {r, Type::Real};
            break;
        }
        case Op::Ceiling:
        case Op::Floor:
        case Op::Round:
        case Op::Truncate: {
            NEED(1);
            Value& a = stack[sp - 1];
            NUM(a);
            // An integer operand is left as it is. A real keeps its real type: "2.5 round" gives
            // 3.0 and "-2.5 round" gives -2.0.
            if (a.t == Type::Int) break;
            double r = ins.op == Op::Ceiling ? std::ceil(a.v)
                       : ins.op == Op::Floor ? std::floor(a.v)
                       : ins.op == Op::Round ? std::floor(a.v + 0.5) // halves go up (PostScript round)
                                             : std::trunc(a.v);
            a.v = r;
            break;
        }
        case Op::Cvi: {
            NEED(1);
            Value& a = stack[sp - 1];
            NUM(a);
            // Truncates toward zero, so -3.7 gives -3.
            double r = std::trunc(a.v);
            if (!fitsInt(r)) return false;
            a = {r, Type::Int};
            break;
        }
        case Op::And:
        case Op::Or:
        case Op::Xor: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            // Both operands must be booleans or both numbers. Booleans give logical results on
            // 0/1; numbers are truncated and give a 32-bit bitwise result.
            if ((a.t == Type::Bool) != (b.t == Type::Bool)) return false;
            const Type rt = a.t == Type::Bool ? Type::Bool : Type::Int;
            if (rt == Type::Int) {
                INT(a);
                INT(b);
            }
            int64_t x = int64_t(a.v), y = int64_t(b.v);
            int64_t r = ins.op == Op::And ? (x & y) : ins.op == Op::Or ? (x | y) : (x ^ y);
            stack[sp - 2] = {double(rt == Type::Int ? int32_t(r) : (r != 0)), rt};
            --sp;
            break;
        }
        case Op::Not: {
            NEED(1);
            Value& a = stack[sp - 1];
            if (a.t == Type::Bool) {
                a.v = a.v != 0 ? 0 : 1;
            } else {
                INT(a);
                // Bitwise complement of the 32-bit value: "5 not" gives -6.
                a = {double(~int32_t(a.v)), Type::Int};
            }
            break;
        }
        case Op::Bitshift: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            INT(a);
            INT(b);
            // Shifts the unsigned 32-bit pattern: a positive count shifts left, a negative one
            // shifts right with zero fill. "-8 -1 bitshift" gives 2147483644, and "1 31 bitshift"
            // gives -2147483648.
            uint32_t x = uint32_t(int32_t(a.v));
            int s = int(b.v);
            uint32_t r = s >= 32 || s <= -32 ? 0 : s >= 0 ? x << s : x >> -s;
            stack[sp - 2] = {double(int32_t(r)), Type::Int};
            --sp;
            break;
        }
        case Op::Eq:
        case Op::Ne: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            // A boolean never equals a number. Integers and reals compare by value, so "1 1.0 eq"
            // is true.
            bool eq = (a.t == Type::Bool) == (b.t == Type::Bool) && a.v == b.v;
            stack[sp - 2] = {(ins.op == Op::Eq) == eq ? 1.0 : 0.0, Type::Bool};
            --sp;
            break;
        }
        case Op::Gt:
        case Op::Ge:
        case Op::Lt:
        case Op::Le: {
            NEED(2);
            Value a = stack[sp - 2], b = stack[sp - 1];
            NUM(a);
            NUM(b);
            bool r = ins.op == Op::Gt   ? a.v > b.v
                     : ins.op == Op::Ge ? a.v >= b.v
                     : ins.op == Op::Lt ? a.v < b.v
                                        : a.v <= b.v;
            stack[sp - 2] = {r ? 1.0 : 0.0, Type::Bool};
            --sp;
            break;
        }
        case Op::Copy: {
            NEED(1);
            // The count is popped first and may not exceed what is left on the stack; a count of 0
            // does nothing. For example, a b c with "2 copy" gives a b c b c.
            Value c = stack[--sp];
            INT(c);
            if (c.v < 0 || c.v > sp) return false;
            int k = int(c.v);
            ROOM(k);
            for (int i = 0; i < k; ++i)
                stack[sp + i] = stack[sp - k + i];
            sp += k;
            budget -= k;
            break;
        }
        case Op::Dup:
            NEED(1);
            ROOM(1);
            stack[sp] = stack[sp - 1];
            ++sp;
            break;
        case Op::Exch:
            NEED(2);
            std::swap(stack[sp - 1], stack[sp - 2]);
            break;
        case Op::Index: {
            NEED(1);
            Value c = stack[sp - 1];
            INT(c);
            // The count on top is replaced by the element that many places below it, so "0 index"
            // copies the element just beneath the count.
            if (c.v < 0 || c.v >= sp - 1) return false;
            stack[sp - 1] = stack[sp - 2 - int(c.v)];
            break;
        }
        case Op::Pop:
            NEED(1);
            --sp;
            break;
        case Op::Roll: {
            NEED(2);
            Value nv = stack[sp - 2], jv = stack[sp - 1];
            INT(nv);
            INT(jv);
            // Pops n and j, then rotates the top n. For example, a b c with "3 1 roll" gives c a
            // b, and with "3 -1 roll" gives b c a, since j of -1 becomes 2.
            sp -= 2;
            if (nv.v < 0 || nv.v > sp) return false;
            int k = int(nv.v);
            if (k == 0) break;
            int j = int(std::fmod(jv.v, double(k)));
            if (j < 0) j += k;
            if (j == 0) break;
            // Rotate the top k elements up by j: the top j move to the bottom of the group.
            Value tmp[kMaxStack];
            Value* base = stack + sp - k;
            for (int i = 0; i < k; ++i)
                tmp[(i + j) % k] = base[i];
            std::copy(tmp, tmp + k, base);
            budget -= k;
            break;
        }
        case Op::JumpIfFalse: {
            NEED(1);
            // Pops the condition; a non-boolean fails the run. The target is reduced by one
            // because the loop's ++pc follows.
            Value c = stack[--sp];
            if (c.t != Type::Bool) return false;
            if (c.v == 0) pc = size_t(ins.target) - 1;
            break;
        }
        case Op::Jump:
            // target - 1 for the same reason as in JumpIfFalse.
            pc = size_t(ins.target) - 1;
            break;
        case Op::Nop:
            break;
        }
    }
#undef NEED
#undef ROOM
#undef NUM
#undef INT
    // The top outputCount values become the outputs, with the last output from the top; values
    // below them are ignored. Booleans come out as 0 or 1.
    if (sp < outputCount) return false;
    for (int i = outputCount - 1; i >= 0; --i) {
        const Value& v = stack[--sp];
        out[i] = v.v;
    }
    return true;
}

} // namespace pdf
