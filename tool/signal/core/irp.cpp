/*
 * Parses a textual pulse-protocol description into a pool of expression nodes and a tree of items
 * held by Program::Impl, renders that tree for given parameter values into signed mark/space
 * durations, and matches captured run lengths back to parameter values. parse() runs the Parser,
 * checks that each name gets a value, then has Flattener lay the tree out as constant-duration
 * Templates: the whole frame, open repeats alone, and pieces split at long spaces. Rendering walks
 * the tree with an Env that evaluates expressions lazily. Matching runs a backtracking Matcher
 * over one Template, then rebuilds the fields and checks each against its expression.
 */
#include "irp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qmx::irp {

namespace {

// A frame longer than its extent is followed by this gap before the next one starts.
constexpr double kMinGapUs = 10000.0;
// Spaces at least this long inside a frame part it into pieces a capture may hold alone.
constexpr double kPieceGapUs = 10000.0;
// Widths are clamped to this many bits, the size of the uint64_t that carries a field's value.
constexpr int kMaxBits = 64;

// Node operators: Num and Name are leaves, Neg, Not and Pop read only child a, the binary ones
// read a and b, Field reads a, b and an optional c, and InfField reads a and c.
enum class Op {
    Num,
    Name,
    Neg,
    Not,
    Pop,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Shl,
    Shr,
    And,
    Or,
    Xor,
    Field,    // a : width [: shift], inverted or not
    InfField, // a :: shift
};

// One node in Impl::exprs; a, b and c are indices of child nodes in that same vector, -1 when
// absent, var is an index into Impl::names, and inv is read only by Field.
struct Expr
{
    Op op = Op::Num;
    // Num's value stays a double here so constant durations keep their fractions; eval truncates
    // it to an integer.
    double num = 0;
    int var = -1;
    int a = -1, b = -1, c = -1;
    bool inv = false;
};

struct Item;
using Items = std::vector<Item>;

// A bit coding: the value of each k-bit symbol picks the option at that index, so option 0 renders
// symbol 0.
struct BitSpec
{
    std::vector<Items> options;
    // Set by the parser to log2 of the option count, e.g. 4 options give 2 bits per symbol.
    int bitsPerSymbol = 1;
};

// Once renders the stream one time, Count exactly count times, Star zero or more, Plus at least
// once and CountPlus at least count times; the open ones run on while the hold time lasts.
enum class Repeat { Once, Star, Plus, Count, CountPlus };

struct Stream
{
    Items items;
    std::shared_ptr<const BitSpec> bitspec; // its own, else the enclosing one
    Repeat repeat = Repeat::Once;
    // Read only for Count and CountPlus; a written number is truncated to int.
    int count = 1;
};

// One element of a stream; kind decides which members are read: Flash, Gap and Extent use expr and
// unit, BitField uses expr, width, shift and inv, Stream uses stream, Assign uses var and expr,
// and Variation uses alternatives.
struct Item
{
    enum class Kind { Flash, Gap, Extent, BitField, Stream, Assign, Variation } kind = Kind::Flash;
    int expr = -1; // duration value, or the bit field's value, or the assigned value
    char unit = 0; // 0: units; 'm', 'u', 'p'
    // Indices of the width and shift expressions, not bit counts; shift -1 means none was written
    // and counts as 0. A negative width value reverses the field.
    int width = -1, shift = -1;
    bool inv = false;
    int var = -1;
    std::shared_ptr<const Stream> stream;
    // Each bracketed group of a variation, in written order.
    std::vector<Items> alternatives;
};

// Low width bits set, e.g. width 4 gives 0xF and 0 gives 0; 64 and more take the full word because
// shifting a 64-bit value by 64 is undefined.
uint64_t maskOf(int width)
{
    return width >= 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
}

// Mirrors the low width bits and drops the rest, e.g. 0b0011 over width 4 becomes 0b1100.
uint64_t reverseBits(uint64_t v, int width)
{
    uint64_t r = 0;
    for (int i = 0; i < width; ++i)
        if ((v >> i) & 1U)
            r |= uint64_t{1} << (width - 1 - i);
    return r;
}

} // namespace

// The parsed program; the other structures refer into exprs and names by index, and both vectors
// only grow, so an index stays valid once handed out.
struct Program::Impl
{
    std::vector<Expr> exprs;
    std::vector<std::string> names;
    // From the brace blocks after the bitstream; a name defined twice keeps the later expression.
    std::map<int, int> definitions;   // var -> expr
    std::map<int, int> paramDefaults; // var -> expr
    // paramVars[i] is the name index of params[i]; lookup and Flattener search it to tell a
    // parameter from other names.
    std::vector<int> paramVars;       // parallel to params
    std::vector<Parameter> params;
    // The outermost bitstream, rendered by render() and flattened by parse().
    Stream top;
    // The coding written before the top stream; null when there is none, so a bit field outside
    // any coding fails to render.
    std::shared_ptr<const BitSpec> bitspec;
    // Microseconds per plain number unit and the carrier frequency, both set from the general
    // part; a unit given in 'p' uses carrierHz.
    double unitUs = 1.0;
    double carrierHz = 38000.0;
    // Sends a field's most significant symbol first when true; a negative field width flips the
    // order for that field.
    bool msb = false;

    // Interns a name: a linear search returns its index, and an unknown name is appended, so every
    // name the parser meets gets an index, which Expression::parse uses to spot unknown names.
    int var(std::string_view name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<int>(i);
        names.emplace_back(name);
        return static_cast<int>(names.size() - 1);
    }
    // Appends a node and returns its index; nodes are never removed.
    int add(Expr e)
    {
        exprs.push_back(e);
        return static_cast<int>(exprs.size() - 1);
    }
    // Converts a written duration to microseconds: 'm' times 1000, 'u' as is, 'p' carrier periods
    // (10p at 38000 Hz is about 263.2 µs, or the value itself when the carrier is 0), and no
    // suffix times unitUs (16 units of 564 µs give 9024).
    double durationUs(double value, char unit) const
    {
        switch (unit) {
        case 'm':
            return value * 1000.0;
        case 'u':
            return value;
        case 'p':
            return carrierHz > 0 ? value * 1e6 / carrierHz : value;
        default:
            return value * unitUs;
        }
    }
};

namespace {

using Impl = Program::Impl;

// --- Evaluation ------------------------------------------------------------------------------

struct Env
{
    // Per-evaluation variable state sized to impl's names at construction; value holds numbers and
    // set marks which ones are bound, so lookup prefers them over definitions and defaults.
    const Impl &impl;
    std::vector<int64_t> value;
    std::vector<char> set;
    bool ok = true;
    std::string error;
    int depth = 0;
    bool paramsUnknown = false; ///< evaluating what must not depend on any parameter

    explicit Env(const Impl &i) : impl(i), value(i.names.size(), 0), set(i.names.size(), 0) {}
    // Binds a name for the rest of this evaluation; later lookups return v without evaluating its
    // definition.
    void assign(int var, int64_t v)
    {
        value[static_cast<size_t>(var)] = v;
        set[static_cast<size_t>(var)] = 1;
    }
    // Keeps the first error only; later failures just leave ok false, so the message names the
    // root cause.
    void fail(std::string why)
    {
        if (ok)
            error = std::move(why);
        ok = false;
    }
};

// Declared ahead because lookup and eval call each other.
int64_t eval(int index, Env &env);

// Resolves a name in order: a bound value, then (when parameters must stay unknown) failure for a
// parameter, then its definition, then its parameter default, else an error. Results are not
// cached, so a definition is evaluated again at every use.
int64_t lookup(int var, Env &env)
{
    const auto v = static_cast<size_t>(var);
    if (env.set[v])
        return env.value[v];
    if (env.paramsUnknown && std::find(env.impl.paramVars.begin(), env.impl.paramVars.end(), var) !=
                                 env.impl.paramVars.end()) {
        env.fail("a parameter");
        return 0;
    }
    // Counts nesting, not calls: a chain of more than 64 definitions inside one another, as with
    // A=B and B=A, is taken as a cycle and fails instead of recursing without end.
    if (++env.depth > 64) {
        env.fail("definitions refer to each other");
        return 0;
    }
    int64_t result = 0;
    if (auto d = env.impl.definitions.find(var); d != env.impl.definitions.end())
        result = eval(d->second, env);
    else if (auto p = env.impl.paramDefaults.find(var); p != env.impl.paramDefaults.end())
        result = eval(p->second, env);
    else
        env.fail(env.impl.names[v] + " has no value");
    // Undone on every path after the increment, so depth measures only the current chain.
    --env.depth;
    return result;
}

// Complements first, then shifts right, masks to |width| bits (at most 64) and mirrors when width
// is negative; e.g. v 0x1234, width 8, shift 4 gives 0x23, and ~0x05 over width 4 gives 0xA.
int64_t fieldValue(int64_t v, bool inv, int64_t width, int64_t shift)
{
    if (inv)
        v = ~v;
    const bool reversed = width < 0;
    const int w = static_cast<int>(std::min<int64_t>(std::abs(width), kMaxBits));
    // A shift outside 0..63 yields 0 instead of an undefined shift.
    uint64_t u = (shift >= 0 && shift < 64) ? (static_cast<uint64_t>(v) >> shift) : 0;
    u &= maskOf(w);
    if (reversed)
        u = reverseBits(u, w);
    return static_cast<int64_t>(u);
}

// Evaluates a node recursively in 64-bit integers; an error is reported through env.fail and the
// failing node yields 0, so callers must check env.ok rather than the value.
int64_t eval(int index, Env &env)
{
    const Expr &e = env.impl.exprs[static_cast<size_t>(index)];
    // Evaluates a before b in a fixed order, which function arguments would not guarantee, so the
    // first error recorded is the left operand's.
    const auto two = [&](auto f) {
        const int64_t x = eval(e.a, env);
        const int64_t y = eval(e.b, env);
        return f(x, y);
    };
    switch (e.op) {
    case Op::Num:
        return static_cast<int64_t>(e.num);
    case Op::Name:
        return lookup(e.var, env);
    case Op::Neg:
        return -eval(e.a, env);
    case Op::Not:
        return ~eval(e.a, env);
    case Op::Pop:
        // Counts set bits of the 64-bit pattern, so -1 gives 64; __builtin_popcountll is a
        // GCC/Clang builtin.
        return __builtin_popcountll(static_cast<uint64_t>(eval(e.a, env)));
    case Op::Add:
        return two([](int64_t x, int64_t y) { return x + y; });
    case Op::Sub:
        return two([](int64_t x, int64_t y) { return x - y; });
    case Op::Mul:
        return two([](int64_t x, int64_t y) { return x * y; });
    case Op::Div:
    case Op::Mod: {
        const int64_t x = eval(e.a, env);
        const int64_t y = eval(e.b, env);
        // A zero divisor fails instead of trapping; for Mod the result takes the sign of x, as C++
        // % does.
        if (y == 0) {
            env.fail("division by zero");
            return 0;
        }
        return e.op == Op::Div ? x / y : x % y;
    }
    // Repeated multiplication: an exponent of 0 or below gives 1, and 2**3 multiplies three times
    // to 8.
    case Op::Pow: {
        const int64_t x = eval(e.a, env);
        int64_t y = eval(e.b, env);
        int64_t r = 1;
        while (y-- > 0)
            r *= x;
        return r;
    }
    // Shifts through uint64_t so a negative x has defined behaviour; counts outside 0..63 give 0.
    case Op::Shl:
        return two([](int64_t x, int64_t y) {
            return (y >= 0 && y < 64) ? static_cast<int64_t>(static_cast<uint64_t>(x) << y) : 0;
        });
    case Op::Shr:
        return two([](int64_t x, int64_t y) { return (y >= 0 && y < 64) ? (x >> y) : 0; });
    case Op::And:
        return two([](int64_t x, int64_t y) { return x & y; });
    case Op::Or:
        return two([](int64_t x, int64_t y) { return x | y; });
    case Op::Xor:
        return two([](int64_t x, int64_t y) { return x ^ y; });
    case Op::Field:
        // The width node may be negative for a reversed field; without a c node the shift is 0.
        return fieldValue(eval(e.a, env), e.inv, eval(e.b, env), e.c >= 0 ? eval(e.c, env) : 0);
    // a::s only shifts right and keeps every higher bit, unlike Field, which masks.
    case Op::InfField: {
        const int64_t s = eval(e.c, env);
        return (s >= 0 && s < 64) ? (eval(e.a, env) >> s) : 0;
    }
    }
    return 0;
}

// Evaluates an expression that must not depend on any parameter.
std::optional<double> constant(const Impl &impl, int index)
{
    // A plain number is returned exactly, keeping fractions eval would drop; anything else is
    // evaluated in a fresh Env where a reference to a parameter, or to a name without value, gives
    // nullopt.
    const Expr &e = impl.exprs[static_cast<size_t>(index)];
    if (e.op == Op::Num)
        return e.num;
    Env env(impl);
    env.paramsUnknown = true;
    const int64_t v = eval(index, env);
    if (!env.ok)
        return std::nullopt;
    return static_cast<double>(v);
}

// --- Parsing ---------------------------------------------------------------------------------

class Parser
{
public:
    // Parses text into impl, adding names and nodes to it as it goes; m_p is the offset reached
    // and moves forward except where item backtracks.
    Parser(std::string_view text, Impl &impl) : m_s(text), m_impl(impl) {}

    // Accepts, in this order: the general part in braces, an optional coding in angle brackets,
    // the bitstream, any definition blocks, then any parameter blocks; a definition block written
    // after parameters is rejected as unexpected text.
    bool protocol()
    {
        if (!generalSpec())
            return false;
        ws();
        if (peek('<')) {
            auto bs = bitspec();
            if (!bs)
                return false;
            m_impl.bitspec = bs;
        }
        if (!stream(m_impl.top))
            return false;
        ws();
        while (peek('{')) {
            if (!definitions())
                return false;
            ws();
        }
        while (peek('[')) {
            if (!parameters())
                return false;
            ws();
        }
        ws();
        if (m_p != m_s.size())
            return fail("unexpected text");
        return true;
    }

    /// The whole text as one expression: its node, or -1.
    int wholeExpression()
    {
        // Used by Expression::parse: text left after one expression is an error, so 'F+1 G' fails.
        const int e = expr();
        if (e < 0)
            return -1;
        ws();
        if (m_p != m_s.size()) {
            fail("unexpected text");
            return -1;
        }
        return e;
    }

    std::string error() const { return m_error; }

private:
    std::string_view m_s;
    size_t m_p = 0;
    Impl &m_impl;
    std::string m_error;

    // Records only the first error, with a 1-based position (offset 0 reads as character 1), and
    // returns false so callers can write return fail(...).
    bool fail(const std::string &why)
    {
        if (m_error.empty())
            m_error = why + " at character " + std::to_string(m_p + 1);
        return false;
    }
    void ws()
    {
        while (m_p < m_s.size()) {
            const char c = m_s[m_p];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_p;
            } else if (c == '/' && m_p + 1 < m_s.size() && m_s[m_p + 1] == '*') {
                const size_t end = m_s.find("*/", m_p + 2);
                m_p = end == std::string_view::npos ? m_s.size() : end + 2;
            } else {
                break;
            }
        }
    }
    // Looks past blanks and comments without consuming c, but leaves m_p after the skipped blanks.
    bool peek(char c)
    {
        ws();
        return m_p < m_s.size() && m_s[m_p] == c;
    }
    // Tells '::' from ':' and '==' from '=' before either is consumed.
    bool peek2(char c, char d)
    {
        ws();
        return m_p + 1 < m_s.size() && m_s[m_p] == c && m_s[m_p + 1] == d;
    }
    bool eat(char c)
    {
        if (!peek(c))
            return false;
        ++m_p;
        return true;
    }
    bool expect(char c)
    {
        if (eat(c))
            return true;
        return fail(std::string("'") + c + "' expected");
    }
    static bool isAlpha(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Returns an empty view without an error when no letter or underscore is there; callers that
    // need a name test for empty.
    std::string_view name()
    {
        ws();
        const size_t start = m_p;
        if (m_p < m_s.size() && isAlpha(m_s[m_p])) {
            while (m_p < m_s.size() && (isAlpha(m_s[m_p]) || isDigit(m_s[m_p])))
                ++m_p;
        }
        return m_s.substr(start, m_p - start);
    }

    // Reads 0x/0X hexadecimal, lowercase 0b binary, or a decimal with optional fraction; hex and
    // binary digits accumulate in uint64_t before becoming a double, so values above 2^53 lose low
    // bits.
    bool number(double &out)
    {
        ws();
        const size_t start = m_p;
        if (m_s.substr(m_p, 2) == "0x" || m_s.substr(m_p, 2) == "0X" ||
            m_s.substr(m_p, 2) == "0b") {
            const int base = m_s[m_p + 1] == 'b' ? 2 : 16;
            m_p += 2;
            uint64_t v = 0;
            size_t digits = 0;
            while (m_p < m_s.size()) {
                const char c = m_s[m_p];
                int d = -1;
                if (isDigit(c))
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0 || d >= base)
                    break;
                v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
                ++m_p;
                ++digits;
            }
            // A prefix with no digit after it, such as '0x)', is an error.
            if (digits == 0)
                return fail("digits expected");
            out = static_cast<double>(v);
            return true;
        }
        while (m_p < m_s.size() && isDigit(m_s[m_p]))
            ++m_p;
        // A fraction needs a digit after the point, so '5..9' reads 5 and leaves '..9' for a
        // range, while '.5' reads 0.5.
        if (m_p + 1 < m_s.size() && m_s[m_p] == '.' && isDigit(m_s[m_p + 1])) {
            ++m_p;
            while (m_p < m_s.size() && isDigit(m_s[m_p]))
                ++m_p;
        }
        if (m_p == start)
            return fail("number expected");
        out = std::strtod(std::string(m_s.substr(start, m_p - start)).c_str(), nullptr);
        return true;
    }

    // Reads a unit letter right at m_p without skipping blanks, so '10m' is milliseconds but '10
    // m' is not.
    char unitSuffix()
    {
        if (m_p < m_s.size() && (m_s[m_p] == 'm' || m_s[m_p] == 'u' || m_s[m_p] == 'p')) {
            // Not the start of a name ("msb").
            if (m_p + 1 < m_s.size() && (isAlpha(m_s[m_p + 1]) || isDigit(m_s[m_p + 1])))
                return 0;
            return m_s[m_p++];
        }
        return 0;
    }

    // Reads comma-separated entries: the words msb and lsb, a number with 'k' for the carrier in
    // kHz, a number with '%', which is skipped, or a unit with optional m/u/p suffix; an empty
    // '{}' fails since each entry needs a word or number.
    bool generalSpec()
    {
        if (!expect('{'))
            return false;
        bool unitSeen = false;
        do {
            ws();
            if (m_p < m_s.size() && isAlpha(m_s[m_p])) {
                const std::string_view w = name();
                if (w == "msb")
                    m_impl.msb = true;
                else if (w == "lsb")
                    m_impl.msb = false;
                else
                    return fail("unknown word in the general part");
                continue;
            }
            double v = 0;
            if (!number(v))
                return false;
            // The 'k' must follow the digits directly: '38.4k' sets 38400 Hz.
            if (m_p < m_s.size() && m_s[m_p] == 'k') {
                ++m_p;
                m_impl.carrierHz = v * 1000.0;
            } else if (m_p < m_s.size() && m_s[m_p] == '%') {
                ++m_p; // duty cycle: the board sends its own
            } else {
                const char u = unitSuffix();
                unitSeen = true;
                m_pendingUnit = v;
                m_pendingUnitKind = u;
            }
        } while (eat(','));
        if (!expect('}'))
            return false;
        // The last unit entry wins and is converted only after the closing brace, so a 'p' unit
        // uses the carrier wherever it was written: {26p,36k} gives 26*1e6/36000, about 722.2 µs.
        // A bare unit counts as microseconds.
        if (unitSeen) {
            m_impl.unitUs = 1.0;
            m_impl.unitUs =
                m_impl.durationUs(m_pendingUnit, m_pendingUnitKind == 0 ? 'u' : m_pendingUnitKind);
        }
        return true;
    }
    // Holds the last unit entry until the block closes.
    double m_pendingUnit = 1.0;
    char m_pendingUnitKind = 0;

    // Options are separated by '|' and the items of one option by ','; the option count must be a
    // power of two of at least 2, e.g. 4 options give 2 bits per symbol, while 3 options fail.
    std::shared_ptr<const BitSpec> bitspec()
    {
        if (!expect('<'))
            return nullptr;
        auto bs = std::make_shared<BitSpec>();
        do {
            Items option;
            do {
                if (!item(option))
                    return nullptr;
            } while (eat(','));
            bs->options.push_back(std::move(option));
        } while (eat('|'));
        if (!expect('>'))
            return nullptr;
        const size_t n = bs->options.size();
        int k = 0;
        // Smallest k with 2^k >= n; n is a power of two only when 2^k equals it.
        while ((size_t{1} << k) < n)
            ++k;
        if (n < 2 || (size_t{1} << k) != n) {
            fail("a bit coding needs 2, 4, 8 or 16 choices");
            return nullptr;
        }
        bs->bitsPerSymbol = k;
        return bs;
    }

    // Reads the marker right after ')' without skipping blanks: '*' Star, '+' Plus, a number
    // Count, a number with '+' CountPlus; anything else leaves the stream Once. '3+' gives
    // CountPlus with count 3.
    bool repeatMarker(Stream &s)
    {
        if (m_p < m_s.size() && m_s[m_p] == '*') {
            ++m_p;
            s.repeat = Repeat::Star;
        } else if (m_p < m_s.size() && m_s[m_p] == '+') {
            ++m_p;
            s.repeat = Repeat::Plus;
        } else if (m_p < m_s.size() && isDigit(m_s[m_p])) {
            double n = 0;
            if (!number(n))
                return false;
            s.count = static_cast<int>(n);
            s.repeat = Repeat::Count;
            if (m_p < m_s.size() && m_s[m_p] == '+') {
                ++m_p;
                s.repeat = Repeat::CountPlus;
            }
        }
        return true;
    }

    // Parses '(' items separated by commas ')', then its repeat marker; '()' is an empty stream.
    bool stream(Stream &s)
    {
        if (!expect('('))
            return false;
        if (!peek(')')) {
            do {
                if (!item(s.items))
                    return false;
            } while (eat(','));
        }
        if (!expect(')'))
            return false;
        return repeatMarker(s);
    }

    // Parses a bit field's width and shift after its value.
    bool bitField(Item &it)
    {
        // Width and shift go through unary(false), so each is a plain value that cannot itself be
        // a field; a '::' after the width is not taken as a shift.
        if (!expect(':'))
            return false;
        it.width = unary(false);
        if (it.width < 0)
            return false;
        if (peek(':') && !peek2(':', ':')) {
            ++m_p;
            it.shift = unary(false);
            if (it.shift < 0)
                return false;
        }
        it.kind = Item::Kind::BitField;
        return true;
    }

    // A duration is a parenthesised expression, a bare name or a number, followed by an optional
    // unit letter; '(2*T)m' gives an expression node in milliseconds.
    bool duration(Item &it, Item::Kind kind)
    {
        ws();
        if (peek('(')) {
            ++m_p;
            it.expr = expr();
            if (it.expr < 0 || !expect(')'))
                return false;
        } else if (m_p < m_s.size() && isAlpha(m_s[m_p])) {
            Expr e;
            e.op = Op::Name;
            e.var = m_impl.var(name());
            it.expr = m_impl.add(e);
        } else {
            Expr e;
            if (!number(e.num))
                return false;
            it.expr = m_impl.add(e);
        }
        it.unit = unitSuffix();
        it.kind = kind;
        return true;
    }

    // Parses one stream element, choosing its kind from the first character; out is appended only
    // on success.
    bool item(Items &out)
    {
        ws();
        if (m_p >= m_s.size())
            return fail("unexpected end");
        Item it;
        const char c = m_s[m_p];
        if (c == '(') {
            // A parenthesised expression as a bit field's value, or a nested stream.
            const size_t save = m_p;
            // The attempt as a bit field may record an error and move m_p; both are restored
            // before the text is read again as a nested stream.
            const std::string saveError = m_error;
            ++m_p;
            const int e = expr();
            // Taken as a bit field only when ')' is followed by a single ':', e.g. '(F+1):8';
            // '(A,B)' and '(F)*' fall through to a stream.
            if (e >= 0 && eat(')') && peek(':') && !peek2(':', ':')) {
                it.expr = e;
                if (!bitField(it))
                    return false;
                out.push_back(std::move(it));
                return true;
            }
            m_p = save;
            m_error = saveError;
            auto s = std::make_shared<Stream>();
            if (!stream(*s))
                return false;
            it.kind = Item::Kind::Stream;
            it.stream = s;
        } else if (c == '<') {
            auto bs = bitspec();
            if (!bs)
                return false;
            auto s = std::make_shared<Stream>();
            if (!stream(*s))
                return false;
            s->bitspec = bs;
            it.kind = Item::Kind::Stream;
            it.stream = s;
        } else if (c == '[') {
            it.kind = Item::Kind::Variation;
            while (eat('[')) {
                Items alt;
                if (!peek(']')) {
                    do {
                        if (!item(alt))
                            return false;
                    } while (eat(','));
                }
                if (!expect(']'))
                    return false;
                it.alternatives.push_back(std::move(alt));
            }
        } else if (c == '^') {
            ++m_p;
            if (!duration(it, Item::Kind::Extent))
                return false;
        } else if (c == '-') {
            ++m_p;
            if (!duration(it, Item::Kind::Gap))
                return false;
        } else if (c == '~') {
            ++m_p;
            it.inv = true;
            it.expr = primary();
            if (it.expr < 0 || !bitField(it))
                return false;
        } else if (isAlpha(c)) {
            const size_t save = m_p;
            const std::string_view n = name();
            // 'T=...' assigns at render time; '==' is not taken as an assignment.
            if (peek('=') && !peek2('=', '=')) {
                ++m_p;
                it.kind = Item::Kind::Assign;
                it.var = m_impl.var(n);
                it.expr = expr();
                if (it.expr < 0)
                    return false;
            } else if (peek(':')) {
                Expr e;
                e.op = Op::Name;
                e.var = m_impl.var(n);
                it.expr = m_impl.add(e);
                if (!bitField(it))
                    return false;
            } else {
                // Anything else is a flash of that name's value, read again from the start of the
                // name.
                m_p = save;
                if (!duration(it, Item::Kind::Flash))
                    return false;
            }
        } else if (isDigit(c) || c == '.') {
            const size_t save = m_p;
            double v = 0;
            if (!number(v))
                return false;
            // A number followed by a single ':' is a constant field such as '0:8'; otherwise it is
            // re-read as a flash so its unit letter is taken.
            if (peek(':') && !peek2(':', ':')) {
                Expr e;
                e.num = v;
                it.expr = m_impl.add(e);
                if (!bitField(it))
                    return false;
            } else {
                m_p = save;
                if (!duration(it, Item::Kind::Flash))
                    return false;
            }
        } else {
            return fail(std::string("unexpected '") + c + "'");
        }
        out.push_back(std::move(it));
        return true;
    }

    // Parses '{A=expr, B=expr}'; '{}' is allowed and a later definition of a name replaces the
    // earlier one.
    bool definitions()
    {
        if (!expect('{'))
            return false;
        if (!peek('}')) {
            do {
                const std::string_view n = name();
                if (n.empty() || !expect('='))
                    return fail("definition expected");
                const int e = expr();
                if (e < 0)
                    return false;
                m_impl.definitions[m_impl.var(n)] = e;
            } while (eat(','));
        }
        return expect('}');
    }

    // Parses '[name:min..max=default, ...]'; an '@' after the name is accepted and ignored, min
    // and max are truncated to integers, and a default's source text is kept as written.
    bool parameters()
    {
        if (!expect('['))
            return false;
        do {
            Parameter p;
            p.name = std::string(name());
            if (p.name.empty())
                return fail("parameter name expected");
            eat('@');
            if (!expect(':'))
                return false;
            double lo = 0;
            double hi = 0;
            // The first '.' is eaten after number() stopped before it, since a point followed by
            // another point is no fraction.
            if (!number(lo) || !eat('.') || !expect('.') || !number(hi))
                return fail("range expected");
            p.min = static_cast<int64_t>(lo);
            p.max = static_cast<int64_t>(hi);
            const int v = m_impl.var(p.name);
            if (eat('=')) {
                ws();
                const size_t start = m_p;
                const int e = expr();
                if (e < 0)
                    return false;
                p.hasDefault = true;
                p.defaultText = std::string(m_s.substr(start, m_p - start));
                m_impl.paramDefaults[v] = e;
            }
            m_impl.params.push_back(p);
            m_impl.paramVars.push_back(v);
        } while (eat(','));
        return expect(']');
    }

    // Expressions, loosest binding first; each returns the node or -1.
    int binary(int (Parser::*next)(), std::initializer_list<std::pair<const char *, Op>> ops)
    {
        int left = (this->*next)();
        while (left >= 0) {
            ws();
            bool found = false;
            for (const auto &[text, op] : ops) {
                const std::string_view t(text);
                if (m_s.substr(m_p, t.size()) != t)
                    continue;
                // "*" is not "**", "<" alone is no operator here.
                if (t == "*" && m_s.substr(m_p, 2) == "**")
                    continue;
                m_p += t.size();
                const int right = (this->*next)();
                if (right < 0)
                    return -1;
                Expr e;
                e.op = op;
                e.a = left;
                e.b = right;
                left = m_impl.add(e);
                found = true;
                break;
            }
            if (!found)
                break;
        }
        return left;
    }
    // Levels from loosest: | then ^ then & then << >> then + - then * / % then ** then the prefix
    // operators.
    int expr() { return binary(&Parser::xorExpr, {{"|", Op::Or}}); }
    int xorExpr() { return binary(&Parser::andExpr, {{"^", Op::Xor}}); }
    int andExpr() { return binary(&Parser::shiftExpr, {{"&", Op::And}}); }
    int shiftExpr() { return binary(&Parser::addExpr, {{"<<", Op::Shl}, {">>", Op::Shr}}); }
    int addExpr() { return binary(&Parser::mulExpr, {{"+", Op::Add}, {"-", Op::Sub}}); }
    int mulExpr()
    {
        return binary(&Parser::powExpr, {{"*", Op::Mul}, {"/", Op::Div}, {"%", Op::Mod}});
    }
    int powExpr() { return binary(&Parser::unaryWithFields, {{"**", Op::Pow}}); }
    int unaryWithFields() { return unary(true); }

    // Parses prefix '-', '~' and '#', each applying to the unary that follows; with fields allowed
    // a primary may carry ':' width parts, so '-F:4' negates the 4-bit field.
    int unary(bool fields)
    {
        ws();
        if (m_p < m_s.size()) {
            const char c = m_s[m_p];
            Op op = Op::Num;
            if (c == '-')
                op = Op::Neg;
            else if (c == '~')
                op = Op::Not;
            else if (c == '#')
                op = Op::Pop;
            if (op != Op::Num) {
                ++m_p;
                // "~F:4" complements the field, as in a frame.
                if (op == Op::Not && fields) {
                    const int inner = postfix(true);
                    if (inner < 0)
                        return -1;
                    Expr &ie = m_impl.exprs[static_cast<size_t>(inner)];
                    // A field operand only toggles its own inv flag, so the complement is taken
                    // before the bits are cut and the result stays within the width: with F 5,
                    // '~F:4' is 10.
                    if (ie.op == Op::Field) {
                        ie.inv = !ie.inv;
                        return inner;
                    }
                    Expr e;
                    e.op = op;
                    e.a = inner;
                    return m_impl.add(e);
                }
                const int inner = unary(fields);
                if (inner < 0)
                    return -1;
                Expr e;
                e.op = op;
                e.a = inner;
                return m_impl.add(e);
            }
        }
        return postfix(fields);
    }

    // After a primary, '::' makes an InfField with its shift and ':' a Field with width and
    // optional shift, e.g. 'F:-8:2'; this happens only with fields allowed.
    int postfix(bool fields)
    {
        const int p = primary();
        if (p < 0 || !fields)
            return p;
        if (peek2(':', ':')) {
            m_p += 2;
            Expr e;
            e.op = Op::InfField;
            e.a = p;
            e.c = unary(false);
            return e.c < 0 ? -1 : m_impl.add(e);
        }
        if (peek(':')) {
            ++m_p;
            Expr e;
            e.op = Op::Field;
            e.a = p;
            e.b = unary(false);
            if (e.b < 0)
                return -1;
            if (peek(':') && !peek2(':', ':')) {
                ++m_p;
                e.c = unary(false);
                if (e.c < 0)
                    return -1;
            }
            return m_impl.add(e);
        }
        return p;
    }

    // A parenthesised expression, a name, or a number starting with a digit; the parentheses add
    // no node.
    int primary()
    {
        ws();
        if (m_p >= m_s.size()) {
            fail("value expected");
            return -1;
        }
        const char c = m_s[m_p];
        if (c == '(') {
            ++m_p;
            const int e = expr();
            if (e < 0 || !expect(')'))
                return -1;
            return e;
        }
        if (isAlpha(c)) {
            Expr e;
            e.op = Op::Name;
            e.var = m_impl.var(name());
            return m_impl.add(e);
        }
        if (isDigit(c)) {
            Expr e;
            if (!number(e.num))
                return -1;
            return m_impl.add(e);
        }
        fail("value expected");
        return -1;
    }
};

// --- Rendering -------------------------------------------------------------------------------

struct RenderState
{
    // State of one render: env holds parameter values and assignments, levels the output as signed
    // microseconds (marks positive, spaces negative), elapsed their total magnitude, holdUs how
    // long open repeats keep going and minGapUs the shortest gap an extent may leave.
    const Impl &impl;
    Env env;
    double holdUs = 0;
    double minGapUs = 0;
    std::vector<double> levels;
    double elapsed = 0;
    /// The bit codings around a stream with its own: a choice of that coding that holds bit fields
    /// renders them with the one around it (Zenith's <1:2|2:2>).
    std::vector<const BitSpec *> outer;

    explicit RenderState(const Impl &i) : impl(i), env(i) {}

    // Skips zero and merges a duration into the last level of the same sign: levels {560,-560}
    // plus -1690 become {560,-2250}, so marks and spaces alternate in levels.
    void add(double us)
    {
        if (us == 0)
            return;
        if (!levels.empty() && (levels.back() > 0) == (us > 0))
            levels.back() += us;
        else
            levels.push_back(us);
        elapsed += std::abs(us);
    }
};

void renderItems(const Items &items, const BitSpec *bs, RenderState &st, double &extentStart,
                 int pass);

// Renders a stream with its own coding if it has one, else with bs; while it runs, bs waits on
// st.outer and the Pop guard takes it off on every return.
void renderStream(const Stream &s, const BitSpec *bs, RenderState &st)
{
    const BitSpec *own = s.bitspec ? s.bitspec.get() : bs;
    if (s.bitspec)
        st.outer.push_back(bs);
    struct Pop
    {
        RenderState &st;
        bool pop;
        ~Pop()
        {
            if (pop)
                st.outer.pop_back();
        }
    } pop{st, s.bitspec != nullptr};
    // Completed passes, handed to renderItems so a variation picks its first alternative on pass 0
    // and its second after.
    int passes = 0;
    // One pass; extents inside it measure from the pass's start. It reports whether time was
    // added, so an open repeat whose body renders nothing stops instead of looping.
    const auto once = [&]() {
        const double start = st.elapsed;
        double extentStart = st.elapsed;
        renderItems(s.items, own, st, extentStart, passes);
        ++passes;
        return st.elapsed > start;
    };
    switch (s.repeat) {
    case Repeat::Once:
        once();
        break;
    case Repeat::Count:
        // Count stops early at the first error.
        for (int i = 0; i < s.count && st.env.ok; ++i)
            once();
        break;
    case Repeat::Star:
    case Repeat::Plus:
    case Repeat::CountPlus: {
        // Open repeats run their minimum passes, then more while the whole signal so far is
        // shorter than holdUs: with hold 200000 µs and a 108000 µs first frame, repeats follow
        // until elapsed reaches 200000.
        int min = s.repeat == Repeat::Star ? 0 : s.repeat == Repeat::Plus ? 1 : s.count;
        // A press sends something: a signal that is all repeat sends it once for a tap.
        if (st.elapsed == 0)
            min = std::max(min, 1);
        while (st.env.ok && (passes < min || st.elapsed < st.holdUs)) {
            if (!once())
                break;
        }
        break;
    }
    }
}

// Sends a field as w/k symbols of k bits each; the order is the general one, flipped for a
// negative width, so fieldValue gets |width| and does not mirror. With lsb order, width 8, k 1 and
// value 0x05, symbols go out 1,0,1,0,0,0,0,0.
void renderField(const Item &it, const BitSpec *bs, RenderState &st)
{
    if (bs == nullptr) {
        st.env.fail("a bit field without bit coding");
        return;
    }
    const int64_t width = eval(it.width, st.env);
    const int64_t shift = it.shift >= 0 ? eval(it.shift, st.env) : 0;
    const int64_t raw = eval(it.expr, st.env);
    if (!st.env.ok)
        return;
    const int w = static_cast<int>(std::min<int64_t>(std::abs(width), kMaxBits));
    const bool msb = st.impl.msb != (width < 0);
    const uint64_t v = static_cast<uint64_t>(fieldValue(raw, it.inv, std::abs(width), shift));
    const int k = bs->bitsPerSymbol;
    // A width that is not a multiple of k, such as 5 with 2-bit symbols, fails rather than sending
    // a partial symbol.
    if (w % k != 0) {
        st.env.fail("a bit field's width is no multiple of its symbols' bits");
        return;
    }
    for (int j = 0; j < w / k; ++j) {
        // With msb order and k 2 over width 8, the symbols start at bits 6, 4, 2, 0.
        const int at = msb ? w - (j + 1) * k : j * k;
        const size_t sym = static_cast<size_t>((v >> at) & maskOf(k));
        // Extents inside an option measure from the symbol's own start, and the local copy keeps
        // that from touching the caller's extent start.
        double ignored = st.elapsed;
        // An option is rendered with the coding around this stream's own, so that coding is popped
        // off st.outer for the call and put back after; pass 0 makes variations inside an option
        // take their first alternative.
        const bool nested = !st.outer.empty();
        const BitSpec *parent = nested ? st.outer.back() : nullptr;
        if (nested)
            st.outer.pop_back();
        renderItems(bs->options[sym], parent, st, ignored, 0);
        if (nested)
            st.outer.push_back(parent);
    }
}

// Renders items in order and stops at the first evaluation error; extentStart is shared with the
// caller, so an extent counts from the pass start or from the previous extent.
void renderItems(const Items &items, const BitSpec *bs, RenderState &st, double &extentStart,
                 int pass)
{
    for (const Item &it : items) {
        if (!st.env.ok)
            return;
        switch (it.kind) {
        case Item::Kind::Flash:
        case Item::Kind::Gap: {
            const Expr &e = st.impl.exprs[static_cast<size_t>(it.expr)];
            // A plain number keeps its fraction, e.g. 0.5 units; any other expression is truncated
            // to an integer by eval.
            const double v = e.op == Op::Num ? e.num : static_cast<double>(eval(it.expr, st.env));
            const double us = st.impl.durationUs(v, it.unit);
            st.add(it.kind == Item::Kind::Flash ? us : -us);
            break;
        }
        case Item::Kind::Extent: {
            const Expr &e = st.impl.exprs[static_cast<size_t>(it.expr)];
            const double v = e.op == Op::Num ? e.num : static_cast<double>(eval(it.expr, st.env));
            // Time still owed to reach the extent, e.g. an extent of 108000 µs after 67500 µs of
            // frame leaves 40500.
            const double left = st.impl.durationUs(v, it.unit) - (st.elapsed - extentStart);
            // With a shortest gap, the space the gap extends counts towards it.
            const double running =
                (!st.levels.empty() && st.levels.back() < 0) ? -st.levels.back() : 0.0;
            // With minGapUs 20000, left 5000 and a 600 µs space already running, 19400 is added so
            // the space totals 20000; without minGapUs, a frame that overran its extent gets
            // kMinGapUs.
            st.add(-(st.minGapUs > 0 ? std::max(left, st.minGapUs - running)
                     : left > 0      ? left
                                     : kMinGapUs));
            // A later extent in the same pass measures from here.
            extentStart = st.elapsed;
            break;
        }
        case Item::Kind::BitField:
            renderField(it, bs, st);
            break;
        case Item::Kind::Stream:
            renderStream(*it.stream, bs, st);
            break;
        case Item::Kind::Assign:
            // Evaluated now, so it changes what later items and later passes see, as a toggle
            // written after the fields does.
            st.env.assign(it.var, eval(it.expr, st.env));
            break;
        case Item::Kind::Variation: {
            if (it.alternatives.empty())
                break;
            // Pass 0 takes the first alternative and later passes the second, or the only one when
            // just one was written; alternatives past the second are not rendered.
            const size_t n =
                std::min(static_cast<size_t>(pass > 0 ? 1 : 0), it.alternatives.size() - 1);
            renderItems(it.alternatives[n], bs, st, extentStart, pass);
            break;
        }
        }
    }
}

} // namespace

// --- Matching --------------------------------------------------------------------------------

struct Program::Template
{
    // Dur is a fixed signed duration, Extent pads the frame to a total, and Bits is one symbol
    // chosen from a coding.
    enum class Kind { Dur, Extent, Bits };
    // One element of the linear frame the Matcher walks.
    struct Elem
    {
        Kind kind = Kind::Dur;
        double us = 0;                 // Dur: signed; Extent: the extent
        std::vector<double> durations; // Dur: {us}
        int coding = -1;               // Bits: index into codings
        // For Bits, the index in fields of the field this symbol belongs to.
        int field = -1;
        int fixed = -1;   // Bits of a constant field: the one choice
        bool end = false; // a space that ends the template: as long as it likes
    };
    // A bit field laid out as symbols; elems holds the indices of its Bits elements in sending
    // order, and match reassembles the received value from their choices.
    struct Field
    {
        int expr = -1;
        bool inv = false;
        int width = 0; // bits
        // The constant shift in bits; msb is the sending order after applying reversed.
        int shift = 0;
        bool msb = false;
        bool reversed = false;
        // Bits per symbol of the field's coding.
        int k = 1;
        int directVar = -1; // a parameter taken as it is
        std::vector<int> elems;
    };
    std::vector<Elem> elems;
    std::vector<Field> fields;
    // Each coding's options as signed microsecond lists; specKeys[i] is the BitSpec codings[i]
    // came from, compared by pointer so a coding used twice is converted once.
    std::vector<std::vector<std::vector<double>>> codings;
    std::vector<const BitSpec *> specKeys;
    std::vector<std::pair<int, int>> assigns; ///< variable, value: set for the whole frame
    /// The shortest mark and space the template holds: a run that has less than that left
    /// beyond what it gave cannot give another piece.
    double shortestMark = 0;
    double shortestSpace = 0;
    // Derives what the matcher and match use to reject early: the first mark's bounds, the
    // shortest mark and space, and for frames ending in a long gap the mark count and gap
    // threshold; it is rerun whenever elems change.
    void measure()
    {
        // 1e12 stands for no such duration and stays when the template holds none.
        shortestMark = shortestSpace = 1e12;
        leadMark = 0;
        leadAlone = false;
        if (!elems.empty() && elems[0].kind == Kind::Dur && elems[0].us > 0) {
            leadMark = leadMarkMax = elems[0].us;
            // A following space means no other mark joins the leader in the capture's run, so an
            // upper bound holds.
            leadAlone = elems.size() > 1 && elems[1].kind == Kind::Dur && elems[1].us < 0;
        } else if (!elems.empty() && elems[0].kind == Kind::Bits) {
            // Bits first: every choice that may come must open with a mark of its own.
            const Elem &e = elems[0];
            const std::vector<std::vector<double>> &options =
                codings[static_cast<size_t>(e.coding)];
            double lo = 1e12;
            double hi = 0;
            bool usable = true;
            // Options {560,-560} and {560,-1690} give a leader from 560 to 560 µs, alone; a pinned
            // symbol considers only its own option.
            for (size_t o = 0; o < options.size(); ++o) {
                if (e.fixed >= 0 && static_cast<int>(o) != e.fixed)
                    continue;
                const std::vector<double> &d = options[o];
                if (d.size() < 2 || d[0] <= 0 || d[1] >= 0) {
                    usable = false;
                } else {
                    lo = std::min(lo, d[0]);
                    hi = std::max(hi, d[0]);
                }
            }
            if (usable && hi > 0) {
                leadMark = lo;
                leadMarkMax = hi;
                leadAlone = true;
            }
        }
        const auto see = [this](double d) {
            if (d > 0)
                shortestMark = std::min(shortestMark, d);
            else if (d < 0)
                shortestSpace = std::min(shortestSpace, -d);
        };
        // Every option of each coding counts here, even those a pinned symbol excludes.
        for (const Elem &e : elems) {
            if (e.kind == Kind::Dur)
                see(e.us);
            if (e.kind == Kind::Bits)
                for (const std::vector<double> &o : codings[static_cast<size_t>(e.coding)])
                    for (double d : o)
                        see(d);
        }
        // A frame that ends with a gap longer than any space inside it has at most `maxMarks`
        // marks before a space of `gapThreshold`: a capture with more there cannot match,
        // which is told without walking the frame (a 48-bit NEC frame against every 32-bit
        // entry).
        maxMarks = 0;
        double longest = 0;      // µs a frame can last up to its end
        double longestSpace = 0; // nominal, inside the frame, adjacent spaces run together
        double run = 0;          // the space running at this point, at its longest
        bool ended = false;
        // Walks to the first end space or extent, adding the longest each element can last and the
        // most marks any option has; run carries spaces across elements because adjacent spaces
        // merge into one capture run.
        for (const Elem &e : elems) {
            if (e.end || e.kind == Kind::Extent) {
                // The gap the frame's first part ends with is at least half its shortest
                // nominal length (an extent inside a frame is held to more than that).
                ended = true;
                // An extent's gap is what it leaves after the longest frame before it: an extent
                // of 108000 after at most 67500 gives 40500 and a threshold of 20250, and an end
                // space of 40000 gives 20000.
                const double gap = e.kind == Kind::Extent ? e.us - longest : -e.us;
                gapThreshold = 0.5 * gap;
                break;
            }
            if (e.kind == Kind::Dur) {
                longest += std::abs(e.us);
                if (e.us > 0) {
                    ++maxMarks;
                    run = 0;
                } else {
                    run -= e.us;
                    longestSpace = std::max(longestSpace, run);
                }
            } else if (e.kind == Kind::Bits) {
                double most = 0;
                int marks = 0;
                double nextRun = 0;
                for (const std::vector<double> &o : codings[static_cast<size_t>(e.coding)]) {
                    double sum = 0;
                    int m = 0;
                    double r = run;
                    for (double d : o) {
                        sum += std::abs(d);
                        if (d > 0) {
                            ++m;
                            r = 0;
                        } else {
                            r -= d;
                            longestSpace = std::max(longestSpace, r);
                        }
                    }
                    nextRun = std::max(nextRun, r);
                    most = std::max(most, sum);
                    marks = std::max(marks, m);
                }
                run = nextRun;
                longest += most;
                maxMarks += marks;
            }
        }
        // Measured spaces inside the frame stay below the threshold (with room for a
        // tolerance of 30 % and 80 us beyond any the decoder allows).
        boundedMarks = ended && longestSpace * 1.35 + 100 < gapThreshold;
    }
    // Set by measure(); gapThreshold stays 0 and boundedMarks false when the frame has no end
    // space or extent. With a longest inner space of 1690, 1690*1.35+100 = 2381.5 must stay below
    // the threshold for boundedMarks.
    int maxMarks = 0;
    double gapThreshold = 0;
    bool boundedMarks = false;
    double leadMark = 0;    ///< the frame's first mark (the shortest it may be) when known
    double leadMarkMax = 0; ///< and the longest
    bool leadAlone = false; ///< a space follows it, so the run holds it alone
};

namespace {

using Template = Program::Template;

// Lays a parsed item tree out as a Template of constant durations and symbols, as one frame would
// be sent; anything that needs a parameter value to know a duration or width clears ok and the
// result is dropped.
struct Flattener
{
    const Impl &impl;
    Template t;
    bool ok = true;
    // Open repeats met on the way, for pieces of their own.
    std::vector<const Stream *> repeats;

    // Returns the coding's index in t.codings, converting it on first use; an option holding
    // anything but flashes and gaps, or a duration that is not constant, clears ok and gives -1.
    int codingIndex(const BitSpec *bs)
    {
        for (size_t i = 0; i < t.specKeys.size(); ++i)
            if (t.specKeys[i] == bs)
                return static_cast<int>(i);
        std::vector<std::vector<double>> options;
        for (const Items &o : bs->options) {
            std::vector<double> durations;
            for (const Item &it : o) {
                if (it.kind != Item::Kind::Flash && it.kind != Item::Kind::Gap) {
                    ok = false;
                    return -1;
                }
                const std::optional<double> v = constant(impl, it.expr);
                if (!v) {
                    ok = false;
                    return -1;
                }
                const double us = impl.durationUs(*v, it.unit);
                durations.push_back(it.kind == Item::Kind::Flash ? us : -us);
            }
            options.push_back(std::move(durations));
        }
        t.codings.push_back(std::move(options));
        t.specKeys.push_back(bs);
        return static_cast<int>(t.codings.size() - 1);
    }

    // Appends elements for list with bs as the coding in effect; a counted stream is laid out once
    // whatever its count, and a variation contributes only its first alternative.
    void items(const Items &list, const BitSpec *bs, bool inRepeat)
    {
        for (const Item &it : list) {
            if (!ok)
                return;
            switch (it.kind) {
            case Item::Kind::Flash:
            case Item::Kind::Gap:
            case Item::Kind::Extent: {
                const std::optional<double> v = constant(impl, it.expr);
                if (!v) {
                    ok = false;
                    return;
                }
                Template::Elem e;
                const double us = impl.durationUs(*v, it.unit);
                e.kind =
                    it.kind == Item::Kind::Extent ? Template::Kind::Extent : Template::Kind::Dur;
                // Extents stay positive, flashes positive and gaps negative; durations holds the
                // one value so walk treats Dur like a one-option symbol.
                e.us = it.kind == Item::Kind::Flash ? us : (it.kind == Item::Kind::Gap ? -us : us);
                e.durations = {e.us};
                t.elems.push_back(e);
                break;
            }
            case Item::Kind::BitField:
                field(it, bs);
                break;
            case Item::Kind::Stream: {
                const Stream &s = *it.stream;
                const BitSpec *own = s.bitspec ? s.bitspec.get() : bs;
                // Open repeats are recorded so parse can make a template of each alone; a starred
                // one after other elements is skipped here, while one at the start, a Plus or a
                // CountPlus is laid out once.
                const bool open = s.repeat == Repeat::Star || s.repeat == Repeat::Plus ||
                                  s.repeat == Repeat::CountPlus;
                if (open)
                    repeats.push_back(&s);
                // What repeats after a frame (a repeat code) is no part of the frame.
                if (s.repeat == Repeat::Star && !t.elems.empty())
                    break;
                items(s.items, own, inRepeat || open);
                break;
            }
            case Item::Kind::Assign:
                // Before any field: it holds for the frame (a variation's T=0); after them it
                // prepares the next press (T=1-T) and is no part of this frame.
                if (t.elems.empty() ||
                    std::none_of(t.elems.begin(), t.elems.end(), [](const Template::Elem &e) {
                        return e.kind == Template::Kind::Bits;
                    }))
                    t.assigns.emplace_back(it.var, it.expr);
                break;
            case Item::Kind::Variation:
                if (!it.alternatives.empty())
                    items(it.alternatives.front(), bs, inRepeat);
                break;
            }
        }
    }

    // Turns a bit field into one Bits element per symbol; width and shift must be constants with
    // |width| from 1 to 64 and a multiple of the coding's bits per symbol, otherwise ok is
    // cleared.
    void field(const Item &it, const BitSpec *bs)
    {
        if (bs == nullptr) {
            ok = false;
            return;
        }
        const std::optional<double> width = constant(impl, it.width);
        const std::optional<double> shift =
            it.shift >= 0 ? constant(impl, it.shift) : std::optional<double>(0);
        if (!width || !shift || std::abs(*width) > kMaxBits || *width == 0) {
            ok = false;
            return;
        }
        Template::Field f;
        f.expr = it.expr;
        f.inv = it.inv;
        f.width = static_cast<int>(std::abs(*width));
        f.shift = static_cast<int>(*shift);
        f.reversed = *width < 0;
        f.msb = impl.msb != f.reversed;
        f.k = bs->bitsPerSymbol;
        if (f.width % f.k != 0) {
            ok = false;
            return;
        }
        const Expr &e = impl.exprs[static_cast<size_t>(it.expr)];
        // A value that is a bare parameter name is read straight from the received bits in match;
        // other values are only checked there.
        const bool isParam =
            e.op == Op::Name &&
            std::find(impl.paramVars.begin(), impl.paramVars.end(), e.var) != impl.paramVars.end();
        if (isParam)
            f.directVar = e.var;
        const std::optional<double> fixedValue = constant(impl, it.expr);
        const int coding = codingIndex(bs);
        if (coding < 0)
            return;
        // The field's index before it is pushed, which its elements record.
        const int index = static_cast<int>(t.fields.size());
        uint64_t fixed = 0;
        // A constant value pins each symbol: fieldValue mirrors it for a negative width, matching
        // render's flipped order, so with lsb order, width -4 and value 1 it gives 0b1000 and
        // symbols 0,0,0,1, as render sends.
        if (fixedValue) {
            fixed = static_cast<uint64_t>(fieldValue(static_cast<int64_t>(*fixedValue), f.inv,
                                                     f.reversed ? -f.width : f.width, f.shift));
        }
        for (int j = 0; j < f.width / f.k; ++j) {
            Template::Elem el;
            el.kind = Template::Kind::Bits;
            el.coding = coding;
            el.field = index;
            if (fixedValue) {
                // fieldValue reversed the bits already; they go out in the general order.
                const int at = impl.msb ? f.width - (j + 1) * f.k : j * f.k;
                el.fixed = static_cast<int>((fixed >> at) & maskOf(f.k));
            }
            f.elems.push_back(static_cast<int>(t.elems.size()));
            t.elems.push_back(el);
        }
        t.fields.push_back(f);
    }
};

// The last space of a template ends the frame; so do the spaces after which it may be cut.
void markEnd(Template &t)
{
    // Scans back from the end: the first space or extent found is marked only if no mark or symbol
    // comes after it, so only a trailing space or extent gets end, which the Matcher lets run as
    // long as the capture has.
    for (size_t i = t.elems.size(); i-- > 0;) {
        Template::Elem &e = t.elems[i];
        if (e.kind == Template::Kind::Extent || (e.kind == Template::Kind::Dur && e.us < 0)) {
            e.end = true;
            return;
        }
        if (e.kind == Template::Kind::Dur && e.us > 0)
            return; // ends with a mark: the capture's end or a gap follows anyway
        if (e.kind == Template::Kind::Bits)
            return;
    }
}

// True when some field of t takes the named parameter directly and has at least one symbol.
bool carries(const Impl &impl, const Template &t, std::string_view name)
{
    for (const Template::Field &f : t.fields)
        if (f.directVar >= 0 && impl.names[static_cast<size_t>(f.directVar)] == name &&
            !f.elems.empty())
            return true;
    return false;
}

// The template keeps only elements [from, to) and the fields they hold.
Template piece(const Template &whole, size_t from, size_t to)
{
    // Codings are copied whole so coding indices keep their meaning; fields are renumbered in
    // order of first use, end flags are cleared and recomputed, and measure runs again for the new
    // span.
    Template t;
    t.codings = whole.codings;
    t.specKeys = whole.specKeys;
    t.assigns = whole.assigns;
    std::vector<int> fieldMap(whole.fields.size(), -1);
    for (size_t i = from; i < to; ++i) {
        Template::Elem e = whole.elems[i];
        e.end = false;
        if (e.kind == Template::Kind::Bits) {
            int &mapped = fieldMap[static_cast<size_t>(e.field)];
            if (mapped < 0) {
                mapped = static_cast<int>(t.fields.size());
                Template::Field f = whole.fields[static_cast<size_t>(e.field)];
                f.elems.clear();
                t.fields.push_back(f);
            }
            e.field = mapped;
            t.fields[static_cast<size_t>(mapped)].elems.push_back(static_cast<int>(t.elems.size()));
        }
        t.elems.push_back(e);
    }
    markEnd(t);
    t.measure();
    return t;
}

struct Cursor
{
    // Position in the capture: runs alternate mark and space with marks at even indices, used is
    // how much of the current run earlier elements took, elapsed the nominal time walked, and
    // extentStart where the current extent counts from.
    size_t run = 0;
    double used = 0;
    double elapsed = 0;
    double extentStart = 0;
    // False until the first mark, so spaces before it are not matched against the capture.
    bool started = false;
};

class Matcher
{
public:
    // Checks a template against the runs from one start by depth-first search; m_symbols is
    // resized and zeroed for this template and holds the option chosen at each Bits element once
    // run() succeeds.
    Matcher(const Template &t, const std::vector<double> &runs, const Tolerance &tol)
        : m_t(t), m_runs(runs), m_tol(tol), m_symbols(buffer())
    {
        m_symbols.assign(t.elems.size(), 0);
    }

    // An odd start puts a space run first, where the first mark cannot match.
    bool run(size_t start)
    {
        Cursor c;
        c.run = start;
        return step(0, c);
    }
    // The choices of the last successful run; the buffer is shared per thread, so it is read
    // before another Matcher is made on that thread.
    const std::vector<int> &symbols() const { return m_symbols; }

private:
    const Template &m_t;
    const std::vector<double> &m_runs;
    Tolerance m_tol;
    std::vector<int> &m_symbols;
    // The choices made, kept from one match to the next: a capture is tried against every
    // template at every frame start, and most fail at once.
    static std::vector<int> &buffer()
    {
        thread_local std::vector<int> symbols;
        return symbols;
    }
    // Each step and walk call spends one; when it runs out the search reports no match.
    int m_budget = 20000; // steps: a capture cannot make a match take long

    // With relative 0.3 and absolute 80 µs, a nominal 560 accepts 312 to 808.
    bool near(double measured, double nominal) const
    {
        return std::abs(measured - nominal) <= m_tol.relative * nominal + m_tol.absoluteUs;
    }

    // An ending gap is taken when the capture ends here, or when the current run is a space with
    // at least half the nominal length left; the whole run is consumed since a gap may be any
    // longer. Nominal 40000 accepts a 25000 run but not 15000.
    bool gap(Cursor &c, double nominal) const
    {
        c.elapsed += nominal;
        if (c.run >= m_runs.size())
            return true; // the capture ends here
        if (c.run % 2 == 0)
            return false;
        const double left = m_runs[c.run] - c.used;
        if (left < 0.5 * nominal)
            return false;
        ++c.run;
        c.used = 0;
        return true;
    }

    // Takes duration `d` (a mark > 0, a space < 0) from the capture. A run near the sum of
    // what it has given so far may also hold more of the same level; both readings are
    // returned (`count` 2: whole in `a`, part in `b`) and the search tries them in turn.
    int consume(const Cursor &c, double d, bool end, Cursor &a, Cursor &b) const
    {
        // a is the whole reading and b the partial one; the run index's parity decides whether it
        // is a mark or a space.
        a = c;
        if (d < 0 && !c.started) {
            // Before the first mark: in the gap before the frame or before the capture.
            a.elapsed -= d;
            return 1;
        }
        if (end && d < 0)
            return gap(a, -d) ? 1 : 0;
        if (c.run >= m_runs.size())
            return 0;
        const bool isMark = c.run % 2 == 0;
        if ((d > 0) != isMark)
            return 0;
        const double total = c.used + std::abs(d);
        const double measured = m_runs[c.run];
        a.elapsed += std::abs(d);
        if (d > 0)
            a.started = true;
        b = a;
        int count = 0;
        // Whole: the run matches what it gave so far plus d, so the next element starts a new run.
        if (near(measured, total)) {
            ++a.run;
            a.used = 0;
            count = 1;
        }
        const double shortest = d > 0 ? m_t.shortestMark : m_t.shortestSpace;
        // More of the run is left only if it can hold at least the shortest piece more.
        const double atLeast = total + shortest;
        // Partial: with a 2250 µs space run, nominal -560 and a shortest space of 560, 560 is not
        // near 2250 but 2250 reaches 1120 less tolerance, so 560 is marked used and a following
        // -1690 completes the run.
        if (measured >= atLeast - (m_tol.relative * atLeast + m_tol.absoluteUs)) {
            b.used = total;
            if (count == 0) {
                a = b;
                return 1;
            }
            return 2;
        }
        return count;
    }

    // Consumes the durations of element i from k on, trying the whole reading before the partial
    // one, then moves to the next element.
    bool walk(size_t i, const std::vector<double> &durations, size_t k, const Cursor &c)
    {
        if (--m_budget < 0)
            return false;
        if (k == durations.size())
            return step(i + 1, c);
        Cursor a;
        Cursor b;
        // Only the last duration of an end element is an open gap.
        const bool end = m_t.elems[i].end && k + 1 == durations.size();
        const int n = consume(c, durations[k], end, a, b);
        if (n >= 1 && walk(i, durations, k + 1, a))
            return true;
        return n == 2 && walk(i, durations, k + 1, b);
    }

    // Matches element i onward from c; true once every element has been taken.
    bool step(size_t i, Cursor c)
    {
        if (--m_budget < 0)
            return false;
        if (i == m_t.elems.size())
            return true;
        const Template::Elem &e = m_t.elems[i];
        switch (e.kind) {
        case Template::Kind::Dur:
            return walk(i, e.durations, 0, c);
        case Template::Kind::Extent: {
            // Nominal time still owed to the extent since it last counted, or kMinGapUs when the
            // frame already overran, as render does.
            double left = e.us - (c.elapsed - c.extentStart);
            if (left <= 0)
                left = kMinGapUs;
            if (e.end) {
                if (!gap(c, left))
                    return false;
                c.extentStart = c.elapsed;
                return step(i + 1, c);
            }
            // An extent inside the frame is matched as an ordinary space, and the next extent
            // counts from after it.
            const std::vector<double> one{-left};
            c.extentStart = c.elapsed + left;
            return walk(i, one, 0, c);
        }
        case Template::Kind::Bits: {
            const std::vector<std::vector<double>> &options =
                m_t.codings[static_cast<size_t>(e.coding)];
            // Tries the allowed options in order, recording each; after backtracking some entries
            // may hold values from failed branches, but each Bits element on the successful path
            // is set again along it.
            for (size_t o = 0; o < options.size(); ++o) {
                if (e.fixed >= 0 && static_cast<int>(o) != e.fixed)
                    continue;
                m_symbols[i] = static_cast<int>(o);
                if (walk(i, options[o], 0, c))
                    return true;
            }
            return false;
        }
        }
        return false;
    }
};

} // namespace

// Parses text, checks that each name is a parameter, defined or assigned in the tree, then builds
// templates: index 0 is the whole frame, followed by open repeats alone and pieces between long
// spaces that carry F. A frame that cannot be laid out leaves no templates, so the program renders
// but matches nothing.
Parsed parse(std::string_view text)
{
    Parsed out;
    auto program = std::make_shared<Program>();
    auto impl = std::make_shared<Impl>();
    Parser parser(text, *impl);
    if (!parser.protocol()) {
        out.error = parser.error();
        return out;
    }
    program->m_carrierHz = impl->carrierHz;
    program->m_params = impl->params;
    // Check that every name has a value somewhere.
    for (size_t v = 0; v < impl->names.size(); ++v) {
        const int var = static_cast<int>(v);
        const bool param =
            std::find(impl->paramVars.begin(), impl->paramVars.end(), var) != impl->paramVars.end();
        if (!param && impl->definitions.count(var) == 0) {
            // Assigned in the frame (a toggle) is fine too.
            bool assigned = false;
            // Depth-first search through nested streams and variation groups for an assignment to
            // var.
            std::vector<const Items *> todo{&impl->top.items};
            while (!todo.empty() && !assigned) {
                const Items *list = todo.back();
                todo.pop_back();
                for (const Item &it : *list) {
                    if (it.kind == Item::Kind::Assign && it.var == var)
                        assigned = true;
                    if (it.stream)
                        todo.push_back(&it.stream->items);
                    for (const Items &alt : it.alternatives)
                        todo.push_back(&alt);
                }
            }
            if (!assigned) {
                out.error = impl->names[v] + " is neither a parameter nor defined";
                return out;
            }
        }
    }

    Flattener flat{*impl, {}, true, {}};
    flat.items(impl->top.items, impl->bitspec.get(), impl->top.repeat != Repeat::Once);
    if (flat.ok && !flat.t.elems.empty()) {
        markEnd(flat.t);
        flat.t.measure();
        // Copied so the repeat and piece templates below are compared against a fixed frame.
        const Template whole = flat.t;
        program->m_templates.push_back(std::make_shared<const Template>(whole));
        // A repeated part alone (JVC without its leader, for one).
        for (const Stream *s : flat.repeats) {
            Flattener part{*impl, {}, true, {}};
            part.items(s->items, s->bitspec ? s->bitspec.get() : impl->bitspec.get(), true);
            // A repeat that is the whole frame adds nothing new.
            if (!part.ok || part.t.elems.size() == whole.elems.size())
                continue;
            markEnd(part.t);
            part.t.measure();
            // Kept only when it carries parameter F directly, and D too unless the whole frame
            // never carries D.
            if (carries(*impl, part.t, "F") &&
                (carries(*impl, part.t, "D") || !carries(*impl, whole, "D")))
                program->m_templates.push_back(std::make_shared<const Template>(part.t));
        }
        // The halves of a frame between long gaps (Sharp, Denon).
        size_t from = 0;
        for (size_t i = 0; i < whole.elems.size(); ++i) {
            const Template::Elem &e = whole.elems[i];
            // Cuts after each space of at least kPieceGapUs and at the last element; a 40000 µs
            // space in the middle gives two pieces, while a frame with no such space gives one
            // span equal to the whole, which the next test skips.
            if (!(e.kind == Template::Kind::Dur && e.us <= -kPieceGapUs) &&
                i + 1 != whole.elems.size())
                continue;
            if (from > 0 || i + 1 != whole.elems.size()) {
                Template t = piece(whole, from, i + 1);
                if (carries(*impl, t, "F") &&
                    (carries(*impl, t, "D") || !carries(*impl, whole, "D")))
                    program->m_templates.push_back(std::make_shared<const Template>(std::move(t)));
            }
            from = i + 1;
        }
    }
    // Set last, so an early error return leaves out.program empty.
    program->m_impl = impl;
    out.program = program;
    return out;
}

// Checks that each supplied value names a parameter within its range and that each parameter
// without default is supplied, then renders the top stream; on an error the levels are discarded
// and error holds the message.
Rendered Program::render(const Values &values, double holdUs, double minGapUs) const
{
    Rendered out;
    RenderState st(*m_impl);
    st.holdUs = holdUs;
    st.minGapUs = minGapUs;
    for (const auto &[name, value] : values) {
        bool known = false;
        for (size_t i = 0; i < m_params.size(); ++i) {
            if (m_params[i].name != name)
                continue;
            known = true;
            if (value < m_params[i].min || value > m_params[i].max) {
                out.error = name + " must be " + std::to_string(m_params[i].min) + ".." +
                            std::to_string(m_params[i].max) + ", got " + std::to_string(value);
                return out;
            }
            // Bound before rendering, so lookup never falls back to the default for a supplied
            // value.
            st.env.assign(m_impl->paramVars[i], value);
        }
        if (!known) {
            out.error = "no parameter " + name;
            return out;
        }
    }
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (!st.env.set[static_cast<size_t>(m_impl->paramVars[i])] && !m_params[i].hasDefault) {
            out.error = m_params[i].name + " is needed";
            return out;
        }
    }
    renderStream(m_impl->top, m_impl->bitspec.get(), st);
    if (!st.env.ok) {
        out.error = st.env.error;
        return out;
    }
    out.levels = std::move(st.levels);
    out.ok = true;
    return out;
}

// Parses into a copy of the program's Impl so the program is left unchanged; a name the copy did
// not already know is neither parameter nor definition, so 'G+1' fails on G.
std::optional<Expression> Expression::parse(const Program &program, std::string_view text,
                                            std::string &error)
{
    auto impl = std::make_shared<Impl>(*program.m_impl);
    const size_t known = impl->names.size();
    Parser parser(text, *impl);
    const int e = parser.wholeExpression();
    if (e < 0) {
        error = parser.error();
        return std::nullopt;
    }
    if (impl->names.size() != known) {
        error = impl->names[known] + " is neither a parameter nor defined";
        return std::nullopt;
    }
    Expression out;
    out.m_impl = impl;
    for (const Parameter &p : program.m_params)
        out.m_params.push_back(p.name);
    out.m_expr = e;
    return out;
}

// Binds the supplied parameters; any other name resolves through its definition or parameter
// default, and one without either fails with a has-no-value message.
std::optional<int64_t> Expression::evaluate(const Values &values, std::string &error) const
{
    Env env(*m_impl);
    for (size_t i = 0; i < m_params.size(); ++i)
        if (auto v = values.find(m_params[i]); v != values.end())
            env.assign(m_impl->paramVars[i], v->second);
    const int64_t v = eval(m_expr, env);
    if (!env.ok) {
        error = env.error;
        return std::nullopt;
    }
    return v;
}

// Evaluates the named parameter's default with the other supplied values bound, leaving out the
// named one's own; nullopt when the name is no parameter, has no default, or evaluation fails.
std::optional<int64_t> Program::defaultOf(std::string_view name, const Values &values) const
{
    Env env(*m_impl);
    int target = -1;
    for (size_t i = 0; i < m_params.size(); ++i) {
        const int var = m_impl->paramVars[i];
        if (m_params[i].name == name) {
            if (!m_params[i].hasDefault)
                return std::nullopt;
            target = var;
            continue;
        }
        if (auto v = values.find(m_params[i].name); v != values.end())
            env.assign(var, v->second);
    }
    if (target < 0)
        return std::nullopt;
    const int64_t v = eval(m_impl->paramDefaults.at(target), env);
    if (!env.ok)
        return std::nullopt;
    return v;
}

// Bounds a caller can test before match: the space before the start must reach gapBefore and the
// first mark must fit the leader; a leader of 9000 with relative 0.3 and 80 µs gives 6220 to
// 11780, the upper bound only when a space follows the leader.
Program::StartHint Program::startHint(int part, const Tolerance &tolerance) const
{
    StartHint h;
    if (part < 0 || part >= templateCount())
        return h;
    const Template &t = *m_templates[static_cast<size_t>(part)];
    // A frame inside a capture follows a gap as long as the one it ends with may be.
    h.gapBefore = t.gapThreshold;
    // A leader is told at once: its mark must fit on its own or with more of the same level.
    if (t.leadMark > 0) {
        h.markMin = t.leadMark - (tolerance.relative * t.leadMark + tolerance.absoluteUs);
        if (t.leadAlone)
            h.markMax = t.leadMarkMax + (tolerance.relative * t.leadMarkMax + tolerance.absoluteUs);
    }
    return h;
}

// Tries template part at runs[start]: quick rejections from the start hint and mark count, then
// the search, then rebuilding each field from the chosen symbols, taking direct parameters from
// their bits and requiring each field to equal its expression's value.
std::optional<Values> Program::match(const std::vector<double> &runs, size_t start, int part,
                                     const Tolerance &tolerance) const
{
    if (part < 0 || part >= templateCount())
        return std::nullopt;
    const Template &t = *m_templates[static_cast<size_t>(part)];
    const StartHint hint = startHint(part, tolerance);
    // runs[start-1] is the space before the frame, which must be at least the gap threshold.
    if (start > 0 && start <= runs.size() && runs[start - 1] < hint.gapBefore)
        return std::nullopt;
    if (start < runs.size() &&
        (runs[start] < hint.markMin || (hint.markMax > 0 && runs[start] > hint.markMax)))
        return std::nullopt;
    // Counts marks from start up to the first space of at least gapThreshold; more than the frame
    // can hold cannot match, so the search is skipped.
    if (t.boundedMarks) {
        int marks = 0;
        for (size_t r = start; r < runs.size(); r += 2) {
            if (++marks > t.maxMarks)
                return std::nullopt;
            if (r + 1 < runs.size() && runs[r + 1] >= t.gapThreshold)
                break;
        }
    }
    Matcher m(t, runs, tolerance);
    if (!m.run(start))
        return std::nullopt;

    // The fields as received.
    std::vector<uint64_t> received(t.fields.size(), 0);
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const Template::Field &field = t.fields[f];
        uint64_t v = 0;
        const int chunks = static_cast<int>(field.elems.size());
        for (int j = 0; j < chunks; ++j) {
            const auto sym = static_cast<uint64_t>(
                m.symbols()[static_cast<size_t>(field.elems[static_cast<size_t>(j)])]);
            // Symbol j goes back to the bit offset render sent it from in the general order.
            const int at = m_impl->msb ? field.width - (j + 1) * field.k : j * field.k;
            v |= sym << at;
        }
        received[f] = v;
    }
    // Parameters taken as they are, bit by bit; then every field must agree with them.
    Env env(*m_impl);
    std::vector<uint64_t> known(m_impl->names.size(), 0);
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const Template::Field &field = t.fields[f];
        if (field.directVar < 0)
            continue;
        // Direct parameters undo mirroring and complement, then set their bits at the shift, so
        // F:4 and F:4:4 fill F's low and high nibble; with ~F:8 received as 0xF0, F becomes 0x0F.
        uint64_t bits = received[f];
        if (field.reversed)
            bits = reverseBits(bits, field.width);
        if (field.inv)
            bits = ~bits & maskOf(field.width);
        const auto v = static_cast<size_t>(field.directVar);
        const uint64_t mask = maskOf(field.width) << field.shift;
        env.value[v] = static_cast<int64_t>((static_cast<uint64_t>(env.value[v]) & ~mask) |
                                            (bits << field.shift));
        env.set[v] = 1;
        known[v] |= mask;
    }
    // Assignments made before the fields, such as a toggle's starting value, hold while the fields
    // are checked.
    for (const auto &[var, expr] : t.assigns)
        env.assign(var, eval(expr, env));
    // Each field, direct or not, must equal its recomputed value, so a check field that disagrees
    // rejects the match.
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const Template::Field &field = t.fields[f];
        const int64_t want = fieldValue(eval(field.expr, env), field.inv,
                                        field.reversed ? -field.width : field.width, field.shift);
        if (!env.ok || static_cast<uint64_t>(want) != received[f])
            return std::nullopt;
    }
    Values out;
    // Reports each parameter that was received or has a default, range-checked; the others are
    // omitted.
    for (size_t i = 0; i < m_params.size(); ++i) {
        const int var = m_impl->paramVars[i];
        if (!env.set[static_cast<size_t>(var)] && !m_params[i].hasDefault)
            continue;
        const int64_t v = lookup(var, env);
        if (!env.ok || v < m_params[i].min || v > m_params[i].max)
            return std::nullopt;
        out[m_params[i].name] = v;
    }
    return out;
}

} // namespace qmx::irp
