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
