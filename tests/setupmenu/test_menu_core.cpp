// The install menu's settings file and the rules that turn settings into what the menu shows
// and starts.

#include "menu_config.h"
#include "menu_rules.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qmx::setupmenu;
using qmx::test::readAll;
using qmx::test::TempDir;
using qmx::test::writeAll;

namespace fs = std::filesystem;

namespace {

// Every setting set to a value of its own, so that a key swapped with another shows.
MenuConfig fullConfig()
{
    MenuConfig c;
    c.IMG_LOGO = "logo.jpg";
    c.APP_NAME = "アプリ";
    c.APP_FILE = "kznApp\\Setup.exe";
    c.APP_IMG_ = "app.jpg";
    c.APP_CMT_ = "説明";
    c.USB_PATH = "USB_Driver\\STM32_VCP_DriverInstaller\\";
    c.USB_FILE32 = "VCP_V1.3.1_Setup.exe";
    c.USB_FILE64 = "VCP_V1.3.1_Setup_x64.exe";
    c.USB_CMT_ = "USB_Driver_Comment.Txt";
    c.DOC_PATH = "kznDoc\\";
    c.DOC_CMT_ = "PDF";
    c.DOC_BTN_ = "Docs";
    return c;
}

} // namespace

TEST(SetupMenuConfigFile, WithoutAFileNothingIsSetAndAllTwelveAreWrittenInOrder)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    const MenuConfig config = ReadMenuConfig(ini);
    EXPECT_EQ(config, MenuConfig());

    // The default installer is not written: the maker did not pick it, and as an absolute path
    // it would tie the medium to where it was mounted.
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    EXPECT_EQ(readAll(ini), "[FILE]\r\n"
                            "IMG_LOGO=\r\n"
                            "APP_NAME=\r\n"
                            "APP_FILE=\r\n"
                            "APP_IMG_=\r\n"
                            "APP_CMT_=\r\n"
                            "USB_PATH=\r\n"
                            "USB_FILE32=\r\n"
                            "USB_FILE64=\r\n"
                            "USB_CMT_=\r\n"
                            "DOC_PATH=\r\n"
                            "DOC_CMT_=\r\n"
                            "DOC_BTN_=\r\n");
}

TEST(SetupMenuConfigFile, AFileWithoutTheKeysGivesDefaultsAndKeepsItsOtherLinesWhenWritten)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    writeAll(ini, "; made by hand\r\n[OTHER]\r\nUSB_PATH=elsewhere\\\r\n[FILE]\r\nNOTE=1\r\n");
    const MenuConfig config = ReadMenuConfig(ini);
    EXPECT_EQ(config, MenuConfig());

    ASSERT_TRUE(WriteMenuConfig(config, ini));
    const std::string written = readAll(ini);
    EXPECT_TRUE(written.starts_with(
        "; made by hand\r\n[OTHER]\r\nUSB_PATH=elsewhere\\\r\n[FILE]\r\nNOTE=1\r\nIMG_LOGO=\r\n"))
        << written;
    EXPECT_TRUE(written.ends_with("DOC_BTN_=\r\n")) << written;
    EXPECT_EQ(ReadMenuConfig(ini), config);
}

TEST(SetupMenuConfigFile, EverySettingRoundTripsAndAHandWrittenFileIsReadAsWritten)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    ASSERT_TRUE(WriteMenuConfig(fullConfig(), ini));
    EXPECT_EQ(ReadMenuConfig(ini), fullConfig());
    // The file is code page 932, as the medium's other texts: アプリ.
    EXPECT_NE(readAll(ini).find("APP_NAME=\x83\x41\x83\x76\x83\x8A\r\n"), std::string::npos);

    // Keys in any case and order, blanks around the "=".
    writeAll(ini, "[file]\r\ndoc_path = kznDoc\\\r\nusb_file64=b.exe\r\nUSB_PATH=drv/\r\n");
    const MenuConfig read = ReadMenuConfig(ini);
    EXPECT_EQ(read.DOC_PATH, "kznDoc\\");
    EXPECT_EQ(read.USB_FILE64, "b.exe");
    EXPECT_EQ(read.USB_PATH, "drv/");
    EXPECT_EQ(read.APP_FILE, "");
}

// A medium's settings file as a maker writes it: Japanese texts, a comment, a key of another
// tool, blanks around an "=", in each of the encodings an editor may save it in.
TEST(SetupMenuConfigFile, EachEncodingIsReadAndKeptAndUntouchedLinesKeepTheirBytes)
{
    struct Case
    {
        const char *name;
        std::string before;
        std::string after; // once a USB installer is picked
    };
    // アプリ and 説明 in code page 932.
    const std::string cp932Name = "\x83\x41\x83\x76\x83\x8A";
    const std::string cp932Comment = "\x90\xE0\x96\xBE";
    const auto lines = [](const std::string &name, const std::string &comment,
                          const std::string &file32, const char *end) {
        return "; " + comment + end + "[FILE]" + end + "APP_NAME = " + name + end +
               "APP_CMT_=" + comment + end + "USB_PATH=drv/" + end + "USB_FILE32=" + file32 + end +
               "OTHER=" + name + end;
    };
    const Case cases[] = {
        {"code page 932", lines(cp932Name, cp932Comment, "a.exe", "\r\n"),
         lines(cp932Name, cp932Comment, "b.exe", "\r\n")},
        {"UTF-8", lines("アプリ", "説明", "a.exe", "\n"), lines("アプリ", "説明", "b.exe", "\n")},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + lines("アプリ", "説明", "a.exe", "\r\n"),
         "\xEF\xBB\xBF" + lines("アプリ", "説明", "b.exe", "\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ini = dir.file("kznSetupMenu.ini");
        writeAll(ini, c.before);
        MenuConfig config = ReadMenuConfig(ini);
        EXPECT_EQ(config.APP_NAME, "アプリ");
        EXPECT_EQ(config.APP_CMT_, "説明");

        config.USB_FILE32 = "b.exe";
        ASSERT_TRUE(WriteMenuConfig(config, ini));
        const std::string written = readAll(ini);
        // The keys that were missing follow the last key of the section, with the file's own
        // line ends; everything before them is the file as it was, but for the one new value.
        const std::string end = c.before.find("\r\n") == std::string::npos ? "\n" : "\r\n";
        ASSERT_TRUE(written.starts_with(c.after)) << written;
        std::string tail = written.substr(c.after.size());
        EXPECT_EQ(tail.find('\r') == std::string::npos, end == "\n") << tail;
        for (const char *key : {"IMG_LOGO=", "APP_FILE=", "APP_IMG_=", "USB_FILE64=", "USB_CMT_=",
                                "DOC_PATH=", "DOC_CMT_=", "DOC_BTN_="})
            EXPECT_NE(tail.find(std::string(key) + end), std::string::npos) << key;
        EXPECT_EQ(ReadMenuConfig(ini), config);
    }
}

TEST(SetupMenuConfigFile, AValueTheEncodingCannotHoldTurnsTheFileIntoUtf8WithAMark)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    // 説明 in code page 932, and a name with a character code page 932 lacks.
    writeAll(ini, "[FILE]\r\nAPP_CMT_=\x90\xE0\x96\xBE\r\n");
    MenuConfig config = ReadMenuConfig(ini);
    config.APP_NAME = "Café 한국";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    const std::string written = readAll(ini);
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF[FILE]\r\nAPP_CMT_=説明\r\n")) << written;
    EXPECT_EQ(ReadMenuConfig(ini), config);

    // Once UTF-8, it stays UTF-8 with its mark even when every value would fit code page 932.
    config.APP_NAME = "アプリ";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    EXPECT_TRUE(readAll(ini).starts_with("\xEF\xBB\xBF[FILE]\r\nAPP_CMT_=説明\r\n"));
    EXPECT_EQ(ReadMenuConfig(ini), config);
}

// Bytes that code page 932 reads only approximately (A0 and FF are no characters) have no exact
// UTF-8 form: when the file turns UTF-8, their line stays as it was, and every later reading
// takes that line as it was written, so the settings read back as they were saved.
TEST(SetupMenuConfigFile, ALineWithoutAnExactUtf8FormReadsBackTheSameAfterTheFileTurnsUtf8)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    const std::string kept = "; \xA0\xFF\r\n";
    const std::string oddValue = "USB_FILE32=VCP\xFF.exe\r\n";
    writeAll(ini, kept + "[FILE]\r\n" + oddValue);
    MenuConfig config = ReadMenuConfig(ini);
    config.APP_NAME = "Café 한국";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    const std::string written = readAll(ini);
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF" + kept + "[FILE]\r\n" + oddValue)) << written;
    EXPECT_EQ(ReadMenuConfig(ini), config);

    // Written again unchanged, the file keeps its bytes.
    ASSERT_TRUE(WriteMenuConfig(ReadMenuConfig(ini), ini));
    EXPECT_EQ(readAll(ini), written);
}

TEST(SetupMenuConfigFile, AnAsciiFileStaysCodePage932UnlessItsBytesWouldReadAsUtf8)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    writeAll(ini, "[FILE]\r\nAPP_NAME=Tool\r\n");
    MenuConfig config = ReadMenuConfig(ini);
    config.APP_NAME = "アプリ";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    EXPECT_TRUE(readAll(ini).starts_with("[FILE]\r\nAPP_NAME=\x83\x41\x83\x76\x83\x8A\r\n"));

    // ﾃｽ in code page 932 is C3 BD, which is also UTF-8 (ý): without the mark the next read
    // would show another text.
    config.APP_NAME = "ﾃｽ";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    EXPECT_TRUE(readAll(ini).starts_with("\xEF\xBB\xBF[FILE]\r\nAPP_NAME=ﾃｽ\r\n"));
    EXPECT_EQ(ReadMenuConfig(ini).APP_NAME, "ﾃｽ");
}

TEST(SetupMenuConfigFile, AWriteThatCannotHappenFailsQuietlyAndLeavesTheFile)
{
    TempDir dir;
    // A medium mounted read-only shows its files without write permission.
    const std::string ini = dir.file("kznSetupMenu.ini");
    writeAll(ini, "[FILE]\r\nAPP_NAME=old\r\n");
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteMenuConfig(fullConfig(), ini));
    EXPECT_EQ(readAll(ini), "[FILE]\r\nAPP_NAME=old\r\n");

    const std::string missing = dir.file("gone/kznSetupMenu.ini");
    EXPECT_FALSE(WriteMenuConfig(fullConfig(), missing));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(SetupMenuConfigFile, ALineBreakInANameCannotForgeAnotherKey)
{
    TempDir dir;
    const std::string ini = dir.file("kznSetupMenu.ini");
    MenuConfig config;
    config.APP_NAME = "Tool\r\nAPP_FILE=/bin/evil";
    ASSERT_TRUE(WriteMenuConfig(config, ini));
    EXPECT_EQ(ReadMenuConfig(ini).APP_FILE, "");
}

struct PathCase
{
    const char *path;
    const char *native;
    const char *folder;
    const char *name;
};

TEST(SetupMenuPaths, EitherSeparatorSplitsFolderAndName)
{
    const PathCase cases[] = {
        {"D:\\USB_Driver\\STM32\\Setup.exe", "D:/USB_Driver/STM32/Setup.exe",
         "D:\\USB_Driver\\STM32\\", "Setup.exe"},
        {"/media/usb/drv/setup.sh", "/media/usb/drv/setup.sh", "/media/usb/drv/", "setup.sh"},
        {"/media/usb\\drv/x64\\setup.exe", "/media/usb/drv/x64/setup.exe", "/media/usb\\drv/x64\\",
         "setup.exe"},
        {"Setup.exe", "Setup.exe", "", "Setup.exe"},
        {"kznDoc\\", "kznDoc/", "kznDoc\\", ""},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(nativePath(c.path), c.native);
        EXPECT_EQ(folderPart(c.path), c.folder);
        EXPECT_EQ(fileNamePart(c.path), c.name);
    }
}

TEST(SetupMenuPaths, PicturesWithoutAFolderComeFromTheSettingsFolder)
{
    EXPECT_EQ(picturePath("logo.jpg", "/media/usb"), "/media/usb/logo.jpg");
    EXPECT_EQ(picturePath("img\\app.jpg", "/media/usb/"), "/media/usb/img/app.jpg");
    EXPECT_EQ(picturePath("/srv/pics/logo.jpg", "/media/usb"), "/srv/pics/logo.jpg");
    EXPECT_EQ(picturePath("logo.jpg", ""), "logo.jpg");
}

TEST(SetupMenuView, NoSettingsKeepTheDesignAndHideWhatNeedsThem)
{
    const MenuView view = menuViewFor(MenuConfig(), "/media/usb");
    EXPECT_FALSE(view.logoFile);
    EXPECT_FALSE(view.appCaption);
    EXPECT_FALSE(view.appPicture);
    EXPECT_FALSE(view.appComment);
    EXPECT_FALSE(view.docShown);
    EXPECT_FALSE(view.usbShown);

    // The documents texts count only with a documents folder.
    MenuConfig textsOnly;
    textsOnly.DOC_CMT_ = "PDF";
    textsOnly.DOC_BTN_ = "Docs";
    const MenuView noFolder = menuViewFor(textsOnly, "/media/usb");
    EXPECT_FALSE(noFolder.docShown);
    EXPECT_FALSE(noFolder.docButton);
}

TEST(SetupMenuView, EachSettingReplacesItsPartOfTheDesign)
{
    const MenuView view = menuViewFor(fullConfig(), "/media/usb");
    EXPECT_EQ(view.logoFile, "/media/usb/logo.jpg");
    EXPECT_EQ(view.appCaption, "アプリ");
    EXPECT_EQ(view.appPicture, "/media/usb/app.jpg");
    EXPECT_EQ(view.appComment, "説明");
    EXPECT_TRUE(view.docShown);
    EXPECT_EQ(view.docComment, "PDF");
    EXPECT_EQ(view.docButton, "Docs");
    EXPECT_TRUE(view.usbShown);

    MenuConfig folderOnly;
    folderOnly.DOC_PATH = "kznDoc\\";
    const MenuView designedTexts = menuViewFor(folderOnly, "/media/usb");
    EXPECT_TRUE(designedTexts.docShown);
    EXPECT_FALSE(designedTexts.docComment);
    EXPECT_FALSE(designedTexts.docButton) << "the button keeps \"Documents\"";
}

TEST(SetupMenuView, TheDriverFolderDecidesTheChoiceTheButtonAndTheCommentFile)
{
    struct Case
    {
        const char *usbPath;
        const char *comment;
        bool choice;
        int height;
        const char *commentFile;
    };
    const Case cases[] = {
        {"USB_Driver\\STM32_VCP_DriverInstaller\\", "USB_Driver_Comment.Txt", true, 25,
         "/media/usb/USB_Driver/STM32_VCP_DriverInstaller/USB_Driver_Comment.Txt"},
        {"/media/usb/drivers/", "c.txt", false, 41, "/media/usb/drivers/c.txt"},
        {"/media/usb/stm32/", "c.txt", false, 41, "/media/usb/stm32/c.txt"},
        // Without a comment name the folder itself is read, which fails.
        {"/media/usb/STM32/", "", true, 25, "/media/usb/STM32/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.usbPath);
        MenuConfig config;
        config.USB_PATH = c.usbPath;
        config.USB_CMT_ = c.comment;
        const UsbView view = usbViewFor(config, "/media/usb");
        EXPECT_EQ(view.bitChoice, c.choice);
        EXPECT_EQ(view.buttonHeight, c.height);
        EXPECT_EQ(view.commentFile, c.commentFile);
    }
}

TEST(SetupMenuView, RelativePathsAreTakenFromTheSettingsFolderWhereverTheMediumIs)
{
    MenuConfig config = fullConfig();
    for (const char *top : {"/media/usb", "/media/usb/", "/home/u/copy of medium"}) {
        SCOPED_TRACE(top);
        const std::string dir = std::string(top).ends_with('/') ? top : std::string(top) + "/";
        EXPECT_EQ(usbInstaller(config, false, top),
                  dir + "USB_Driver/STM32_VCP_DriverInstaller/VCP_V1.3.1_Setup.exe");
        EXPECT_EQ(usbInstaller(config, true, top),
                  dir + "USB_Driver/STM32_VCP_DriverInstaller/VCP_V1.3.1_Setup_x64.exe");
        EXPECT_EQ(appInstaller(config, top), dir + "kznApp/Setup.exe");
        EXPECT_EQ(documentsFolder(config, top), dir + "kznDoc/");
        EXPECT_EQ(usbViewFor(config, top).commentFile,
                  dir + "USB_Driver/STM32_VCP_DriverInstaller/USB_Driver_Comment.Txt");
    }
    // Not set: the installer in kznApp beside the settings file.
    EXPECT_EQ(appInstaller(MenuConfig(), "/media/usb"), "/media/usb/kznApp/Setup.exe");
    // Absolute paths stay as they are.
    config.APP_FILE = "/opt/setup/install.sh";
    config.DOC_PATH = "/srv/docs/";
    config.USB_PATH = "/srv/drv\\";
    EXPECT_EQ(appInstaller(config, "/media/usb"), "/opt/setup/install.sh");
    EXPECT_EQ(documentsFolder(config, "/media/usb"), "/srv/docs/");
    EXPECT_EQ(usbInstaller(config, false, "/media/usb"), "/srv/drv/VCP_V1.3.1_Setup.exe");
    EXPECT_EQ(documentsFolder(MenuConfig(), "/media/usb"), "") << "no documents row";
}

TEST(SetupMenuConfigMode, APathInsideTheMediumIsStoredRelativeToItAnotherAsPicked)
{
    struct Case
    {
        const char *picked;
        const char *settingsDir;
        const char *stored;
    };
    const Case cases[] = {
        {"/media/usb/kznApp/Setup.sh", "/media/usb", "kznApp/Setup.sh"},
        {"/media/usb/kznApp/Setup.sh", "/media/usb/", "kznApp/Setup.sh"},
        {"/media/usb/product.png", "/media/usb", "product.png"},
        {"/media/usb/USB_Driver/STM32/", "/media/usb", "USB_Driver/STM32/"},
        {"/media/usb/", "/media/usb", "./"},
        {"/media/usb/a/../b/x.exe", "/media/usb", "b/x.exe"},
        {"/media/usb2/x.exe", "/media/usb", "/media/usb2/x.exe"},
        {"/media/x.exe", "/media/usb", "/media/x.exe"},
        {"/home/u/Pictures/product.png", "/media/usb", "/home/u/Pictures/product.png"},
        {"/media/usb/x.exe", "", "/media/usb/x.exe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picked) + " in " + c.settingsDir);
        EXPECT_EQ(storedPath(c.picked, c.settingsDir), c.stored);
    }

    // The dialog may reach the medium through a symbolic link.
    TempDir dir;
    fs::create_directories(dir.path() / "medium/kznApp");
    fs::create_directory_symlink(dir.path() / "medium", dir.path() / "link");
    EXPECT_EQ(storedPath((dir.path() / "link/kznApp/Setup.sh").string(),
                         (dir.path() / "medium").string()),
              "kznApp/Setup.sh");
}

TEST(SetupMenuConfigMode, PicksInsideTheMediumAreStoredSoThatItCanMove)
{
    MenuConfig config = fullConfig();
    config.APP_FILE.clear();
    pickAppInstaller(config, "/media/usb/kznApp/Install.sh", "/media/usb");
    EXPECT_EQ(config.APP_FILE, "kznApp/Install.sh");
    EXPECT_EQ(appInstaller(config, "/mnt/copy"), "/mnt/copy/kznApp/Install.sh");

    // A picture outside the medium is the one shown and stored.
    EXPECT_EQ(pickAppPicture(config, "/home/u/Pictures/product.png", "/media/usb"),
              "/home/u/Pictures/product.png");
    EXPECT_EQ(config.APP_IMG_, "/home/u/Pictures/product.png");
    EXPECT_EQ(pickAppPicture(config, "/media/usb/product.png", "/media/usb"),
              "/media/usb/product.png");
    EXPECT_EQ(config.APP_IMG_, "product.png") << "a bare name beside the settings file";

    // Another installer in the driver folder already set keeps its spelling.
    pickUsbInstaller(config, "/media/usb/USB_Driver/STM32_VCP_DriverInstaller/new64.exe", true,
                     "/media/usb");
    EXPECT_EQ(config.USB_PATH, "USB_Driver\\STM32_VCP_DriverInstaller\\");
    EXPECT_EQ(config.USB_FILE64, "new64.exe");
    pickUsbInstaller(config, "/media/usb/drivers/STM32/new32.exe", false, "/media/usb");
    EXPECT_EQ(config.USB_PATH, "drivers/STM32/");
}

TEST(SetupMenuConfigMode, PickingADriverSetsOnlyTheChosenBitsAndAlwaysResetsTheComment)
{
    MenuConfig config = fullConfig();
    config.USB_CMT_ = "Other.txt";
    const std::string status =
        pickUsbInstaller(config, "/media/new/STM32_x64/drv64.exe", true, "/media/usb");
    EXPECT_EQ(status, "/media/new/STM32_x64/drv64.exe");
    EXPECT_EQ(config.USB_PATH, "/media/new/STM32_x64/");
    EXPECT_EQ(config.USB_FILE64, "drv64.exe");
    EXPECT_EQ(config.USB_FILE32, "VCP_V1.3.1_Setup.exe");
    EXPECT_EQ(config.USB_CMT_, "USB_Driver_Comment.Txt");

    config.USB_CMT_ = "Other.txt";
    pickUsbInstaller(config, "E:\\drv\\drv32.exe", false, "/media/usb");
    EXPECT_EQ(config.USB_PATH, "E:\\drv\\");
    EXPECT_EQ(config.USB_FILE32, "drv32.exe");
    EXPECT_EQ(config.USB_FILE64, "drv64.exe");
    EXPECT_EQ(config.USB_CMT_, "USB_Driver_Comment.Txt");
}

TEST(SetupMenuConfigMode, AnEmptyNameGivesThePlainCaption)
{
    MenuConfig config = fullConfig();
    EXPECT_EQ(nameApplication(config, ""), "Application");
    EXPECT_EQ(config.APP_NAME, "");
    EXPECT_EQ(nameApplication(config, " Q-MX5 Tool "), " Q-MX5 Tool ");
    EXPECT_EQ(config.APP_NAME, " Q-MX5 Tool ");
}

TEST(SetupMenuLaunch, AProgramWithoutExecutePermissionRunsThroughTheShellOnlyWhenItIsAShellScript)
{
    struct Case
    {
        const char *path;
        const char *head;
        bool executable;
        std::vector<Launch> launches;
    };
    const Launch direct{"/m/setup", {"arg"}};
    const Launch shell{"/bin/sh", {"/m/setup", "arg"}};
    const Case cases[] = {
        {"/m/setup",
         "\x7F"
         "ELF\x02",
         true,
         {direct}},
        {"/m/setup", "#!/bin/sh\necho", true, {direct, shell}},
        {"/m/setup", "#!/bin/sh\necho", false, {shell}},
        {"/m/setup", "#! /bin/sh -e\r\necho", false, {shell}},
        {"/m/setup", "#!/usr/bin/env sh\n", false, {shell}},
        {"/m/setup", "#!/bin/bash\n", false, {}},
        {"/m/setup", "#!/usr/bin/python3\n", false, {}},
        {"/m/setup",
         "\x7F"
         "ELF\x02",
         false,
         {}},
        {"/m/setup", "", false, {}},
        {"/m/setup.sh", "echo hello\n", false, {{"/bin/sh", {"/m/setup.sh", "arg"}}}},
        {"/m/setup.sh", "#!/usr/bin/perl\n", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.head);
        EXPECT_EQ(launchesFor(c.path, {"arg"}, c.executable, c.head), c.launches);
    }
    EXPECT_EQ(launchesFor("-x.sh", {}, false, "#!/bin/sh\n"),
              (std::vector<Launch>{{"/bin/sh", {"./-x.sh"}}}))
        << "a name the shell would take for an option";
}

TEST(SetupMenuCommentFile, CodePage932Utf8AndEitherLineEndAreRead)
{
    // 日本語 in code page 932.
    EXPECT_EQ(commentText("\x93\xFA\x96\x7B\x8C\xEA\r\nline 2\r\n"), "日本語\nline 2\n");
    EXPECT_EQ(commentText("日本語\nline 2"), "日本語\nline 2");
    EXPECT_EQ(commentText("\xEF\xBB\xBF日本語\rline 2\r"), "日本語\nline 2\n");
    EXPECT_EQ(commentText("plain\r\n\r\nend"), "plain\n\nend");
}

TEST(SetupMenuCommentFile, AFolderOrAMissingFileIsAnErrorNamingIt)
{
    TempDir dir;
    std::string text = "before";
    std::string error;
    EXPECT_FALSE(readCommentFile(dir.path().string() + "/", &text, &error));
    EXPECT_NE(error.find(dir.path().string()), std::string::npos) << error;
    EXPECT_EQ(text, "before");

    const std::string missing = dir.file("USB_Driver_Comment.Txt");
    EXPECT_FALSE(readCommentFile(missing, &text, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    writeAll(missing, "\x93\xFA\x96\x7B\x8C\xEA\r\n");
    ASSERT_TRUE(readCommentFile(missing, &text, &error)) << error;
    EXPECT_EQ(text, "日本語\n");
}
