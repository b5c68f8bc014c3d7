#include "frames.h"

#include "cp932.h"

namespace qmx {

namespace {

std::string header(std::string_view sendHead)
{
    return sendHead == "STX" ? std::string(1, '\x02') : std::string();
}

} // namespace

std::string tcpFrame(std::string_view commandUtf8, std::string_view sendHead,
                     std::string_view sendDlmt)
{
    std::string frame = header(sendHead) + utf8ToCp932(commandUtf8);
    if (sendDlmt == "CR")
        frame += '\r';
    else if (sendDlmt == "ETX")
        frame += '\x03';
    else
        frame += "\r\n";
    return frame;
}

std::string serialFrame(std::string_view commandUtf8, std::string_view sendHead,
                        std::string_view sendDlmt)
{
    std::string frame = header(sendHead) + utf8ToCp932(commandUtf8);
    if (sendDlmt == "ETX")
        frame += '\x03';
    else if (sendDlmt == "CR")
        frame += '\r';
    else if (sendDlmt == "LF")
        frame += '\n';
    else if (sendDlmt == "CRLF")
        frame += "\r\n";
    return frame;
}

} // namespace qmx
