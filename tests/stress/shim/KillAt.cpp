// Preloaded into a program under test (LD_PRELOAD), this kills it with SIGKILL at one
// chosen call of one of the wrappers below, right before or right after the call, so a
// test can see exactly what a kill at that moment leaves on disk:
//   ORVANTIS_KILL_AT=NAME[,NAME...]:before|after:N
// N counts the calls of all the NAMEs together, from 1. Without the variable the
// wrappers only pass the calls on.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The calls of the chosen names so far (one program, one count).
std::atomic<int> seen{0};

struct Plan {
    bool chosen = false; // the call is of a chosen name
    bool after = false;
    int at = 0;
};

Plan planFor(const char *name)
{
    Plan plan;
    const char *wanted = std::getenv("ORVANTIS_KILL_AT");
    if (!wanted)
        return plan;
    const std::string_view s(wanted);
    const size_t colon = s.find(':');
    const size_t colon2 = colon == std::string_view::npos ? colon : s.find(':', colon + 1);
    if (colon2 == std::string_view::npos)
        return plan;
    for (std::string_view names = s.substr(0, colon); !names.empty();) {
        const size_t comma = names.find(',');
        if (names.substr(0, comma) == name)
            plan.chosen = true;
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    plan.after = s.substr(colon + 1, colon2 - colon - 1) == "after";
    plan.at = std::atoi(wanted + colon2 + 1);
    return plan;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Runs the real call between the two moments a kill may come at.
template <typename Call>
auto around(const char *name, Call call)
{
    const Plan plan = planFor(name);
    const int n = plan.chosen ? ++seen : 0;
    if (plan.chosen && !plan.after && n == plan.at)
        ::raise(SIGKILL);
    const auto result = call();
    if (plan.chosen && plan.after && n == plan.at)
        ::raise(SIGKILL);
    return result;
}

} // namespace

extern "C" {

int utimensat(int dir, const char *path, const struct timespec times[2], int flags)
{
    static const auto real = next<int (*)(int, const char *, const struct timespec *, int)>("utimensat");
    return around("utimensat", [&] { return real(dir, path, times, flags); });
}

int futimens(int fd, const struct timespec times[2])
{
    static const auto real = next<int (*)(int, const struct timespec *)>("futimens");
    return around("futimens", [&] { return real(fd, times); });
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    return around("fallocate", [&] { return real(fd, mode, offset, length); });
}

int fallocate64(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate64");
    return around("fallocate", [&] { return real(fd, mode, offset, length); });
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    return around("rename", [&] { return real(from, to); });
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return around("renameat2", [&] { return real(fromDir, from, toDir, to, flags); });
}

int mkdirat(int dir, const char *path, mode_t mode)
{
    static const auto real = next<int (*)(int, const char *, mode_t)>("mkdirat");
    return around("mkdirat", [&] { return real(dir, path, mode); });
}

} // extern "C"
