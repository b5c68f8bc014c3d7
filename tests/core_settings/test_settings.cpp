#include "ini_file.h"
#include "settings.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

using qmx::LoadSettings;
using qmx::SaveSettings;
using qmx::Settings;
using qmx::test::TempDir;

namespace fs = std::filesystem;

namespace {

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// 無し in code page 932.
const std::string kNashi = "\x96\xB3\x82\xB5";

const std::string kDefaultFile = "[COMPORT]\r\n"
                                 "PortName=COM1\r\n"
                                 "BaudRate=115200\r\n"
                                 "ByteSize=8\r\n"
                                 "StopBits=1\r\n"
                                 "Parity__=NONE\r\n"
                                 "SendHead=" +
                                 kNashi +
                                 "\r\n"
                                 "SendDlmt=CRLF\r\n"
                                 "RecvDlmt=CRLF\r\n"
                                 "RecvTout=100\r\n"
                                 "[FILE]\r\n"
                                 "HexFile_=\r\n"
                                 "CsvFile_=\r\n"
                                 "[JUDGE]\r\n"
                                 "HiJudge_=20\r\n"
                                 "WiJudge_=15\r\n"
                                 "[TCP/IP]\r\n"
                                 "Host____=192.168.0.100\r\n"
                                 "Port____=60000\r\n"
                                 "SendHead=NONE\r\n"
                                 "SendDlmt=CRLF\r\n";

} // namespace

TEST(Settings, DefaultsWithoutAFileAndTheFileWrittenFromScratch)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(s.com.SendHead, "無し");
    EXPECT_EQ(s.tcp.Host, "192.168.0.100");
    EXPECT_EQ(s.tcp.Port, 60000);

    std::string error;
    ASSERT_TRUE(SaveSettings(s, path, &error)) << error;
    EXPECT_EQ(readBytes(path), kDefaultFile);
    EXPECT_EQ(dir.entryCount(), 1u) << "a temporary file was left behind";
}

TEST(Settings, EveryValueRoundTripsInCodePage932)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    Settings s;
    s.com.PortName = "/dev/ttyACM0";
    s.com.BaudRate = 56000;
    s.com.ByteSize = 7;
    s.com.StopBits = 2;
    s.com.Parity = "MARK";
    s.com.SendHead = "STX";
    s.com.SendDlmt = "無し";
    s.com.RecvDlmt = "ETX";
    s.com.RecvTout = -5;
    s.HexFilePath = "/home/u/ファーム/v2.hex";
    s.TableFilePath = "/home/u/表.Csv";
    s.HiJudgeRate = 35;
    s.WiJudgeRate = 0;
    s.tcp.Host = "10.0.0.7";
    s.tcp.Port = 1;
    s.tcp.SendHead = "無し";
    s.tcp.SendDlmt = "ETX";
    ASSERT_TRUE(SaveSettings(s, path));
    EXPECT_EQ(LoadSettings(path), s);
    const std::string bytes = readBytes(path);
    EXPECT_NE(bytes.find("SendDlmt=" + kNashi + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("CsvFile_=/home/u/\x95\x5C.Csv\r\n"), std::string::npos);
}

TEST(Settings, UnknownLinesSurviveAndValuesAreReplacedInPlace)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    // LF line ends, mixed case, blanks around "=", a duplicate key, and lines the program
    // does not know.
    writeBytes(path, "; written by hand\n"
                     "[comport]\n"
                     "portname = COM3\n"
                     "Extra=keep me\n"
                     "BAUDRATE=9600\n"
                     "\n"
                     "[Other]\n"
                     "PortName=not this one\n"
                     "[tcp/ip]\n"
                     "# note\n"
                     "HOST____=10.1.1.1\n"
                     "host____=second\n");
    Settings s = LoadSettings(path);
    EXPECT_EQ(s.com.PortName, "COM3");
    EXPECT_EQ(s.com.BaudRate, 9600);
    EXPECT_EQ(s.tcp.Host, "10.1.1.1");
    EXPECT_EQ(s.com.ByteSize, 8);

    s.com.PortName = "COM4";
    s.tcp.Host = "10.2.2.2";
    ASSERT_TRUE(SaveSettings(s, path));
    EXPECT_EQ(readBytes(path), "; written by hand\r\n"
                               "[comport]\r\n"
                               "portname =COM4\r\n"
                               "Extra=keep me\r\n"
                               "BAUDRATE=9600\r\n"
                               "ByteSize=8\r\n"
                               "StopBits=1\r\n"
                               "Parity__=NONE\r\n"
                               "SendHead=" +
                                   kNashi +
                                   "\r\n"
                                   "SendDlmt=CRLF\r\n"
                                   "RecvDlmt=CRLF\r\n"
                                   "RecvTout=100\r\n"
                                   "\r\n"
                                   "[Other]\r\n"
                                   "PortName=not this one\r\n"
                                   "[tcp/ip]\r\n"
                                   "# note\r\n"
                                   "HOST____=10.2.2.2\r\n"
                                   "host____=second\r\n"
                                   "Port____=60000\r\n"
                                   "SendHead=NONE\r\n"
                                   "SendDlmt=CRLF\r\n"
                                   "[FILE]\r\n"
                                   "HexFile_=\r\n"
                                   "CsvFile_=\r\n"
                                   "[JUDGE]\r\n"
                                   "HiJudge_=20\r\n"
                                   "WiJudge_=15\r\n");
}

TEST(Settings, IntegersThatAreNotDecimalGiveTheDefault)
{
    struct Case
    {
        const char *text;
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", 8}, {"", 8},      {"7", 7},    {" 7 ", 7},        {"-3", -3},
        {"+7", 7},  {"12abc", 8}, {"0x10", 8}, {"2147483648", 8}, {"-2147483648", -2147483647 - 1},
        {"+-7", 8}, {"7.0", 8}};
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    for (const auto &c : cases) {
        writeBytes(path, std::string("[COMPORT]\r\nByteSize=") + c.text + "\r\n");
        EXPECT_EQ(LoadSettings(path).com.ByteSize, c.expected) << '"' << c.text << '"';
    }
    // Written back as the value in memory, i.e. the default.
    writeBytes(path, "[COMPORT]\r\nByteSize=abc\r\n");
    ASSERT_TRUE(SaveSettings(LoadSettings(path), path));
    EXPECT_NE(readBytes(path).find("ByteSize=8\r\n"), std::string::npos);
}

TEST(Settings, TextValuesStayAsReadAndTheTwoSendHeadKeysAreApart)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    writeBytes(path, "[COMPORT]\r\nSendHead=NONE\r\nParity__=mark\r\nPortName=\r\n"
                     "[TCP/IP]\r\nSendHead=" +
                         kNashi + "\r\n");
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s.com.SendHead, "NONE");
    EXPECT_EQ(s.com.Parity, "mark");
    EXPECT_EQ(s.com.PortName, ""); // present but empty is not missing
    EXPECT_EQ(s.tcp.SendHead, "無し");
}

TEST(Settings, ALineBreakInAValueCannotAddLines)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    Settings s;
    s.com.PortName = "COM1\r\n[FILE]\r\nCsvFile_=/etc/passwd";
    ASSERT_TRUE(SaveSettings(s, path));
    const Settings back = LoadSettings(path);
    EXPECT_EQ(back.TableFilePath, "");
    EXPECT_EQ(back.com.PortName, "COM1  [FILE]  CsvFile_=/etc/passwd");
}

TEST(Settings, FailedSaveReportsThePathAndKeepsTheFile)
{
    TempDir dir;
    std::string error;
    const std::string folder = dir.file("QMX5E.ini");
    fs::create_directory(folder);
    EXPECT_FALSE(SaveSettings(Settings{}, folder, &error));
    EXPECT_NE(error.find(folder), std::string::npos) << error;

    const std::string missing = dir.file("gone/QMX5E.ini");
    error.clear();
    EXPECT_FALSE(SaveSettings(Settings{}, missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(Settings, FileNameBesideTheProgram)
{
    EXPECT_EQ(qmx::settingsPathFor("/opt/qmx5/QMX5E"), "/opt/qmx5/QMX5E.ini");
    EXPECT_EQ(qmx::settingsPathFor("/opt/qmx5/QMX5E.exe"), "/opt/qmx5/QMX5E.ini");
    EXPECT_EQ(qmx::settingsPathFor("/opt/q.d/QMX5E"), "/opt/q.d/QMX5E.ini");
}

TEST(IniFile, NamesMatchWithoutAsciiCaseButDoubleByteNamesExactly)
{
    // ア is 83 41 and ヂ is 83 61: folding the second byte would make them one name.
    const qmx::IniFile ini = qmx::IniFile::parse("[S]\r\n\x83\x41=a\r\n\x83\x61=b\r\nKey=v\r\n");
    EXPECT_EQ(ini.value("s", "ア"), "a");
    EXPECT_EQ(ini.value("s", "ヂ"), "b");
    EXPECT_EQ(ini.value("S", "kEY"), "v");
    EXPECT_EQ(ini.value("S", "none"), std::nullopt);
    EXPECT_EQ(ini.value("T", "Key"), std::nullopt);
}

namespace {

const std::string kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

TEST(Settings, ValuesCodePage932LacksMakeAUtf8FileThatReadsBackExactly)
{
    // メモ in code page 932, on a line the program does not know.
    const std::string kMemo = "; \x83\x81\x83\x82\r\n";
    const std::string original = kMemo + kDefaultFile;
    const char *const paths[] = {
        "/home/u/café/表.Csv", "/mnt/™/x.Csv", "/home/u/😀.Csv",
        "/tmp/波〜線.Csv", // U+301C would come back from code page 932 as U+FF5E
    };
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    for (const char *tablePath : paths) {
        writeBytes(path, original);
        Settings s = LoadSettings(path);
        s.TableFilePath = tablePath;
        s.HexFilePath = std::string(tablePath) + ".hex";
        ASSERT_TRUE(SaveSettings(s, path)) << tablePath;
        const std::string utf8 = readBytes(path);
        EXPECT_TRUE(utf8.starts_with(kByteOrderMark + "; メモ\r\n[COMPORT]\r\n")) << utf8;
        EXPECT_NE(utf8.find("\r\nSendHead=無し\r\n"), std::string::npos) << utf8;
        EXPECT_NE(utf8.find("\r\nCsvFile_=" + std::string(tablePath) + "\r\n"), std::string::npos);
        EXPECT_EQ(LoadSettings(path), s) << tablePath;

        // Saving again changes nothing; a path code page 932 holds takes the file back to it,
        // exactly as if it had never been UTF-8.
        ASSERT_TRUE(SaveSettings(s, path));
        EXPECT_EQ(readBytes(path), utf8) << tablePath;
        s.TableFilePath = "/home/u/表.Csv";
        s.HexFilePath = "";
        ASSERT_TRUE(SaveSettings(s, path));
        const std::string backInCodePage932 = readBytes(path);
        writeBytes(path, original);
        ASSERT_TRUE(SaveSettings(s, path));
        EXPECT_EQ(backInCodePage932, readBytes(path)) << tablePath;
        EXPECT_EQ(LoadSettings(path), s);
    }
}

TEST(Settings, KeptLinesAreConvertedOnlyWhenTheFileChangesEncoding)
{
    // 纊 is one of the characters code page 932 holds twice (ED 40 and FA 5C): converting the
    // line there and back would change its bytes. A0 is no character at all.
    const std::string doubled = "; \xED\x40\r\n";
    const std::string broken = "note=\xA0\xFF\r\n";
    const std::string original = kDefaultFile + "[OTHER]\r\n" + doubled + broken;
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    writeBytes(path, original);
    Settings s = LoadSettings(path);
    ASSERT_TRUE(SaveSettings(s, path));
    EXPECT_EQ(readBytes(path), original) << "an ordinary save changed bytes it does not own";

    // Switching to UTF-8 converts what converts and keeps what no encoding reads as it is.
    s.TableFilePath = "/home/u/café.Csv";
    ASSERT_TRUE(SaveSettings(s, path));
    const std::string utf8 = readBytes(path);
    EXPECT_TRUE(utf8.starts_with(kByteOrderMark)) << utf8;
    EXPECT_TRUE(utf8.ends_with("[OTHER]\r\n; 纊\r\n" + broken)) << utf8;
    EXPECT_EQ(LoadSettings(path), s);

    // The broken line cannot be held in code page 932 as UTF-8 text either, so it keeps the
    // file UTF-8 and survives byte for byte.
    s.TableFilePath = "";
    ASSERT_TRUE(SaveSettings(s, path));
    EXPECT_TRUE(readBytes(path).starts_with(kByteOrderMark));
    EXPECT_TRUE(readBytes(path).ends_with(broken));
    EXPECT_EQ(LoadSettings(path), s);
}

TEST(Settings, HandWrittenUtf8FileIsReadAndGoesBackToCodePage932)
{
    TempDir dir;
    const std::string path = dir.file("QMX5E.ini");
    writeBytes(path, kByteOrderMark + "[COMPORT]\nSendHead=無し\n[FILE]\nCsvFile_=/表.Csv\n");
    Settings expected;
    expected.TableFilePath = "/表.Csv";
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s, expected);
    ASSERT_TRUE(SaveSettings(s, path));
    const std::string bytes = readBytes(path);
    EXPECT_FALSE(bytes.starts_with(kByteOrderMark));
    EXPECT_NE(bytes.find("CsvFile_=/\x95\x5C.Csv\r\n"), std::string::npos);
    EXPECT_EQ(LoadSettings(path), expected);
}

TEST(Settings, APipeOrAHugeFileGivesDefaultsAndIsNotOverwritten)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.ini");
    constexpr off_t kGigabyte = off_t{1} << 30;
    qmx::test::makeSparseFile(huge, kGigabyte, "[TCP/IP]\r\nHost____=10.9.9.9\r\n");

    for (const std::string &path : {fifo, huge}) {
        qmx::test::FifoWatchdog watchdog(fifo);
        EXPECT_EQ(LoadSettings(path), Settings{}) << path;
        Settings changed;
        changed.tcp.Host = "10.1.1.1";
        std::string error;
        EXPECT_FALSE(SaveSettings(changed, path, &error)) << path;
        EXPECT_FALSE(watchdog.stop()) << path << ": blocked opening the pipe";
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::file_size(huge), static_cast<uintmax_t>(kGigabyte));
    std::ifstream in(huge, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, "[TCP/IP]");
}
