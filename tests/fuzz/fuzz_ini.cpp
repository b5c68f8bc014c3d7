// The settings file on any bytes: loading never fails, a save keeps every line it does not own,
// and what was saved loads back as it was, also after a second save.

#include "ini_lines.h"

#include "settings.h"

namespace {

const std::initializer_list<std::string_view> kKeys = {
    "PortName", "BaudRate", "ByteSize", "StopBits", "Parity__", "SendHead", "SendDlmt", "RecvDlmt",
    "RecvTout", "HexFile_", "CsvFile_", "HiJudge_", "WiJudge_", "Host____", "Port____"};

qmx::Settings asStored(qmx::Settings s)
{
    using qmx::fuzz::storedValue;
    for (std::string *text :
         {&s.com.PortName, &s.com.Parity, &s.com.SendHead, &s.com.SendDlmt, &s.com.RecvDlmt,
          &s.HexFilePath, &s.TableFilePath, &s.tcp.Host, &s.tcp.SendHead, &s.tcp.SendDlmt})
        *text = storedValue(*text);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const qmx::fuzz::ScratchFile file("settings.ini");
    const std::string_view before = qmx::fuzz::asText(data, size);
    qmx::fuzz::writeFile(file.path(), before);

    qmx::Settings settings = qmx::LoadSettings(file.path());
    // Half the time a path that code page 932 cannot hold, so the file has to turn to UTF-8 and
    // every kept line with it.
    if (size % 2 == 1)
        settings.TableFilePath += "/caf\xC3\xA9.Csv";

    FUZZ_CHECK(qmx::SaveSettings(settings, file.path()));
    const std::string after = qmx::fuzz::readFile(file.path());
    FUZZ_CHECK(qmx::fuzz::keepsOtherLines(before, after, kKeys));

    const qmx::Settings loaded = qmx::LoadSettings(file.path());
    FUZZ_CHECK(loaded == asStored(settings));

    // Saving what was loaded keeps it all again (the bytes may differ: a value's line break
    // became a blank inside the value, which a load then trims).
    FUZZ_CHECK(qmx::SaveSettings(loaded, file.path()));
    FUZZ_CHECK(qmx::fuzz::keepsOtherLines(after, qmx::fuzz::readFile(file.path()), kKeys));
    FUZZ_CHECK(qmx::LoadSettings(file.path()) == loaded);
    return 0;
}
