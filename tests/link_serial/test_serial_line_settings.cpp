#include "serial_line_settings.h"

#include <gtest/gtest.h>

namespace {

using qmx::SerialLineSettings;
using Parity = SerialLineSettings::Parity;

TEST(SerialLineSettings, FromTheStoredSettings)
{
    struct Case
    {
        int32_t baud, byteSize, stopBits;
        const char *parity;
        SerialLineSettings expected;
    };
    const Case cases[] = {
        {115200, 8, 1, "NONE", {115200, 8, 1, Parity::None}},
        {56000, 8, 1, "ODD", {56000, 8, 1, Parity::Odd}},    // stored, not offered: kept
        {76800, 7, 2, "EVEN", {76800, 7, 2, Parity::Even}},  //
        {1200, 9, 0, "MARK", {1200, 7, 2, Parity::None}},    // anything but 8 is 7, but 1 is 2
        {300, 8, 1, "odd", {57600, 8, 1, Parity::None}},     // words match exactly
        {0, 0, -1, "", {57600, 7, 2, Parity::None}},         //
        {-9600, 8, 1, "EVEN ", {57600, 8, 1, Parity::None}}, //
        {115201, 8, 1, "NONE", {57600, 8, 1, Parity::None}}, //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        qmx::RS232CSettings settings;
        settings.BaudRate = c.baud;
        settings.ByteSize = c.byteSize;
        settings.StopBits = c.stopBits;
        settings.Parity = c.parity;
        EXPECT_EQ(qmx::serialLineSettings(settings), c.expected);
    }
}

TEST(SerialLineSettings, EveryListedSpeedIsKept)
{
    for (const int32_t speed : qmx::kSerialSpeeds) {
        qmx::RS232CSettings settings;
        settings.BaudRate = speed;
        EXPECT_EQ(qmx::serialLineSettings(settings).baudRate, speed);
    }
}

TEST(SerialLineSettings, PortNamesToDevices)
{
    const std::pair<const char *, const char *> cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM8", "/dev/ttyS7"},
        {"com3", "/dev/ttyS2"},
        {"COM9", "/dev/COM9"}, // not one of the first eight: a device the machine lacks
        {"COM0", "/dev/COM0"},
        {"COM10", "/dev/COM10"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM1", "/dev/ttyACM1"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/tmp/ttyQMX", "/tmp/ttyQMX"},
        {"serial/by-id/usb-adapter", "/dev/serial/by-id/usb-adapter"},
    };
    for (const auto &[name, device] : cases)
        EXPECT_EQ(qmx::serialDevicePath(name), device) << name;
}

TEST(SerialLineSettings, PortChoicesAfterTheEightBuiltIn)
{
    const std::vector<std::string> system = {"ttyUSB10", "ttyS0", "ttyUSB2", "ttyACM0",
                                             "ttyS12",   "ttyS7", "ttyUSB2", "ttyUSB1"};
    const std::vector<std::string> expected = {"COM1",    "COM2",    "COM3",    "COM4",    "COM5",
                                               "COM6",    "COM7",    "COM8",    "ttyACM0", "ttyS12",
                                               "ttyUSB1", "ttyUSB2", "ttyUSB10"};
    EXPECT_EQ(qmx::serialPortChoices(system), expected);
    EXPECT_EQ(qmx::serialPortChoices({}).size(), 8u);
}

} // namespace
