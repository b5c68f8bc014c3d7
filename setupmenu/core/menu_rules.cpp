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

std::string resolvedPath(std::string_view stored, std::string_view settingsDir)
{
    const std::filesystem::path path(nativePath(stored));
    if (path.empty() || path.is_absolute() || settingsDir.empty())
        return path.string();
    return (std::filesystem::path(settingsDir) / path).string();
}

std::string picturePath(std::string_view stored, std::string_view settingsDir)
{
    return resolvedPath(stored, settingsDir);
}

std::string appInstaller(const MenuConfig &config, std::string_view settingsDir)
{
    return resolvedPath(config.APP_FILE.empty() ? kDefaultAppFile : config.APP_FILE, settingsDir);
}

std::string documentsFolder(const MenuConfig &config, std::string_view settingsDir)
{
    return resolvedPath(config.DOC_PATH, settingsDir);
}

std::string storedPath(std::string_view picked, std::string_view settingsDir)
{
    namespace fs = std::filesystem;
    const std::string native = nativePath(picked);
    const bool folder = !native.empty() && native.back() == '/';
    const fs::path path = fs::path(native).lexically_normal();
    if (!path.is_absolute() || settingsDir.empty())
        return std::string(picked);
    const auto inside = [&](const fs::path &p, const fs::path &base) -> std::optional<fs::path> {
        const fs::path relative = p.lexically_relative(base);
        if (relative.empty() || *relative.begin() == "..")
            return std::nullopt;
        return relative;
    };
    // The folders without their trailing separators: "/m/" has an empty last element.
    const fs::path file = path.has_filename() ? path : path.parent_path();
    fs::path base = fs::path(nativePath(settingsDir)).lexically_normal();
    if (!base.has_filename())
        base = base.parent_path();
    std::optional<fs::path> relative = inside(file, base);
    if (!relative) {
        // The dialog may have come by another name of the same folder (a symbolic link).
        std::error_code e1, e2;
        const fs::path realFile = fs::weakly_canonical(file, e1);
        const fs::path realBase = fs::weakly_canonical(base, e2);
        if (!e1 && !e2)
            relative = inside(realFile, realBase);
    }
    if (!relative)
        return std::string(picked);
    std::string stored = relative->generic_string();
    if (stored == ".")
        return folder ? "./" : std::string(picked);
    if (folder)
        stored += '/';
    return stored;
}

bool hasBitChoice(std::string_view usbPath)
{
    return usbPath.find("STM32") != std::string_view::npos;
}

std::string usbInstaller(const MenuConfig &config, bool use64, std::string_view settingsDir)
{
    return resolvedPath(config.USB_PATH + (use64 ? config.USB_FILE64 : config.USB_FILE32),
                        settingsDir);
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

UsbView usbViewFor(const MenuConfig &config, std::string_view settingsDir)
{
    UsbView view;
    view.bitChoice = hasBitChoice(config.USB_PATH);
    view.buttonHeight = view.bitChoice ? kUsbButtonHeightWithChoice : kUsbButtonHeightAlone;
    view.commentFile = resolvedPath(config.USB_PATH + config.USB_CMT_, settingsDir);
    return view;
}

std::string pickUsbInstaller(MenuConfig &config, std::string_view chosen, bool use64,
                             std::string_view settingsDir)
{
    namespace fs = std::filesystem;
    const std::string folder = folderPart(chosen);
    const auto same = [&](const std::string &a, const std::string &b) {
        return fs::path(resolvedPath(a, settingsDir)).lexically_normal() ==
               fs::path(resolvedPath(b, settingsDir)).lexically_normal();
    };
    if (config.USB_PATH.empty() || !same(config.USB_PATH, folder))
        config.USB_PATH = storedPath(folder, settingsDir);
    (use64 ? config.USB_FILE64 : config.USB_FILE32) = fileNamePart(chosen);
    config.USB_CMT_ = kUsbCommentName;
    return std::string(chosen);
}

void pickAppInstaller(MenuConfig &config, std::string_view chosen, std::string_view settingsDir)
{
    config.APP_FILE = storedPath(chosen, settingsDir);
}

std::string pickAppPicture(MenuConfig &config, std::string_view chosen,
                           std::string_view settingsDir)
{
    config.APP_IMG_ = storedPath(chosen, settingsDir);
    return picturePath(config.APP_IMG_, settingsDir);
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
