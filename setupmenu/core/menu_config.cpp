#include "menu_config.h"

#include "file_io.h"
#include "ini_file.h"

#include <algorithm>

namespace qmx::setupmenu {
namespace {

constexpr std::string_view kSection = "FILE";

// The keys in file order. Reading and writing walk this one list, so they cannot disagree.
template <typename C, typename Visit> void forEachKey(C &c, Visit &&visit)
{
    visit("IMG_LOGO", c.IMG_LOGO);
    visit("APP_NAME", c.APP_NAME);
    visit("APP_FILE", c.APP_FILE);
    visit("APP_IMG_", c.APP_IMG_);
    visit("APP_CMT_", c.APP_CMT_);
    visit("USB_PATH", c.USB_PATH);
    visit("USB_FILE32", c.USB_FILE32);
    visit("USB_FILE64", c.USB_FILE64);
    visit("USB_CMT_", c.USB_CMT_);
    visit("DOC_PATH", c.DOC_PATH);
    visit("DOC_CMT_", c.DOC_CMT_);
    visit("DOC_BTN_", c.DOC_BTN_);
}

// A line break inside a value would start a new line of the file (and could forge other keys).
std::string fileValue(const std::string &text)
{
    std::string out = text;
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

} // namespace

MenuConfig ReadMenuConfig(const std::string &iniPath)
{
    MenuConfig config;
    std::string bytes;
    if (!readFileBytes(iniPath, &bytes, nullptr))
        return config;
    const IniFile ini = IniFile::parse(bytes, IniFile::Policy::AsRead);
    forEachKey(config, [&ini](std::string_view key, std::string &value) {
        if (auto stored = ini.value(kSection, key))
            value = std::move(*stored);
    });
    return config;
}

bool WriteMenuConfig(const MenuConfig &config, const std::string &iniPath)
{
    std::string bytes;
    bool missing = false;
    // An existing file that cannot be read is left alone: rewriting it would lose its lines.
    if (!readFileBytes(iniPath, &bytes, nullptr, &missing) && !missing)
        return false;
    IniFile ini = IniFile::parse(bytes, IniFile::Policy::AsRead);
    forEachKey(config, [&ini](std::string_view key, const std::string &value) {
        ini.setValue(kSection, key, fileValue(value));
    });
    return replaceFileContents(iniPath, ini.bytes(), nullptr);
}

} // namespace qmx::setupmenu
