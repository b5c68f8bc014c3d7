#include "file_size_limit.h"
#include "pulse_lines.h"
#include "wave_data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace qmx;
using namespace qmx::test;

TEST(WaveDataFile, HeaderPulseLinesAndEmptyLastLineWithCrLf)
{
    const WaveCapture c = captureOf({{9000, 13500}, {560, 1125}, {560, 2250}});
    EXPECT_EQ(waveDataText(c), "[No.],   [H],   [W] (uS)\r\n"
                               "[000],  9000, 13500\r\n"
                               "[001],   560,  1125\r\n"
                               "[002],   560,  2250\r\n"
                               "\r\n");

    WaveCapture wide;
    TakeWaveReport(wide, "[0000]:  560,1234567", {}, 0);
    TakeWaveReport(wide, "[1000]:  560,   1125", {}, 0);
    EXPECT_EQ(waveDataText(wide), "[No.],   [H],   [W] (uS)\r\n[000],   560,1234567\r\n\r\n");
}

TEST(WaveDataFile, WritesTheFileAndReportsFailure)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("qmx_wdt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const WaveCapture c = captureOf({{9000, 13500}, {560, 1125}, {560, 2250}});

    const std::string path = (dir / "リモコン.Wdt").string();
    {
        std::ofstream old(path);
        old << "an older and much longer file that must be replaced completely";
    }
    const WriteResult ok = WriteWaveDataFile(path, c);
    EXPECT_TRUE(ok.ok) << ok.error;
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, waveDataText(c));

    const WriteResult bad = WriteWaveDataFile((dir / "missing" / "x.Wdt").string(), c);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());
    std::filesystem::remove_all(dir);
}

TEST(WaveDataFile, AWriteCutOffPartWayLeavesTheOldFileAsItWas)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("qmx_wdt_cut_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "remote.Wdt").string();
    const std::string old = "[No.],   [H],   [W] (uS)\r\n[000],  9000, 13500\r\n\r\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << old;
    }
    Pulses many;
    for (int i = 0; i < 500; ++i)
        many.push_back({560, 1125 + i % 2 * 1125});
    const WaveCapture c = captureOf(many);
    ASSERT_GT(waveDataText(c).size(), 4096u);

    WriteResult cut;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        cut = WriteWaveDataFile(path, c);
    }
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.error.find(path), std::string::npos) << cut.error;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}
