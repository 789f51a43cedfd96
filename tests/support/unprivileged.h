#pragma once

// Permission cases: root passes every permission check, and CI runs the tests as root, so a case that
// needs "permission denied" runs its body as the user nobody, in a forked child that drops to it. As
// any other user the body runs in the test itself. The child's failures are printed as they happen and
// fail the calling test; a child that cannot drop its privileges skips the case and says why.
//
//     QUILL_RUN_UNPRIVILEGED([&] { EXPECT_EQ(...); });
//
// The body may capture what the test made before (as root: make it reachable for nobody with
// shareWithNobody()). It must not start threads of its own beyond what it joins, nor use Qt: a forked
// child has only the thread that forked. A test that needs more starts with
//
//     QUILL_RERUN_UNPRIVILEGED();
//
// which, as root, runs the same test again in a fresh process of the test program as nobody (and
// skips where nobody cannot run it), and returns; in that process the rest of the test runs.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quill::testing {

inline bool runsAsRoot() { return ::geteuid() == 0; }

// Opens a folder the test made (mkdtemp makes them 0700) to everyone, so that the child can reach it.
inline void shareWithNobody(const std::string& folder) { ::chmod(folder.c_str(), 0755); }

namespace detail {

enum ChildExit { kPassed = 0, kFailed = 1, kSkipped = 2 };

inline void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

[[noreturn]] inline void leave(int fd, ChildExit code, const std::string& reason = {}) {
    std::fflush(nullptr);
    writeAll(fd, reason);
    ::_exit(code);
}

inline std::string skipMessage() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.skipped()) return part.message();
    }
    return "skipped";
}

// In the child: give up root for good. Returns why that failed, or "".
inline std::string dropToNobody(uid_t uid, gid_t gid) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        return std::string("cannot drop to the user nobody here (") + std::strerror(errno) +
               "): permission cases need CAP_SETUID and CAP_SETGID";
    if (::setuid(0) == 0) return "the child could become root again: it would pass every permission check";
    // A process that changed its user is not dumpable, and its /proc entries, which the sanitizers read
    // for their reports, would belong to root.
    ::prctl(PR_SET_DUMPABLE, 1);
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp && ::access(tmp, W_OK | X_OK) != 0) ::setenv("TMPDIR", "/tmp", 1);
    return {};
}

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    return text;
}

inline int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace detail

// Runs the current test again as nobody in a fresh process of this test program, its output shown
// here; "" when it ran, or why it could not.
inline std::string rerunUnprivileged() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return "there is no user nobody to drop to";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return "cannot tell which program runs the tests";
    program[length] = '\0';
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {program, filter.data(), nullptr};
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        if (const std::string refused = detail::dropToNobody(uid, gid); !refused.empty()) {
            detail::writeAll(2, "SKIP: " + refused);
            ::_exit(detail::kSkipped);
        }
        if (::access(program, X_OK) != 0) {
            detail::writeAll(2, std::string("SKIP: the user nobody cannot run ") + program +
                                    " (a folder on its path is closed to others)");
            ::_exit(detail::kSkipped);
        }
        ::unsetenv("XDG_RUNTIME_DIR");  // root's; the program makes one of its own
        ::execv(program, argv);
        detail::writeAll(2, std::string("SKIP: cannot start ") + program + ": " + std::strerror(errno));
        ::_exit(detail::kSkipped);
    }
    ::close(output[1]);
    const std::string text = detail::readAll(output[0]);
    ::close(output[0]);
    const int status = detail::waitFor(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == detail::kSkipped && text.rfind("SKIP: ", 0) == 0)
        return text.substr(6);
    std::cout << "--- the test run as nobody ---\n" << text << "--- end of the run as nobody ---" << std::endl;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the test failed as nobody (its output is above)";
    } else if (text.find("[  SKIPPED ]") != std::string::npos) {
        return "skipped as nobody (its output is above)";
    } else if (text.find("[  PASSED  ] 1 test") == std::string::npos) {
        ADD_FAILURE() << "the run as nobody did not run this test";
    }
    return {};
}

// Runs `body` unprivileged; returns "" when it ran, or why it could not, for GTEST_SKIP.
inline std::string runUnprivileged(const std::function<void()>& body) {
    if (!runsAsRoot()) {
        body();  // a skip inside it is the test's own already
        return {};
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return "there is no user nobody to drop to";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    std::fflush(nullptr);  // what the parent has buffered is not written twice
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        ::close(channel[0]);
        if (const std::string refused = detail::dropToNobody(uid, gid); !refused.empty())
            detail::leave(channel[1], detail::kSkipped, refused);
        body();
        if (::testing::Test::HasFailure()) detail::leave(channel[1], detail::kFailed);
        if (::testing::Test::IsSkipped()) detail::leave(channel[1], detail::kSkipped, detail::skipMessage());
        detail::leave(channel[1], detail::kPassed);
    }
    ::close(channel[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            reason.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the unprivileged child was killed by signal " << WTERMSIG(status);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) == detail::kFailed) {
        ADD_FAILURE() << "the unprivileged child failed (its failures are printed above)";
    } else if (WEXITSTATUS(status) == detail::kSkipped) {
        return reason.empty() ? "skipped in the unprivileged child" : reason;
    } else if (WEXITSTATUS(status) != detail::kPassed) {
        ADD_FAILURE() << "the unprivileged child exited with " << WEXITSTATUS(status);
    }
    return {};
}

}  // namespace quill::testing

#define QUILL_RUN_UNPRIVILEGED(...)                                                            \
    do {                                                                                       \
        const std::string quill_skip_reason_ = ::quill::testing::runUnprivileged(__VA_ARGS__); \
        if (!quill_skip_reason_.empty()) GTEST_SKIP() << quill_skip_reason_;                   \
    } while (false)

#define QUILL_RERUN_UNPRIVILEGED()                                                        \
    do {                                                                                  \
        if (::quill::testing::runsAsRoot()) {                                             \
            const std::string quill_skip_reason_ = ::quill::testing::rerunUnprivileged(); \
            if (!quill_skip_reason_.empty()) GTEST_SKIP() << quill_skip_reason_;          \
            return;                                                                       \
        }                                                                                 \
    } while (false)
