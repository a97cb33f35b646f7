#include "kit/failingcall.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {
int g_failWith[2] = {0, 0};
} // namespace

FailingCall::FailingCall(Call call, int error) : m_call(call) { g_failWith[call] = error; }
FailingCall::~FailingCall() { g_failWith[m_call] = 0; }

// The program's code in a test binary calls these in place of the C
// library's, which they call in turn unless a fixture is active.
extern "C" int fsync(int fd)
{
    if (g_failWith[FailingCall::Fsync] != 0) {
        errno = g_failWith[FailingCall::Fsync];
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    if (g_failWith[FailingCall::Rename] != 0) {
        errno = g_failWith[FailingCall::Rename];
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}
