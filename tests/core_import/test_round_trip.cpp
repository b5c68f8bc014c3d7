// Rows written to each format and read back give the rows they came from.

#include "code_import.h"
#include "import_helpers.h"

#include <gtest/gtest.h>

using namespace qmx;
using namespace qmx::codes;
using qmx::testing::expectSameCode;
using qmx::testing::learnedPress;

namespace {

// One learned row per protocol the generator knows, in rows 1.., each with its name.
LearnTable tableOfEveryProtocol(std::vector<std::string> &names)
{
    LearnTable table;
    names = irgen::protocolNames();
    int r = 1;
    for (const std::string &name : names) {
        irgen::ProtocolInfo info;
        EXPECT_TRUE(irgen::findProtocol(name, info));
        std::vector<uint8_t> data;
        for (size_t i = 0; i < info.fieldBits.size(); ++i)
            data.push_back(static_cast<uint8_t>((0x5A + 0x13 * i + static_cast<size_t>(r)) &
                                                ((1U << info.fieldBits[i]) - 1U)));
        table.row(r) = learnedPress(name, data);
        table.row(r).comments = "Btn_" + std::to_string(r);
        ++r;
    }
    return table;
}

struct Trip
{
    CodeFormat format;
    int widthUs;        // rounding of the format's durations
    int carrierPercent; // rounding of its carrier
    bool keepsNames;
};

} // namespace

class RoundTrip : public ::testing::TestWithParam<Trip>
{
};

TEST_P(RoundTrip, EveryGeneratorProtocolComesBackAsTheSameRow)
{
    const Trip trip = GetParam();
    std::vector<std::string> names;
    const LearnTable original = tableOfEveryProtocol(names);
    int exported = 0;
    const std::string text = exportRows(original, {}, trip.format, &exported);
    ASSERT_EQ(exported, static_cast<int>(names.size()));
    EXPECT_EQ(detectFormat("", text), trip.format);

    const ParsedCodes parsed = parseCodes(text, trip.format);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    LearnTable back;
    const ImportSummary summary = importCodes(parsed, back, 1);
    EXPECT_TRUE(summary.skipped.empty()) << summary.text();
    ASSERT_EQ(summary.rows.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int r = static_cast<int>(i) + 1;
        expectSameCode(back.row(r), original.row(r), trip.widthUs, trip.carrierPercent);
        if (trip.keepsNames) {
            EXPECT_EQ(back.row(r).comments, original.row(r).comments);
        }
    }
}

// LIRC and .ir files carry whole microseconds: the rows come back exactly. Pronto counts
// carrier periods (26.3 µs at 38 kHz, 17 µs at 58 kHz), and its carrier word is a whole number
// of 0.241 µs units.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(Trip{CodeFormat::Pronto, 40, 1, false},
                                           Trip{CodeFormat::Lirc, 0, 0, true},
                                           Trip{CodeFormat::Flipper, 0, 0, true}),
                         [](const ::testing::TestParamInfo<Trip> &param) {
                             return std::string(formatName(param.param.format));
                         });

TEST(Export, ChosenRowsOnlyAndTheirShape)
{
    LearnTable table;
    table.row(2) = learnedPress("NEC32-R", {0x04, 0xFB, 0x08, 0xF7});
    table.row(2).comments = "Power on";
    table.row(5) = learnedPress("SONY12", {0x15, 0x01});
    int count = -1;
    EXPECT_EQ(exportRows(table, {3, 4}, CodeFormat::Pronto, &count), "");
    EXPECT_EQ(count, 0);

    // NEC: frame once (34 pairs), then the repeat code (2 pairs), carrier word 38 kHz.
    const std::string pronto = exportRows(table, {1, 3}, CodeFormat::Pronto, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pronto.rfind("0000 006D 0022 0002 ", 0), 0u) << pronto;
    EXPECT_EQ(std::count(pronto.begin(), pronto.end(), '\n'), 1);

    const std::string lirc = exportRows(table, {}, CodeFormat::Lirc, &count);
    EXPECT_EQ(count, 2);
    EXPECT_NE(lirc.find("    name Power_on\n"), std::string::npos) << lirc;
    EXPECT_NE(lirc.find("    name row_005\n"), std::string::npos) << lirc;
    EXPECT_NE(lirc.find("frequency 38000"), std::string::npos);
    EXPECT_NE(lirc.find("frequency 40000"), std::string::npos);

    const std::string ir = exportRows(table, {}, CodeFormat::Flipper);
    EXPECT_EQ(ir.rfind("Filetype: IR signals file\nVersion: 1\n#\nname: Power on\ntype: raw\n"
                       "frequency: 38000\n",
                       0),
              0u)
        << ir;
    EXPECT_NE(ir.find("name: Row_005\n"), std::string::npos);
}
