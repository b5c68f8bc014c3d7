// The notation interpreter on small hand-made protocols: what each construct renders, what a
// match gives back, and what it refuses.

#include "irp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qmx;

namespace {

std::shared_ptr<const irp::Program> parsed(const std::string &text)
{
    irp::Parsed p = irp::parse(text);
    EXPECT_TRUE(p.program) << text << ": " << p.error;
    return p.program;
}

// Levels in units of `unit` as text: "+1 -3 ..." (rounded to 0.1).
std::string levels(const irp::Rendered &r, double unit)
{
    std::string out;
    for (double l : r.levels) {
        char buf[32];
        const double u = std::round(l / unit * 10) / 10;
        std::snprintf(buf, sizeof buf, "%s%+g", out.empty() ? "" : " ", u);
        out += buf;
    }
    return out;
}

std::vector<double> runsOf(const std::vector<double> &levels)
{
    std::vector<double> runs;
    size_t i = (!levels.empty() && levels.front() < 0) ? 1 : 0;
    for (; i < levels.size(); ++i)
        runs.push_back(std::abs(levels[i]));
    if (runs.size() % 2 != 0)
        runs.push_back(150000);
    return runs;
}

} // namespace

TEST(Irp, FieldsExpressionsAndBitOrder)
{
    struct Case
    {
        const char *notation;
        irp::Values values;
        const char *want; // units of 100 us
    };
    const std::vector<Case> cases = {
        // LSB first by default; width and shift; the complement of a field.
        {"{38k,100}<1,-1|1,-3>(A:4,A:2:2,~A:2,1,-20)[A:0..15]",
         {{"A", 6}},
         "+1 -1 +1 -3 +1 -3 +1 -1 +1 -3 +1 -1 +1 -3 +1 -1 +1 -20"},
        // MSB first for the whole protocol, or for one field by a negative width.
        {"{38k,msb,100}<1,-1|1,-3>(A:4,1,-20)[A:0..15]",
         {{"A", 6}},
         "+1 -1 +1 -3 +1 -3 +1 -1 +1 -20"},
        {"{38k,100}<1,-1|1,-3>(A:-4,1,-20)[A:0..15]", {{"A", 6}}, "+1 -1 +1 -3 +1 -3 +1 -1 +1 -20"},
        // Expressions: xor, shifts, arithmetic, and/or, a field inside an expression.
        {"{38k,100}<1,-1|1,-3>((A^B):2,(A<<1):2,(B>>1):2,(A*B-1):2,(A&B|2):2,(B:1:1):1,1,-20)"
         "[A:0..3,B:0..3]",
         {{"A", 1}, {"B", 3}},
         "+1 -1 +1 -3 +1 -1 +1 -3 +1 -3 +1 -1 +1 -1 +1 -3 +1 -3 +1 -3 +1 -3 +1 -20"},
        // Definitions and defaults that use other parameters.
        {"{38k,100}<1,-1|1,-3>(A:2,B:2,C:2,1,-20){C=~A}[A:0..3,B:0..3=3-A]",
         {{"A", 1}},
         "+1 -3 +1 -1 +1 -1 +1 -3 +1 -1 +1 -3 +1 -20"},
        // Bi-phase: adjacent halves of one level merge (the space that opens the frame stays;
        // a receiver does not see it).
        {"{36k,msb,100}<1,-1|-1,1>(1:1,A:3,^5m)[A:0..7]", {{"A", 2}}, "-1 +2 -2 +2 -43"},
        // Durations in µs and ms, a space of its own, and an extent from the frame's start.
        {"{38k,100}<1,-1|1,-3>(300u,-2m,1,^4m)", {}, "+3 -20 +1 -16"},
        // A frame longer than its extent still ends with a gap (10 ms).
        {"{38k,1000}<1,-1|1,-3>(5,-1,^4m)", {}, "+50 -110"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notation);
        auto p = parsed(c.notation);
        ASSERT_TRUE(p);
        const irp::Rendered r = p->render(c.values, 0);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(levels(r, 100), c.want);
    }
}

TEST(Irp, RepeatsFollowTheHoldTime)
{
    // Once part, repeat part every 10 ms while held, at least once for a tap when all repeats.
    auto nec = parsed("{38k,1000}<1,-1|1,-3>(4,-2,1,^10m,(2,-1,1,^10m)*)");
    auto whole = parsed("{38k,1000}<1,-1|1,-3>(4,-2,1,^10m)*");
    auto three = parsed("{38k,1000}<1,-1|1,-3>(4,-2,1,^10m)3+");
    auto twice = parsed("{38k,1000}<1,-1|1,-3>(4,-2,1,^10m)2");
    ASSERT_TRUE(nec && whole && three && twice);
    const auto marks = [](const irp::Rendered &r) {
        int n = 0;
        for (double l : r.levels)
            n += l >= 4000 ? 1 : 0;
        return n;
    };
    const auto units = [](const irp::Rendered &r) {
        int n = 0;
        for (double l : r.levels)
            n += l > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(units(nec->render({}, 0)), 2);
    EXPECT_EQ(units(nec->render({}, 35000)), 2 + 2 * 3); // repeats start at 10, 20, 30 ms
    EXPECT_EQ(marks(whole->render({}, 0)), 1);
    EXPECT_EQ(marks(whole->render({}, 35000)), 4);
    EXPECT_EQ(marks(three->render({}, 0)), 3);
    EXPECT_EQ(marks(three->render({}, 45000)), 5);
    EXPECT_EQ(marks(twice->render({}, 45000)), 2);
    // The first pass of a repeat takes the first of its variations, later passes the second.
    auto variation = parsed("{38k,1000}<1,-1|1,-3>([6][4],-2,1,^10m)*");
    ASSERT_TRUE(variation);
    EXPECT_EQ(levels(variation->render({}, 15000), 1000), "+6 -2 +1 -1 +4 -2 +1 -3");
}

TEST(Irp, MatchGivesTheParametersBack)
{
    struct Case
    {
        const char *notation;
        irp::Values values;
    };
    const std::vector<Case> cases = {
        {"{38k,500}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)[D:0..255,S:0..255=255-D,"
         "F:0..255]",
         {{"D", 0x12}, {"S", 0xED}, {"F", 0x5A}}},
        {"{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)[D:0..31,F:0..127,"
         "T@:0..1=0]",
         {{"D", 21}, {"F", 100}, {"T", 1}}},
        // A check field computed from the others; a field split around another one.
        {"{38k,400}<1,-1|1,-3>(8,-4,D:4,F:8,C:4,D:2:4,1,-40)"
         "{C=D^F:4^F:4:4}[D:0..63,F:0..255]",
         {{"D", 45}, {"F", 0xC3}}},
        // Symbols of two bits.
        {"{38k,600,msb}<1,-1|1,-2|2,-1|2,-2>(10,-2,D:4,F:8,1,-50)[D:0..15,F:0..255]",
         {{"D", 9}, {"F", 0x6C}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notation);
        auto p = parsed(c.notation);
        ASSERT_TRUE(p);
        const irp::Rendered r = p->render(c.values, 0);
        ASSERT_TRUE(r.ok) << r.error;
        // With every level 10 % long or short the values still come back.
        for (double stretch : {1.0, 1.1, 0.9}) {
            std::vector<double> runs = runsOf(r.levels);
            for (double &run : runs)
                run *= stretch;
            const std::optional<irp::Values> m = p->match(runs, 0, 0, {});
            ASSERT_TRUE(m) << "stretch " << stretch;
            for (const auto &[name, value] : c.values)
                EXPECT_EQ(m->at(name), value) << name;
        }
    }
}

TEST(Irp, MatchRefusesWhatDoesNotFit)
{
    auto p = parsed("{38k,500}<1,-1|1,-3>(16,-8,D:8,F:8,~F:8,1,^108m)[D:0..255,F:0..255]");
    ASSERT_TRUE(p);
    const irp::Rendered r = p->render({{"D", 3}, {"F", 7}}, 0);
    ASSERT_TRUE(r.ok);
    const std::vector<double> good = runsOf(r.levels);
    ASSERT_TRUE(p->match(good, 0, 0, {}));
    std::vector<double> badCheck = good;
    badCheck[2 + 2 * 23 + 1] = badCheck[2 + 2 * 23 + 1] > 1000 ? 500 : 1500; // last ~F bit
    EXPECT_FALSE(p->match(badCheck, 0, 0, {}));
    std::vector<double> shortLeader = good;
    shortLeader[0] = 4000;
    EXPECT_FALSE(p->match(shortLeader, 0, 0, {}));
    const std::vector<double> cut(good.begin(), good.begin() + 20);
    EXPECT_FALSE(p->match(cut, 0, 0, {}));
    EXPECT_FALSE(p->match({}, 0, 0, {}));
}

TEST(Irp, BadNotationsAndValuesAreNamed)
{
    struct Bad
    {
        const char *notation;
        const char *part; // of the error
    };
    const std::vector<Bad> bad = {
        {"", "'{' expected"},
        {"{38k,100}<1,-1|1,-3>(A:4", "')' expected"},
        {"{38k,100}<1,-1|1,-3|1,-5>(A:4)[A:0..15]", "2, 4, 8 or 16"},
        {"{38k,100}<1,-1|1,-3>(A:4)", "A is neither a parameter nor defined"},
        {"{38k,100}<1,-1|1,-3>(A:4)[A:0..15] junk", "unexpected text"},
        {"{38k,100,wide}<1,-1|1,-3>(1,-1)", "unknown word"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.notation);
        const irp::Parsed p = irp::parse(b.notation);
        EXPECT_FALSE(p.program);
        EXPECT_NE(p.error.find(b.part), std::string::npos) << p.error;
    }
    auto p = parsed("{38k,100}<1,-1|1,-3>(A:4,B:4)[A:0..9,B:0..15=1]");
    ASSERT_TRUE(p);
    EXPECT_NE(p->render({{"A", 10}}, 0).error.find("A must be 0..9"), std::string::npos);
    EXPECT_NE(p->render({}, 0).error.find("A is needed"), std::string::npos);
    EXPECT_NE(p->render({{"A", 1}, {"Z", 1}}, 0).error.find("no parameter Z"), std::string::npos);
    EXPECT_TRUE(p->render({{"A", 9}}, 0).ok);
}

// A check the protocol table adds to a published notation: parsed against the protocol, it sees
// its parameters, their defaults and its definitions, and nothing else.
TEST(Irp, ExpressionsOverAProtocolsParameters)
{
    auto p = parsed("{38k,100}<1,-1|1,-3>(A:B,C:4){C=A^B}[A:0..255,B:1..8=4]");
    ASSERT_TRUE(p);
    struct Case
    {
        const char *expression;
        irp::Values values;
        int64_t value;
    };
    const std::vector<Case> cases = {
        {"A>>B", {{"A", 200}, {"B", 5}}, 6},
        {"A>>B", {{"A", 15}}, 0}, // B's default
        {"A>>B", {{"A", 16}}, 1},
        {"C+1", {{"A", 6}, {"B", 3}}, 6},
        {"A:2:1", {{"A", 6}, {"B", 3}, {"T", 1}}, 3}, // a name that is no parameter is ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        std::string error;
        const std::optional<irp::Expression> x = irp::Expression::parse(*p, c.expression, error);
        ASSERT_TRUE(x) << error;
        EXPECT_EQ(x->evaluate(c.values, error), c.value) << error;
    }
    struct Bad
    {
        const char *expression;
        const char *part; // of the error
    };
    for (const Bad &b : std::vector<Bad>{{"A>>Z", "Z is neither a parameter nor defined"},
                                         {"A>>", "value expected"},
                                         {"A B", "unexpected text"}}) {
        SCOPED_TRACE(b.expression);
        std::string error;
        EXPECT_FALSE(irp::Expression::parse(*p, b.expression, error));
        EXPECT_NE(error.find(b.part), std::string::npos) << error;
    }
    std::string error;
    const std::optional<irp::Expression> a = irp::Expression::parse(*p, "A", error);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->evaluate({{"B", 2}}, error));
    EXPECT_NE(error.find("A has no value"), std::string::npos) << error;
}
