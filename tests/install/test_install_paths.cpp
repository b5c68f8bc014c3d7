// Where the tool looks for its shipped files and puts its settings, in the build folder, a
// portable copy and an installed copy; and the chime the build ships.

#include "install_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

using namespace qmx;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(ShippedFile, BesideTheProgramFirstThenTheInstalledDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("prefix/bin"));
    const QString installed = root.filePath(QStringLiteral("prefix/share/qmx5e/chimes.wav"));
    const QString beside = bin + QStringLiteral("/chimes.wav");
    QDir().mkpath(bin);

    EXPECT_EQ(shippedFilePath(bin, QStringLiteral("chimes.wav")), QString());
    touch(installed);
    EXPECT_EQ(shippedFilePath(bin, QStringLiteral("chimes.wav")), installed);
    // A copy beside the program wins: a build folder or portable copy may carry its own.
    touch(beside);
    EXPECT_EQ(shippedFilePath(bin, QStringLiteral("chimes.wav")), beside);
    // A folder of that name is no file.
    QFile::remove(beside);
    QFile::remove(installed);
    QDir().mkpath(installed);
    EXPECT_EQ(shippedFilePath(bin, QStringLiteral("chimes.wav")), QString());
}

TEST(SettingsPath, InTheConfigurationFolderForAnInstalledCopyElseBesideTheProgram)
{
    struct Case
    {
        const char *program;
        bool installed;
        const char *configHome;
        const char *expected;
    };
    const Case cases[] = {
        // The build folder and a portable copy keep their settings with them, wherever they are.
        {"/work/build/tool/shell/QMX5E", false, "/home/u/.config",
         "/work/build/tool/shell/QMX5E.ini"},
        {"/media/stick/QMX5E", false, "/home/u/.config", "/media/stick/QMX5E.ini"},
        {"/usr/local/bin/QMX5E", false, "/root/.config", "/usr/local/bin/QMX5E.ini"},
        // An installed copy never writes among its files, under any prefix, even when it may.
        {"/home/u/.local/bin/QMX5E", true, "/home/u/.config", "/home/u/.config/qmx5e/QMX5E.ini"},
        {"/usr/bin/QMX5E", true, "/root/.config/", "/root/.config/qmx5e/QMX5E.ini"},
        {"/opt/qmx5/bin/QMX5E", true, "/home/u/.config", "/home/u/.config/qmx5e/QMX5E.ini"},
        // The extension is replaced, as the settings file always was named.
        {"/opt/q/QMX5E.exe", true, "/home/u/.config", "/home/u/.config/qmx5e/QMX5E.ini"},
        {"/srv/q/QMX5E.exe", false, "/home/u/.config", "/srv/q/QMX5E.ini"},
        // Nowhere else to go: beside the program, where a failed save will be reported.
        {"/usr/bin/QMX5E", true, "", "/usr/bin/QMX5E.ini"},
    };
    for (const Case &c : cases) {
        const QString path = defaultSettingsPath(QString::fromLatin1(c.program),
                                                 QString::fromLatin1(c.configHome), c.installed);
        EXPECT_EQ(path.toStdString(), c.expected) << c.program << " installed=" << c.installed;
    }
}

TEST(SettingsPath, AnInstalledCopyIsKnownByTheMarkerTheInstallWrites)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("prefix/bin"));
    QDir().mkpath(bin);
    // Its shipped files alone do not make a copy installed: a build folder may have them too.
    touch(root.filePath(QStringLiteral("prefix/share/qmx5e/chimes.wav")));
    EXPECT_FALSE(isInstalledCopy(bin));
    touch(root.filePath(QStringLiteral("prefix/share/qmx5e/installed")));
    EXPECT_TRUE(isInstalledCopy(bin));
    // A copy of the program alone, taken out of the installed tree.
    EXPECT_FALSE(isInstalledCopy(root.filePath(QStringLiteral("portable"))));
}

// The chime the build writes beside the program: a PCM WAV that a sound library can play,
// loud enough to hear and ending in silence.
TEST(ShippedChime, IsAPlayableWaveFile)
{
    std::ifstream in(QMX_CHIME_WAV, std::ios::binary);
    ASSERT_TRUE(in) << QMX_CHIME_WAV;
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 44u);
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u); // PCM
    EXPECT_EQ(u16(22), 1u); // mono
    const uint32_t rate = u32(24);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const uint32_t dataBytes = u32(40);
    ASSERT_EQ(dataBytes, bytes.size() - 44);

    const size_t samples = dataBytes / 2;
    EXPECT_GT(samples, rate / 2) << "shorter than half a second";
    EXPECT_LT(samples, rate * 2) << "longer than two seconds";
    int peak = 0;
    for (size_t i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(static_cast<int16_t>(u16(44 + 2 * i))));
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_EQ(static_cast<int16_t>(u16(bytes.size() - 2)), 0) << "ends with a click";
}
