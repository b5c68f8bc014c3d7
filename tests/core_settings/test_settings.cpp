#include "ini_file.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using qmx::LoadSettings;
using qmx::SaveSettings;
using qmx::Settings;

namespace fs = std::filesystem;

namespace {

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qmx-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string file(const char *name) const { return (m_path / name).string(); }
    size_t entryCount() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_path), {}));
    }

private:
    fs::path m_path;
};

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
    // ア is 83 41 and ャ is 83 61: folding the second byte would make them one name.
    const qmx::IniFile ini = qmx::IniFile::parse("[S]\r\n\x83\x41=a\r\n\x83\x61=b\r\nKey=v\r\n");
    EXPECT_EQ(ini.value("s", "\x83\x41"), "a");
    EXPECT_EQ(ini.value("s", "\x83\x61"), "b");
    EXPECT_EQ(ini.value("S", "kEY"), "v");
    EXPECT_EQ(ini.value("S", "none"), std::nullopt);
    EXPECT_EQ(ini.value("T", "Key"), std::nullopt);
}
