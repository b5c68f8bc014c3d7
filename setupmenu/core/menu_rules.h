#pragma once

#include "menu_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::setupmenu {

/// The comment file name every driver pick in configuration mode stores.
inline constexpr char kUsbCommentName[] = "USB_Driver_Comment.Txt";
/// The application section's caption after an empty name is entered: the designed caption
/// without its blanks.
inline constexpr char kPlainAppCaption[] = "Application";
/// Heights of the driver button in pixels: shorter when the 32/64-bit choice sits above it.
inline constexpr int kUsbButtonHeightWithChoice = 25;
inline constexpr int kUsbButtonHeightAlone = 41;

// Paths. Settings are written on one system and read on another, so a stored path may use "\"
// or "/"; both separate folders.

/// The stored path as this system spells it: every "\" becomes "/".
std::string nativePath(std::string_view stored);
/// Up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path);
/// What follows the last separator; the whole path when there is none.
std::string fileNamePart(std::string_view path);

/// The application installer when APP_FILE is not set, relative to the settings file's folder.
inline constexpr char kDefaultAppFile[] = "kznApp/Setup.exe";

/// A stored path as a file or folder to open. A relative one is taken from `settingsDir`, the
/// settings file's folder (the top of the medium), so that a medium works wherever it is
/// mounted and whatever folder the menu was started from. A trailing separator is kept; an
/// empty path stays empty.
std::string resolvedPath(std::string_view stored, std::string_view settingsDir);
/// A picture setting as a file to open (`resolvedPath`).
std::string picturePath(std::string_view stored, std::string_view settingsDir);

/// The 32/64-bit choice is offered only for the vendor's driver folder, recognised by "STM32"
/// (case-sensitive) anywhere in its path.
bool hasBitChoice(std::string_view usbPath);
/// The driver installer to start, or to preset the file dialog with in configuration mode.
std::string usbInstaller(const MenuConfig &config, bool use64, std::string_view settingsDir);
/// The application installer to start: APP_FILE, else `kDefaultAppFile`.
std::string appInstaller(const MenuConfig &config, std::string_view settingsDir);
/// The folder the documents button opens.
std::string documentsFolder(const MenuConfig &config, std::string_view settingsDir);

/// How configuration mode stores a path picked in a file dialog (absolute): relative to
/// `settingsDir` when it lies inside it, so that the medium can move; as picked when it lies
/// outside. A folder keeps its trailing separator, and the settings folder itself is "./".
std::string storedPath(std::string_view picked, std::string_view settingsDir);

/// What the window shows for a set of settings. An empty optional keeps the designed text.
struct MenuView
{
    std::optional<std::string> logoFile; ///< replaces the built-in logo
    std::optional<std::string> appCaption;
    std::optional<std::string> appPicture; ///< nothing: the picture is hidden ("None Image")
    std::optional<std::string> appComment;
    bool docShown = false;
    std::optional<std::string> docComment;
    std::optional<std::string> docButton;
    bool usbShown = false;
};
MenuView menuViewFor(const MenuConfig &config, std::string_view settingsDir);

/// How the driver section looks for its folder.
struct UsbView
{
    bool bitChoice = false;
    int buttonHeight = kUsbButtonHeightAlone; ///< pixels
    std::string commentFile;                  ///< USB_PATH followed directly by USB_CMT_, resolved
};
UsbView usbViewFor(const MenuConfig &config, std::string_view settingsDir);

// Configuration mode.

/// Takes a driver installer picked in the file dialog: its folder becomes USB_PATH (stored as
/// `storedPath` does; a USB_PATH naming that very folder stays as it is written), its name the
/// 32- or 64-bit file (the other stays), and the comment file name is reset. Returns the text
/// for status panel 1, the path picked.
std::string pickUsbInstaller(MenuConfig &config, std::string_view chosen, bool use64,
                             std::string_view settingsDir);
/// Takes an application installer picked in the file dialog as APP_FILE (`storedPath`).
void pickAppInstaller(MenuConfig &config, std::string_view chosen, std::string_view settingsDir);
/// Takes an application picture picked in the file dialog as APP_IMG_ (`storedPath`: a bare
/// file name beside the settings file). Returns the file to show.
std::string pickAppPicture(MenuConfig &config, std::string_view chosen,
                           std::string_view settingsDir);
/// Takes the name box's text as APP_NAME; returns the application section's new caption.
std::string nameApplication(MenuConfig &config, const std::string &text);

// Starting programs.

/// Whether a file that cannot be executed itself is a script for /bin/sh: its first line is
/// "#!" naming sh (directly or through env), or it has no "#!" line and its name ends in ".sh".
/// `head` is the start of the file; its first line is enough.
bool isShellScript(std::string_view fileName, std::string_view head);

/// One way of starting a program.
struct Launch
{
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const Launch &) const = default;
};

/// The ways to start `program` with `arguments`, to be tried in order until one starts: the
/// file itself when it is executable, then /bin/sh with its path when it is a shell script (a
/// medium is often mounted without execute permission). Empty when it cannot be started.
std::vector<Launch> launchesFor(const std::string &program,
                                const std::vector<std::string> &arguments, bool executable,
                                std::string_view head);

// Comment files.

/// A comment file's text as UTF-8 with LF line ends: UTF-8 after a byte-order mark or when the
/// bytes are valid UTF-8, else code page 932 (the texts of older media).
std::string commentText(std::string_view bytes);
/// Reads a comment file (see `commentText`). False, with a reason naming the path, when it
/// cannot be read or is not a regular file.
bool readCommentFile(const std::string &path, std::string *text, std::string *error);

} // namespace qmx::setupmenu
