#include "board.h"
#include "control.h"
#include "firmware_image.h"
#include "frame_cutter.h"
#include "hex_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qmx::sim::Action;
using qmx::sim::Actions;
using qmx::sim::Board;
using qmx::sim::FrameCutter;

namespace {

std::vector<std::string> sent(const Actions &actions)
{
    std::vector<std::string> lines;
    for (const auto &action : actions) {
        if (action.kind == Action::Kind::Send)
            lines.push_back(action.text);
    }
    return lines;
}

bool has(const Actions &actions, Action::Kind kind)
{
    for (const auto &action : actions) {
        if (action.kind == kind)
            return true;
    }
    return false;
}

std::vector<std::string> commands(const std::vector<qmx::sim::ReceivedFrame> &frames)
{
    std::vector<std::string> out;
    for (const auto &frame : frames)
        out.push_back(frame.lateLf ? "<late LF>" : frame.command);
    return out;
}

} // namespace

TEST(FrameCutter, EveryFramingOfTheToolGivesOneCommand)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"Ver\r\n", {"Ver"}},
        {"Ver\r", {"Ver"}},
        {"Ver\n", {"Ver"}},
        {"\x02Ver\x03", {"Ver"}},
        {"\x02Ver\r\n", {"Ver"}},
        {"Ver\r\nT\r\n", {"Ver", "T"}},
        {"\r\n", {""}},                     // an empty command, not two
        {"\r\r", {"", ""}},                 // two CRs are two frames
        {"\x02Ver\x02T\x03", {"Ver", "T"}}, // a header without delimiter ends at the next one
    };
    for (const auto &c : cases) {
        FrameCutter cutter;
        EXPECT_EQ(commands(cutter.feed(c.bytes)), c.commands) << qmx::sim::renderBytes(c.bytes);
        EXPECT_FALSE(cutter.hasPending());
    }
}

TEST(FrameCutter, KeepsFramesAcrossReadsAndLogsRawBytes)
{
    FrameCutter cutter;
    EXPECT_TRUE(cutter.feed("\x02Ve").empty());
    const auto first = cutter.feed("r\r");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, "Ver");
    EXPECT_EQ(qmx::sim::renderBytes(first[0].raw), "<02>Ver<0D>");
    // The LF of the CR LF pair arrives with the next read: logged, never a command.
    EXPECT_EQ(commands(cutter.feed("\nT\r\n")), (std::vector<std::string>{"<late LF>", "T"}));

    FrameCutter undelimited;
    EXPECT_TRUE(undelimited.feed("Mode?").empty());
    EXPECT_EQ(commands(undelimited.flushIdle()), std::vector<std::string>{"Mode?"});
    EXPECT_TRUE(undelimited.flushIdle().empty());

    FrameCutter flood;
    const auto frames = flood.feed(std::string(FrameCutter::kMaxFrameBytes + 10, 'x'));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].raw.size(), FrameCutter::kMaxFrameBytes);
}

TEST(FrameCutter, RendersControlBytesAndAngleBracketInHex)
{
    EXPECT_EQ(qmx::sim::renderBytes("\x02Ver\r\n"), "<02>Ver<0D><0A>");
    EXPECT_EQ(qmx::sim::renderBytes("a<b\x82\xA0"), "a<3C>b<82><A0>");
}

TEST(Board, ModesAndVersion)
{
    Board board;
    EXPECT_EQ(sent(board.command("Ver")),
              (std::vector<std::string>{std::string(Board::kVersion) + "\r\n", "Mode:Trans\r\n"}));
    EXPECT_EQ(sent(board.command("A")), std::vector<std::string>{"Analyze Mode\r\n"});
    EXPECT_EQ(board.mode(), Board::Mode::Analyze);
    EXPECT_EQ(sent(board.command("Mode?")), std::vector<std::string>{"Mode:Analyze\r\n"});
    EXPECT_EQ(sent(board.command("T")), std::vector<std::string>{"Trans Mode\r\n"});
    EXPECT_EQ(board.mode(), Board::Mode::Trans);
    EXPECT_TRUE(board.command("").empty());
}

TEST(Board, BadInputAnswersAnErrorAndTheBoardGoesOn)
{
    Board board;
    const std::pair<std::string, std::string> cases[] = {
        {"Hello", "Command error: Hello\r\n"},
        {"Twc:abc", "Twc: error: carrier not a number 1..9999 (0.1 kHz)\r\n"},
        {"Twp:G:00100,000200", "Twp: error: expected K:HHHHH,WWWWWW\r\n"},
        {"Twd:01Z", "Twd: error: symbol not a hex digit\r\n"},
        {"Tp:12", "Tp: error: expected four digits 0 or 1\r\n"},
        {"Tf:001", "Tf: error: no code loaded\r\n"},
        {"Fe:7", "Fe: error: table writing not enabled (KZN:on)\r\n"},
        {"Tws:001", "Tws:001 error: table writing not enabled (KZN:on)\r\n"},
        {"Tws:251", "Tws: error: table number not 1..250\r\n"},
        {"EtherDownload:300.1.1.1/60000",
         "EtherDownload error: expected EtherDownload:A.B.C.D/PORT\r\n"},
        {"Reset\x01", "Command error: Reset?\r\n"},
    };
    for (const auto &[command, answer] : cases)
        EXPECT_EQ(sent(board.command(command)), std::vector<std::string>{answer}) << command;
    EXPECT_EQ(sent(board.command("Ver")).size(), 2u);
}

TEST(Board, RegistrationStoresTheLoadedCodeAfterErase)
{
    qmx::sim::BoardOptions options;
    options.eraseMs = 1234;
    Board board(options);
    EXPECT_EQ(sent(board.command("KZN:on")), std::vector<std::string>{"KZN:on\r\n"});
    const Actions erase = board.command("Fe:7");
    ASSERT_EQ(erase.size(), 3u);
    EXPECT_EQ(erase[1], (Action{Action::Kind::Pause, {}, 1234}));
    EXPECT_EQ(erase[2].text, "FLASH Sector:7 ... Erased\r\n");
    EXPECT_EQ(sent(board.command("Fe:2")),
              std::vector<std::string>{"Fe: error: sector 2 holds the firmware\r\n"});

    const std::vector<std::string> row = {"Twf:000",
                                          "Twc:380",
                                          "Twb:005",
                                          "Twr:001",
                                          "Twp:0:09000,004500",
                                          "Twp:1:00560,001120",
                                          "Twp:2:00000,000000",
                                          "Twd:010111"};
    for (const auto &line : row)
        EXPECT_EQ(sent(board.command(line)), std::vector<std::string>{line + "\r\n"});
    EXPECT_EQ(sent(board.command("Tws:012")), std::vector<std::string>{"Tws:012 Stored\r\n"});
    // Flash is programmed once per erase.
    EXPECT_EQ(sent(board.command("Tws:012")),
              std::vector<std::string>{"Tws:012 error: row not erased (Fe:7)\r\n"});
    const Actions off = board.command("KZN:off");
    EXPECT_EQ(sent(off), std::vector<std::string>{"KZN:off\r\n"});
    EXPECT_TRUE(has(off, Action::Kind::FlashChanged));

    const qmx::LearnRow &stored = board.flashTable().row(12);
    EXPECT_EQ(stored.carry, "38.0kHz");
    EXPECT_EQ(stored.entry.carrier, 380);
    EXPECT_EQ(stored.entry.dataCount, 5);
    EXPECT_EQ(stored.entry.repeat, 1);
    EXPECT_EQ(stored.entry.hiWidth[1], 560);
    EXPECT_EQ(stored.entry.wiWidth[0], 4500);
    EXPECT_EQ(qmx::symbolDigits(stored.entry), "010111");
    EXPECT_EQ(board.flashTable().filledRowCount(), 1);

    // Read-back gives the same load lines.
    const auto back = sent(board.command("Twl:12"));
    ASSERT_EQ(back.size(), 8u);
    EXPECT_EQ(back[0], "Twl:12\r\n");
    EXPECT_EQ(back[4], "Twp:0:09000,004500\r\n");
    EXPECT_EQ(back[7], "Twd:010111\r\n");
    EXPECT_EQ(sent(board.command("Twl:13")), std::vector<std::string>{"Twl:13 Empty\r\n"});
}

TEST(Board, TwfStartsANewCodeSoNothingLeaksFromThePrevious)
{
    Board board;
    board.command("Twf:000");
    board.command("Twc:400");
    board.command("Twp:9:01000,002000");
    board.command("Twf:000");
    board.command("Twc:380");
    EXPECT_EQ(board.loadedCode().hiWidth[9], 0);
    EXPECT_EQ(board.loadedCode().carrier, 380);
    board.command("Twb:004");
    board.command("Twd:01");
    board.command("KZN:on");
    EXPECT_EQ(sent(board.command("Tws:001")),
              std::vector<std::string>{"Tws:001 error: fewer symbols than Twb\r\n"});
}

TEST(Board, TestTransmissionReportsOutputsAndCode)
{
    Board board;
    EXPECT_EQ(sent(board.command("Tp:1010")), std::vector<std::string>{"Tp:1010\r\n"});
    for (const char *line : {"Twf:000", "Twc:380", "Twb:002", "Twr:000", "Twp:0:00560,001120",
                             "Twp:1:00000,000000", "Twd:00"})
        board.command(line);
    const Actions fire = board.command("Tf:003");
    EXPECT_EQ(sent(fire), std::vector<std::string>{"Tf:003\r\n"});
    ASSERT_EQ(fire.back().kind, Action::Kind::Print);
    EXPECT_EQ(fire.back().text, "fire: outputs=IR1,IR3 frames=3 code=Twc:380,Twb:002,Twr:000,"
                                "Twp:0:00560,001120,Twp:1:00000,000000,Twd:00");

    const Actions byFormat = board.command("Tm:NEC32-R   ,d:40BF-12ED,f:3");
    EXPECT_EQ(sent(byFormat), std::vector<std::string>{"m:NEC32-R,d:40BF-12ED,f:3,\r\n"});
    EXPECT_EQ(byFormat.back().text, "fire: outputs=IR1,IR3 format=NEC32-R data=40BF-12ED frames=3");
    EXPECT_EQ(sent(board.command("Tm:NEC")),
              std::vector<std::string>{"Tm: error: expected Tm:FORMAT,d:DATA,f:FRAMES\r\n"});
}

TEST(Board, PressesAreReportedOnlyInAnalyseMode)
{
    const std::vector<std::string> lines = {"[000]: 9000, 13500", "Ave. Freq: 38.0kHz"};
    Board board;
    EXPECT_TRUE(sent(board.press(lines)).empty());
    board.command("A");
    EXPECT_EQ(sent(board.press(lines)),
              (std::vector<std::string>{"[000]: 9000, 13500\r\n", "Ave. Freq: 38.0kHz\r\n"}));
    EXPECT_EQ(board.mode(), Board::Mode::Analyze);

    qmx::sim::BoardOptions options;
    options.transAfterLearn = true;
    Board leaving(options);
    leaving.command("A");
    EXPECT_EQ(sent(leaving.press(lines)).back(), "Trans Mode\r\n");
    EXPECT_EQ(leaving.mode(), Board::Mode::Trans);
}

TEST(Board, FirmwareExchangeFromTheBoardSide)
{
    qmx::sim::BoardOptions options;
    options.eraseMs = 10;
    Board board(options);
    EXPECT_EQ(sent(board.command("EtherDownload:127.0.0.1/60000")),
              std::vector<std::string>{"IP Config Saved\r\n"});
    const Actions reset = board.command("Reset");
    ASSERT_EQ(sent(reset).size(), 1u);
    EXPECT_NE(sent(reset)[0].find("Reset"), std::string::npos);
    EXPECT_TRUE(has(reset, Action::Kind::Close));
    EXPECT_EQ(board.role(), Board::Role::Loader);

    const auto banner = sent(board.command("Ver"));
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_EQ(banner[0].substr(0, 1), "\x1b");
    EXPECT_NE(banner[0].substr(7).find("Loader"), std::string::npos);
    EXPECT_EQ(banner[0].find("Reset"), std::string::npos);

    EXPECT_EQ(sent(board.command("Download Ready ?")),
              std::vector<std::string>{"Download error: flash not erased\r\n"});
    EXPECT_EQ(sent(board.command("3:Last Sector to Erase")),
              (std::vector<std::string>{"FLASH Sector:2 ... Erased\r\n",
                                        "FLASH Sector:3 ... Erased\r\n"}));
    EXPECT_EQ(sent(board.command("Download Ready ?")),
              std::vector<std::string>{"Please send [.hex] file\r\n"});
    EXPECT_EQ(sent(board.command(":020000040800F2")), std::vector<std::string>{".\r\n"});
    EXPECT_EQ(sent(board.command(":048000000102030472")), std::vector<std::string>{".\r\n"});
    const Actions end = board.command(":00000001FF");
    EXPECT_EQ(sent(end), std::vector<std::string>{".\r\n"});
    EXPECT_TRUE(has(end, Action::Kind::FirmwareReady));
    EXPECT_EQ(board.firmware().baseAddress(), 0x08008000u);
    EXPECT_EQ(board.firmware().bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));

    EXPECT_EQ(sent(board.command("T")), std::vector<std::string>{"Bad command\r\n"});
    EXPECT_TRUE(has(board.command("Reset"), Action::Kind::Close));
    EXPECT_EQ(board.role(), Board::Role::Application);
    // Without a new EtherDownload the next Reset stays in the application.
    board.command("Reset");
    EXPECT_EQ(board.role(), Board::Role::Application);
}

TEST(Board, LoaderRefusesBadRecordsAndAddressesOutsideTheErasedSectors)
{
    struct Case
    {
        std::vector<std::string> records;
        std::string error; ///< expected in the answer to the last record
    };
    const Case cases[] = {
        {{":048000000102030473"}, "Record error: "},           // checksum
        {{":058000000102030472"}, "Record error: "},           // byte count
        {{":0400000001020304F2"}, "outside the erased flash"}, // no 04 record: 0x0000
        {{":020000040800F2", ":04C000000102030432"}, "outside the erased flash"}, // sector 3
        {{":020000040800F2", ":048000000102030472", ":048000000102030472"}, "written twice"},
        {{":020000040800F2", ":00000001FF", ":048000000102030472"}, "not ready"},
        {{":048000000102030473", ":048000000102030472"}, "download aborted"},
    };
    for (const auto &c : cases) {
        Board board;
        board.command("EtherDownload:10.0.0.2/60000");
        board.command("Reset");
        board.command("2:Last Sector to Erase");
        board.command("Download Ready ?");
        std::vector<std::string> last;
        for (const auto &record : c.records)
            last = sent(board.command(record));
        ASSERT_EQ(last.size(), 1u) << c.records.back();
        EXPECT_NE(last[0].find("error"), std::string::npos) << last[0];
        EXPECT_NE(last[0].find(c.error), std::string::npos) << last[0];
    }
}

TEST(ControlCommands, ParseAndRefuse)
{
    using Kind = qmx::sim::ControlCommand::Kind;
    struct Case
    {
        std::string line;
        Kind kind;
        std::string text;
        int number;
        bool error;
    };
    const Case cases[] = {
        {"press NEC 40BF12ED 500", Kind::Press, "NEC 40BF12ED 500", 0, false},
        {"  press-raw 9000,13500 560,1120 ", Kind::PressRaw, "9000,13500 560,1120", 0, false},
        {"press-shapes 17", Kind::PressShapes, "", 17, false},
        {"sleep 250", Kind::Sleep, "", 250, false},
        {"flash-out", Kind::FlashOut, "", 0, false},
        {"ignore Tws:", Kind::Ignore, "Tws:", 0, false},
        {"# comment", Kind::None, "", 0, false},
        {"", Kind::None, "", 0, false},
        {"sleep -1", Kind::None, "", 0, true},
        {"press", Kind::None, "", 0, true},
        {"quit now", Kind::None, "", 0, true},
        {"fly", Kind::None, "", 0, true},
    };
    for (const auto &c : cases) {
        const auto command = qmx::sim::parseControlCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.text, c.text) << c.line;
        EXPECT_EQ(command.number, c.number) << c.line;
        EXPECT_EQ(!command.error.empty(), c.error) << c.line;
    }
}
