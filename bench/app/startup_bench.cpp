#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The window's start to its first painted frame, against a bare Qt Widgets program (a dialog with a
// few widgets, bench/app/minimal_window.cpp), both started as processes of their own under one Xvfb
// and one window manager (openbox), in pairs that take turns at going first. Each program writes a
// byte to a pipe once its first frame is painted and ends (QUILL_PAINTED_FD); the time runs from the
// spawn to that byte. The figures are medians over the pairs: quill_ms, minimal_ms, their ratio, and
// the spread of the pairs' own ratios (ratio_min, ratio_max).

extern char** environ;

namespace {

constexpr int kPaintedFd = 3;                // where the child finds the pipe's writing end
constexpr std::chrono::seconds kGiveUp{60};  // a program that never paints is a failed run
constexpr const char* kScreen = "1024x768x24";

struct Child {
    pid_t pid = -1;
    explicit operator bool() const { return pid > 0; }
};

// Spawns `args` with `env`; `outFd`, when given, becomes the child's descriptor kPaintedFd.
Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, kPaintedFd);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    if (::posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void stop(Child& child) {
    if (!child) return;
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
    child.pid = -1;
}

// Reads up to `size` bytes from `fd` within kGiveUp; how many came (0 at the end, -1 on timeout).
ssize_t readWithin(int fd, char* buffer, size_t size) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kGiveUp).count()));
    if (ready <= 0) return -1;
    return ::read(fd, buffer, size);
}

bool commandExists(const char* program) {
    const std::string check = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(check.c_str()) == 0;
}

// The environment of every child: this one's, minus what chooses a display or a platform, plus `extra`.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool dropped = entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
                             entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("QUILL_PAINTED_FD=") ||
                             entry.starts_with("XDG_STATE_HOME=");
        if (!dropped) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// One Xvfb with openbox on it, for the whole benchmark.
class Display {
public:
    Display() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
        m_server =
            spawn({"Xvfb", "-displayfd", std::to_string(kPaintedFd), "-screen", "0", kScreen, "-nolisten", "tcp"},
                  childEnvironment({}), pipeFds[1]);
        ::close(pipeFds[1]);
        char number[32] = {};
        const ssize_t n = m_server ? readWithin(pipeFds[0], number, sizeof number - 1) : -1;
        ::close(pipeFds[0]);
        if (n <= 0) return;
        m_display.assign(1, ':').append(number, std::strcspn(number, "\n"));

        // openbox runs its --startup command once it manages the screen: that line says it is ready.
        // It closes every descriptor of its own before it starts the command, so the line comes
        // through a named pipe, which this end opens for reading and writing: no end of file before it.
        char fifoDir[] = "/tmp/quill-startup-bench-XXXXXX";
        if (!::mkdtemp(fifoDir)) return;
        const std::string fifo = std::string(fifoDir) + "/ready";
        const int readyFd = ::mkfifo(fifo.c_str(), 0600) == 0 ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (readyFd >= 0) {
            m_windowManager = spawn({"openbox", "--startup", "sh -c 'echo ready >" + fifo + "'"},
                                    childEnvironment({"DISPLAY=" + m_display}));
        }
        std::string said;
        char chunk[64];
        ssize_t got = 0;
        while (m_windowManager && said.find("ready\n") == std::string::npos &&
               (got = readWithin(readyFd, chunk, sizeof chunk)) > 0) {
            said.append(chunk, static_cast<size_t>(got));
        }
        if (readyFd >= 0) ::close(readyFd);
        std::filesystem::remove_all(fifoDir);
        m_ready = said.find("ready\n") != std::string::npos;
    }
    ~Display() {
        stop(m_windowManager);
        stop(m_server);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ready() const { return m_ready; }
    const std::string& name() const { return m_display; }

private:
    Child m_server, m_windowManager;
    std::string m_display;
    bool m_ready = false;
};

// Seconds from spawning `program` to its first painted frame; nullopt when it never paints.
std::optional<double> secondsToPainted(const std::string& program, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    Child child = spawn({program}, env, pipeFds[1]);
    ::close(pipeFds[1]);
    char byte = 0;
    const ssize_t n = child ? readWithin(pipeFds[0], &byte, 1) : -1;
    const auto painted = std::chrono::steady_clock::now();
    ::close(pipeFds[0]);
    if (n != 1) {
        stop(child);
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return std::chrono::duration<double>(painted - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_WindowStartToPaintedVsMinimalQt(benchmark::State& state) {
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (!commandExists(tool)) {
            state.SkipWithError("needs Xvfb and openbox (Debian packages xvfb, openbox); ./quill bench installs them");
            return;
        }
    }
    const Display display;
    if (!display.ready()) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    // A state folder of its own: the program looks there for a run cut off, and finds none.
    const std::filesystem::path stateHome =
        std::filesystem::temp_directory_path() / ("quill-startup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stateHome);
    const std::vector<std::string> env =
        childEnvironment({"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb",
                          "QUILL_PAINTED_FD=" + std::to_string(kPaintedFd), "XDG_STATE_HOME=" + stateHome.string()});
    const std::string programs[2] = {QUILL_APP_PATH, QUILL_MINIMAL_WINDOW_PATH};
    // One untimed start of each first: the font cache and the libraries are in memory for both.
    for (const std::string& program : programs) {
        if (!secondsToPainted(program, env)) {
            state.SkipWithError(("never painted: " + program).c_str());
            std::filesystem::remove_all(stateHome);
            return;
        }
    }
    std::vector<double> ours, minimal, ratios;
    for (auto _ : state) {
        const size_t first = ours.size() % 2;
        std::optional<double> seconds[2];
        seconds[first] = secondsToPainted(programs[first], env);
        seconds[1 - first] = secondsToPainted(programs[1 - first], env);
        if (!seconds[0] || !seconds[1]) {
            state.SkipWithError("a start never painted");
            break;
        }
        ours.push_back(*seconds[0]);
        minimal.push_back(*seconds[1]);
        ratios.push_back(*seconds[0] / *seconds[1]);
        state.SetIterationTime(*seconds[0]);
    }
    std::filesystem::remove_all(stateHome);
    if (state.error_occurred() || ours.empty()) return;
    state.counters["quill_ms"] = median(ours) * 1e3;
    state.counters["minimal_ms"] = median(minimal) * 1e3;
    state.counters["ratio"] = median(ours) / median(minimal);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

}  // namespace

BENCHMARK(BM_WindowStartToPaintedVsMinimalQt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

BENCHMARK_MAIN();
