/*
 * Starts the command-line program as a child process, feeds it input and gathers its output, and
 * gives the tests temporary folders and small file helpers. runCli prepares the pipes or the
 * pseudo-terminal, forks, serves the descriptors in one poll loop, then reaps the child and
 * returns its exit code with both texts. Failed set-up calls in the parent throw through check,
 * while a program that cannot be started shows as exit code 127. Unless a call sets its own
 * XDG_STATE_HOME, children share one state folder that lives as long as the test process.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace quill::test {
namespace {

// Reads errno, so it must come right after the call it judges, with nothing between that could
// change the value.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int openTerminal(std::string& slaveName) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    check(master >= 0, "posix_openpt");
    check(grantpt(master) == 0 && unlockpt(master) == 0, "grantpt");
    slaveName = ptsname(master);
    return master;
}

}  // namespace

std::string defaultStateHome() {
    static const TempDir home;
    return home.path();
}

CliResult runCli(const CliCall& call) {
    int in[2], out[2], err[2] = {-1, -1};
    check(pipe(in) == 0 && pipe(out) == 0, "pipe");
    // The child may exit without reading its input; that must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    std::string slaveName;
    int slave = -1;  // held open by the parent so the terminal stays up until the child has gone
    if (call.stderrTerminal) {
        err[0] = openTerminal(slaveName);
        slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        check(slave >= 0, "open terminal");
    } else {
        check(pipe(err) == 0, "pipe");
    }

    // A launcher goes in front and becomes the program that execv starts; execv does not search
    // PATH, so its first entry must be a path.
    std::vector<std::string> argv = call.launcher;
    argv.push_back(QUILL_CLI_PATH);
    argv.insert(argv.end(), call.args.begin(), call.args.end());
    std::vector<char*> argp;
    // argp points into the strings of argv, so argv must not change from here until execv.
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    // Fetched before the fork, so that the static folder is made in the parent and shared, not
    // made anew in the child.
    const std::string stateHome = defaultStateHome();
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the child gets the default back.
        std::signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        if (call.stdoutFull) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else {
            dup2(out[1], 1);
        }
        if (call.stderrTerminal) {
            dup2(slave, 2);
        } else {
            dup2(err[1], 2);
        }
        // Leftover pipe ends must go: a child that still held in[1] would not see the end of its
        // own input.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(127);
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        // Set after the default, so an XDG_STATE_HOME in call.env wins. The first = splits, so
        // A=b=c gives A the value b=c.
        for (const std::string& e : call.env) {
            const size_t equals = e.find('=');
            setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
        }
        execv(argp[0], argp.data());
        _exit(127);
    }
    // The parent drops the child's ends, or the reads from out[0] and err[0] would not report an
    // end once the child has gone.
    close(in[0]);
    close(out[1]);
    if (!call.stderrTerminal) close(err[1]);

    CliResult result;
    size_t written = 0;
    int inFd = in[1];
    if (call.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    char buffer[1 << 16];
    // On a terminal the parent's own slave keeps the master from reporting an end, so standard
    // output alone decides when the loop stops.
    while (outFd >= 0 || (errFd >= 0 && !call.stderrTerminal)) {
        pollfd fds[3];
        int n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            check(false, "poll");
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t k = write(inFd, call.input.data() + written, call.input.size() - written);
                if (k > 0) written += static_cast<size_t>(k);
                // A child that left without reading makes write fail with EPIPE, which ends the
                // input as well.
                if (k < 0 || written == call.input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            int& fd = fds[i].fd == outFd ? outFd : errFd;
            std::string& sink = fds[i].fd == outFd ? result.out : result.err;
            const ssize_t k = read(fd, buffer, sizeof buffer);
            if (k > 0) {
                sink.append(buffer, static_cast<size_t>(k));
            } else if (k == 0 || errno != EINTR) {
                close(fd);  // a terminal's master reads EIO once the child has gone
                fd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    int status = 0;
    check(waitpid(pid, &status, 0) == pid, "waitpid");
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (slave >= 0) close(slave);
    // What the terminal still holds is read after the child has been reaped and the slave closed;
    // non-blocking, so the loop ends once nothing is left.
    if (call.stderrTerminal && errFd >= 0) {
        fcntl(errFd, F_SETFL, fcntl(errFd, F_GETFL) | O_NONBLOCK);
        for (;;) {
            const ssize_t k = read(errFd, buffer, sizeof buffer);
            if (k <= 0) break;
            result.err.append(buffer, static_cast<size_t>(k));
        }
        close(errFd);
    }
    return result;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quill-cli-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().native();
        struct stat st {};
        lstat(path.c_str(), &st);
        std::string description = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) description += " " + std::to_string(std::hash<std::string>{}(readFile(path)));
        entries[path.substr(root.size())] = description;
    }
    return entries;
}

std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().native());
    }
    // The directory gives its entries in no fixed order. The sort is by bytes, so IMG_c.txt comes
    // before c.txt.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quill::test
