#include "menu_rules.h"

#include "cp932.h"
#include "file_io.h"

#include <algorithm>
#include <filesystem>

namespace qmx::setupmenu {
namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

size_t lastSeparator(std::string_view path)
{
    const auto it = std::find_if(path.rbegin(), path.rend(), isSeparator);
    return it == path.rend() ? std::string_view::npos : static_cast<size_t>(path.rend() - it) - 1;
}

std::optional<std::string> setOrNothing(const std::string &value)
{
    if (value.empty())
        return std::nullopt;
    return value;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The next blank-separated word of `text` from `pos`, which is moved past it.
std::string_view nextWord(std::string_view text, size_t &pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
        ++pos;
    return text.substr(start, pos - start);
}

std::string_view baseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::string nativePath(std::string_view stored)
{
    std::string path(stored);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string folderPart(std::string_view path)
{
    const size_t separator = lastSeparator(path);
    return separator == std::string_view::npos ? std::string()
                                               : std::string(path.substr(0, separator + 1));
}

std::string fileNamePart(std::string_view path)
{
    const size_t separator = lastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string picturePath(std::string_view stored, std::string_view settingsDir)
{
    const std::filesystem::path picture(nativePath(stored));
    if (picture.is_absolute() || settingsDir.empty())
        return picture.string();
    return (std::filesystem::path(settingsDir) / picture).string();
}

bool hasBitChoice(std::string_view usbPath)
{
    return usbPath.find("STM32") != std::string_view::npos;
}

std::string usbInstaller(const MenuConfig &config, bool use64)
{
    return nativePath(config.USB_PATH + (use64 ? config.USB_FILE64 : config.USB_FILE32));
}

MenuView menuViewFor(const MenuConfig &config, std::string_view settingsDir)
{
    MenuView view;
    if (!config.IMG_LOGO.empty())
        view.logoFile = picturePath(config.IMG_LOGO, settingsDir);
    view.appCaption = setOrNothing(config.APP_NAME);
    if (!config.APP_IMG_.empty())
        view.appPicture = picturePath(config.APP_IMG_, settingsDir);
    view.appComment = setOrNothing(config.APP_CMT_);
    view.docShown = !config.DOC_PATH.empty();
    if (view.docShown) {
        view.docComment = setOrNothing(config.DOC_CMT_);
        view.docButton = setOrNothing(config.DOC_BTN_);
    }
    view.usbShown = !config.USB_PATH.empty();
    return view;
}

UsbView usbViewFor(const MenuConfig &config)
{
    UsbView view;
    view.bitChoice = hasBitChoice(config.USB_PATH);
    view.buttonHeight = view.bitChoice ? kUsbButtonHeightWithChoice : kUsbButtonHeightAlone;
    view.commentFile = nativePath(config.USB_PATH + config.USB_CMT_);
    return view;
}

std::string pickUsbInstaller(MenuConfig &config, std::string_view chosen, bool use64)
{
    config.USB_PATH = folderPart(chosen);
    std::string name = fileNamePart(chosen);
    (use64 ? config.USB_FILE64 : config.USB_FILE32) = name;
    config.USB_CMT_ = kUsbCommentName;
    return config.USB_PATH + name;
}

std::string nameApplication(MenuConfig &config, const std::string &text)
{
    config.APP_NAME = text;
    return text.empty() ? std::string(kPlainAppCaption) : text;
}

bool isShellScript(std::string_view fileName, std::string_view head)
{
    if (head.substr(0, 2) != "#!")
        return endsWith(fileName, ".sh");
    std::string_view line = head.substr(2);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    size_t pos = 0;
    std::string_view interpreter = nextWord(line, pos);
    if (baseName(interpreter) == "env")
        interpreter = nextWord(line, pos);
    return baseName(interpreter) == "sh";
}

std::vector<Launch> launchesFor(const std::string &program,
                                const std::vector<std::string> &arguments, bool executable,
                                std::string_view head)
{
    std::vector<Launch> launches;
    if (executable)
        launches.push_back({program, arguments});
    if (isShellScript(fileNamePart(program), head)) {
        // A path beginning with "-" would be read by the shell as an option.
        std::vector<std::string> shellArguments{program.starts_with('-') ? "./" + program
                                                                         : program};
        shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
        launches.push_back({"/bin/sh", std::move(shellArguments)});
    }
    return launches;
}

std::string commentText(std::string_view bytes)
{
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        text = bytes.substr(3);
    else if (isValidUtf8(bytes))
        text = bytes;
    else
        text = cp932ToUtf8(bytes);

    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            lines += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            lines += '\n';
    }
    return lines;
}

bool readCommentFile(const std::string &path, std::string *text, std::string *error)
{
    std::string bytes;
    if (!readFileBytes(path, &bytes, error))
        return false;
    *text = commentText(bytes);
    return true;
}

} // namespace qmx::setupmenu
