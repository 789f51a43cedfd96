#pragma once

// Faults at exact system calls of the platform layer, through its table of calls: a call that fails
// with an error number, one that answers success without doing the work (a driver that lies), or a
// step run just before the call (another process's move at that very moment). Rules pick a call and
// a name: a name argument of the call, or for calls on a descriptor the last part of the path it is
// open on; an empty name picks every call. One instance at a time; it restores the real calls when
// it goes.

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/system_calls.h"

namespace quill::testing {

class SystemCallFaults {
public:
    enum class Call {
        Renameat2,
        Linkat,
        Unlinkat,
        Openat,
        Mkdirat,
        Fstatat,
        Statx,
        Write,
        Fdatasync,
        Fsetxattr,
        Fgetxattr,
        Fchmodat,
        Ioctl,
        Count
    };

    SystemCallFaults() {
        s_active = this;
        platform::posix::setSystemCallsForTesting(&kFaulty);
    }
    ~SystemCallFaults() {
        platform::posix::setSystemCallsForTesting(nullptr);
        s_active = nullptr;
    }
    SystemCallFaults(const SystemCallFaults&) = delete;
    SystemCallFaults& operator=(const SystemCallFaults&) = delete;

    // The call fails with `error` (`times` calls, or every one when negative).
    void fail(Call call, std::string name, int error, int times = -1) {
        m_rules.push_back({call, std::move(name), error, false, {}, times});
    }
    // The call answers 0 and does nothing.
    void pretend(Call call, std::string name, int times = -1) {
        m_rules.push_back({call, std::move(name), 0, true, {}, times});
    }
    // `step` runs just before the real call.
    void before(Call call, std::string name, std::function<void()> step, int times = -1) {
        m_rules.push_back({call, std::move(name), 0, false, std::move(step), times});
    }
    // How often the call was made, whatever the rules did with it.
    int count(Call call) const { return m_counts[static_cast<size_t>(call)]; }

private:
    struct Rule {
        Call call;
        std::string name;
        int error;
        bool falseSuccess;
        std::function<void()> step;
        int times;
    };
    enum class Verdict { Real, Failed, Pretended };

    static std::string pathOf(int fd) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n <= 0) return {};
        const std::string path(target, static_cast<size_t>(n));
        return path.substr(path.rfind('/') + 1);
    }

    // What the rules make of one call with these name arguments.
    static Verdict judge(Call call, std::initializer_list<std::string_view> names) {
        SystemCallFaults* self = s_active;
        if (!self) return Verdict::Real;
        ++self->m_counts[static_cast<size_t>(call)];
        for (size_t i = 0; i < self->m_rules.size(); ++i) {
            Rule& rule = self->m_rules[i];
            if (rule.call != call || rule.times == 0) continue;
            bool match = rule.name.empty();
            for (const std::string_view name : names) match = match || name == rule.name;
            if (!match) continue;
            if (rule.times > 0) --rule.times;
            if (rule.step) {
                const auto step = rule.step;  // the step may add rules
                step();
                continue;
            }
            if (rule.falseSuccess) return Verdict::Pretended;
            errno = rule.error;
            return Verdict::Failed;
        }
        return Verdict::Real;
    }
    static const platform::posix::SystemCalls& real() { return platform::posix::realSystemCalls(); }

    template <typename Result, typename Do>
    static Result run(Call call, std::initializer_list<std::string_view> names, Do realCall) {
        switch (judge(call, names)) {
            case Verdict::Failed: return -1;
            case Verdict::Pretended: return 0;
            case Verdict::Real: break;
        }
        return realCall();
    }

    static constexpr platform::posix::SystemCalls kFaulty{
        .renameat2 =
            [](int a, const char* b, int c, const char* d, unsigned int e) {
                return run<int>(Call::Renameat2, {b, d}, [&] { return real().renameat2(a, b, c, d, e); });
            },
        .linkat =
            [](int a, const char* b, int c, const char* d, int e) {
                return run<int>(Call::Linkat, {b, d}, [&] { return real().linkat(a, b, c, d, e); });
            },
        .unlinkat = [](int a, const char* b,
                       int c) { return run<int>(Call::Unlinkat, {b}, [&] { return real().unlinkat(a, b, c); }); },
        .openat = [](int a, const char* b, int c,
                     mode_t d) { return run<int>(Call::Openat, {b}, [&] { return real().openat(a, b, c, d); }); },
        .mkdirat = [](int a, const char* b,
                      mode_t c) { return run<int>(Call::Mkdirat, {b}, [&] { return real().mkdirat(a, b, c); }); },
        .fstatat = [](int a, const char* b, struct stat* c,
                      int d) { return run<int>(Call::Fstatat, {b}, [&] { return real().fstatat(a, b, c, d); }); },
        .statx =
            [](int a, const char* b, int c, unsigned int d, struct statx* e) {
                return run<int>(Call::Statx, {b}, [&] { return real().statx(a, b, c, d, e); });
            },
        .write =
            [](int a, const void* b, size_t c) {
                const std::string path = pathOf(a);
                return run<ssize_t>(Call::Write, {path}, [&] { return real().write(a, b, c); });
            },
        .fdatasync =
            [](int a) {
                const std::string path = pathOf(a);
                return run<int>(Call::Fdatasync, {path}, [&] { return real().fdatasync(a); });
            },
        .fsetxattr =
            [](int a, const char* b, const void* c, size_t d, int e) {
                const std::string path = pathOf(a);
                return run<int>(Call::Fsetxattr, {path}, [&] { return real().fsetxattr(a, b, c, d, e); });
            },
        .fgetxattr =
            [](int a, const char* b, void* c, size_t d) {
                const std::string path = pathOf(a);
                return run<ssize_t>(Call::Fgetxattr, {path}, [&] { return real().fgetxattr(a, b, c, d); });
            },
        .fchmodat = [](int a, const char* b, mode_t c,
                       int d) { return run<int>(Call::Fchmodat, {b}, [&] { return real().fchmodat(a, b, c, d); }); },
        .ioctl =
            [](int a, unsigned long b, void* c) {
                const std::string path = pathOf(a);
                return run<int>(Call::Ioctl, {path}, [&] { return real().ioctl(a, b, c); });
            },
    };

    static inline SystemCallFaults* s_active = nullptr;
    std::vector<Rule> m_rules;
    std::array<int, static_cast<size_t>(Call::Count)> m_counts{};
};

}  // namespace quill::testing
