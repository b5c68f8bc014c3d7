// QMX5E from process start to its first painted window, and its resident memory then, against
// a minimal widgets program that shows a table, a log and a status bar in the same Japanese
// font. Each iteration starts both, in turn, offscreen; the preloaded probe reports the first
// paint from inside each and ends it. Counters: the median start-up of each (ms, wall clock
// from the start of the process) and the CPU time it used until then, the median resident
// memory of each (MB), and QMX5E's over the minimal program's: start_ratio and cpu_ratio are
// medians of the ratios of the pairs, rss_ratio of the medians. Medians, and pairs run back to
// back, because a shared machine slows single runs by tens of percent now and then.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct StartUp
{
    double firstPaintMs = 0;
    double cpuMs = 0;
    double residentMb = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A folder of its own for the runs: the tool's settings file and single-instance socket.
const std::string &workDir()
{
    static const std::string dir = [] {
        std::string pattern = std::filesystem::temp_directory_path() / "qmx-startup.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return dir;
}

bool startOnce(const char *program, StartUp *result)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("LD_PRELOAD=", 0) != 0 &&
            entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            entry.rfind("QMX5E_INI=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("LD_PRELOAD=") + QMX_FIRST_PAINT_PROBE);
    env.push_back("QMX_PROBE_FD=" + std::to_string(ends[1]));
    env.push_back("TMPDIR=" + workDir());
    env.push_back("XDG_RUNTIME_DIR=" + workDir());
    env.push_back("QMX5E_INI=" + workDir() + "/QMX5E.ini");
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const long long started = monotonicNs();
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return false;
    }
    char line[64] = {};
    size_t got = 0;
    while (got < sizeof line - 1) {
        const ssize_t n = ::read(ends[0], line + got, sizeof line - 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    long long paintedNs = 0;
    long residentKb = 0;
    if (std::sscanf(line, "%lld %ld", &paintedNs, &residentKb) != 2)
        return false;
    result->firstPaintMs = static_cast<double>(paintedNs - started) / 1e6;
    result->residentMb = static_cast<double>(residentKb) / 1024.0;
    auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    result->cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return true;
}

void BM_FirstPaintBesideMinimal(benchmark::State &state)
{
    std::vector<StartUp> tools;
    std::vector<StartUp> minimals;
    for (auto _ : state) {
        StartUp tool;
        StartUp minimal;
        // In turn, so that a change in the machine's load falls on both alike.
        if (!startOnce(QMX_MINIMAL_PROGRAM, &minimal) || !startOnce(QMX_TOOL_PROGRAM, &tool)) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        tools.push_back(tool);
        minimals.push_back(minimal);
    }
    auto each = [](const std::vector<StartUp> &runs, double StartUp::*field) {
        std::vector<double> values;
        for (const StartUp &run : runs)
            values.push_back(run.*field);
        return values;
    };
    auto pairRatios = [&](double StartUp::*field) {
        std::vector<double> ratios;
        for (size_t i = 0; i < tools.size(); ++i)
            ratios.push_back(tools[i].*field / minimals[i].*field);
        return median(ratios);
    };
    state.counters["qmx5e_ms"] = median(each(tools, &StartUp::firstPaintMs));
    state.counters["minimal_ms"] = median(each(minimals, &StartUp::firstPaintMs));
    state.counters["start_ratio"] = pairRatios(&StartUp::firstPaintMs);
    state.counters["qmx5e_cpu_ms"] = median(each(tools, &StartUp::cpuMs));
    state.counters["minimal_cpu_ms"] = median(each(minimals, &StartUp::cpuMs));
    state.counters["cpu_ratio"] = pairRatios(&StartUp::cpuMs);
    const double toolMb = median(each(tools, &StartUp::residentMb));
    const double minimalMb = median(each(minimals, &StartUp::residentMb));
    state.counters["qmx5e_rss_MB"] = toolMb;
    state.counters["minimal_rss_MB"] = minimalMb;
    state.counters["rss_ratio"] = toolMb / minimalMb;
}
BENCHMARK(BM_FirstPaintBesideMinimal)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
