#include "file_io.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qmx::replaceFileContents;
using qmx::test::readAll;
using qmx::test::TempDir;
using qmx::test::writeAll;

namespace {

struct stat statOf(const fs::path &p)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

constexpr int kCannotDropPrivileges = 77;

// Runs `body` in a child process that has given up the super-user's privileges (when the test
// runs as root, which ignores permission bits), and returns its exit status.
int runUnprivileged(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(kCannotDropPrivileges);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(ReplaceFile, TargetsThatMayNotBeReplacedAreLeftAsTheyWere)
{
    struct Case
    {
        const char *name;
        fs::perms mode;
        const char *reason;
    };
    // Decided by the mode bits, so the refusal holds for root too.
    const Case cases[] = {
        {"r--r--r--", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         "read-only"},
        {"r--------", fs::perms::owner_read, "read-only"},
        {"---------", fs::perms::none, "read-only"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const fs::path path = dir.path() / "t.Csv";
        writeAll(path, "previous");
        fs::permissions(path, c.mode);
        std::string error;
        EXPECT_FALSE(replaceFileContents(path.string(), "new", &error)) << c.name;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(readAll(path), "previous") << c.name;
        EXPECT_EQ(fs::status(path).permissions(), c.mode) << c.name;
        EXPECT_EQ(dir.entryCount(), 1u) << c.name;
        fs::permissions(path, fs::perms::owner_all);
        fs::remove(path);
    }

    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    qmx::test::FifoWatchdog watchdog(fifo.string());
    std::string error;
    EXPECT_FALSE(replaceFileContents(fifo.string(), "new", &error));
    EXPECT_FALSE(watchdog.stop());
    EXPECT_NE(error.find("named pipe"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(ReplaceFile, SymbolicLinksAreFollowedAndStayLinks)
{
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const fs::path target = dir.path() / "real" / "t.Csv";
    writeAll(target, "previous");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.path() / "links");
    const fs::path absolute = dir.path() / "links" / "absolute.Csv";
    fs::create_symlink(target, absolute);
    const fs::path relative = dir.path() / "links" / "relative.Csv";
    fs::create_symlink("../real/t.Csv", relative);
    const fs::path chain = dir.path() / "chain.Csv";
    fs::create_symlink("links/relative.Csv", chain);
    const fs::path dangling = dir.path() / "links" / "dangling.Csv";
    fs::create_symlink("../real/new.Csv", dangling);

    for (const fs::path &link : {absolute, relative, chain}) {
        const fs::path pointsTo = fs::read_symlink(link);
        const std::string bytes = "written through " + link.filename().string();
        std::string error;
        ASSERT_TRUE(replaceFileContents(link.string(), bytes, &error)) << error;
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), pointsTo) << link;
        EXPECT_EQ(readAll(target), bytes) << link;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string error;
    ASSERT_TRUE(replaceFileContents(dangling.string(), "made", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readAll(dir.path() / "real" / "new.Csv"), "made");
    EXPECT_EQ(TempDir::entryCount(dir.path() / "real"), 2u) << "a temporary file was left";
    EXPECT_EQ(TempDir::entryCount(dir.path() / "links"), 3u) << "a temporary file was left";

    // A link loop is an error, not a hang.
    const fs::path loop = dir.path() / "loop.Csv";
    fs::create_symlink("loop.Csv", loop);
    EXPECT_FALSE(replaceFileContents(loop.string(), "x", &error));
    EXPECT_NE(error.find(loop.string()), std::string::npos) << error;
}

TEST(ReplaceFile, KeepsModeAndOwner)
{
    TempDir dir;
    const fs::path path = dir.path() / "settings.ini";
    writeAll(path, "previous");
    const bool root = ::geteuid() == 0;
    // Only root may hand a file to someone else; others keep their own ids either way.
    const uid_t uid = root ? 1234 : ::geteuid();
    const gid_t gid = root ? 5678 : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    // Set-group-id on a group-executable file is cleared by a change of owner made after it.
    ASSERT_EQ(::chmod(path.c_str(), 02750), 0);
    const ino_t before = statOf(path).st_ino;

    std::string error;
    ASSERT_TRUE(replaceFileContents(path.string(), "new", &error)) << error;
    const struct stat after = statOf(path);
    EXPECT_EQ(readAll(path), "new");
    EXPECT_NE(after.st_ino, before) << "not replaced through a temporary file";
    EXPECT_EQ(after.st_mode & 07777, 02750u);
    EXPECT_EQ(after.st_uid, uid);
    EXPECT_EQ(after.st_gid, gid);
}

TEST(ReplaceFile, FolderWithoutRoomForATemporaryIsWrittenInPlace)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const fs::path folder = dir.path() / "read-only folder";
    fs::create_directory(folder);
    const fs::path path = folder / "t.Csv";
    writeAll(path, "previous contents");
    fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec)); // rw-rw-rw-
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const ino_t before = statOf(path).st_ino;

    const int status = runUnprivileged([&path] {
        std::string error;
        if (!replaceFileContents(path.string(), "new", &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Then a write that fails part way: the file size limit stops it (even for root),
        // and the previous contents are put back.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        small.rlim_cur = small.rlim_max = 4096;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 3;
        if (replaceFileContents(path.string(), std::string(10000, 'x'), &error))
            return 2;
        return 0;
    });
    if (status == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot run without the super-user's privileges here";
    EXPECT_EQ(status, 0) << "1: in-place write failed, 2: an oversized write succeeded";
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(statOf(path).st_ino, before);
    EXPECT_EQ(TempDir::entryCount(folder), 1u);
}
