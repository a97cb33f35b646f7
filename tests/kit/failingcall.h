#pragma once
// A system call of this process that fails while the fixture lives, as on a
// disk that reports its fullness late (fsync) or a folder that vanishes
// before the final rename. Every other call goes to the C library.

class FailingCall {
public:
    enum Call { Fsync, Rename };
    // Each call of `call` fails with `error` (an errno value).
    FailingCall(Call call, int error);
    ~FailingCall();
    FailingCall(const FailingCall &) = delete;
    FailingCall &operator=(const FailingCall &) = delete;

private:
    Call m_call;
};
