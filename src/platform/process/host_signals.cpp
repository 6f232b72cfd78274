// SPDX-License-Identifier: MIT
#include "platform/process/host_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/process/host_wait.h"

namespace platform {
namespace {

std::atomic<HangupHook> hangup_hook{nullptr};
std::atomic<SignalRestore> signal_restore{nullptr};
std::atomic<SignalRestore> line_signal_restore{nullptr};
std::atomic<SignalRestore> socket_signal_cleanup{nullptr};
volatile std::sig_atomic_t window_resized = 0;
volatile std::sig_atomic_t continued = 0;
bool installed = false;

// What a BBS sends to end a door: the caller's line, while open, takes them as a hang-up.
constexpr int HANGUP_SIGNALS[] = {SIGHUP, SIGTERM, SIGQUIT};
// Every other signal whose default action ends the process. Each restores the terminal and
// then ends the program as the signal would have. SIGKILL and SIGSTOP cannot be caught.
constexpr int ENDING_SIGNALS[] = {
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,  SIGPWR,
    SIGSYS,  SIGTRAP, SIGABRT, SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
};

// The actions found at start, put back before a signal ends the program, so that whatever
// was there (the default action, or a diagnostic handler) does the ending.
struct Previous {
    int signal_number;
    struct sigaction action;
};
Previous previous[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0] +
                  sizeof HANGUP_SIGNALS / sizeof HANGUP_SIGNALS[0]];
int previous_count = 0;

const struct sigaction* previous_action(int signal_number) {
    for (int i = 0; i < previous_count; ++i) {
        if (previous[i].signal_number == signal_number) return &previous[i].action;
    }
    return nullptr;
}

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

void restore_everything() {
    if (SignalRestore restore = line_signal_restore.load()) restore();
    if (SignalRestore restore = signal_restore.load()) restore();
    if (SignalRestore cleanup = socket_signal_cleanup.load()) cleanup();
}

void on_end_signal(int signal_number, siginfo_t* info, void*) {
    bool hangup = signal_number == SIGHUP || signal_number == SIGTERM || signal_number == SIGQUIT;
    if (HangupHook hook = hangup_hook.load(); hook && hangup) {
        hook(signal_number);
        return;
    }
    restore_everything();
    const struct sigaction* before = previous_action(signal_number);
    if (before && before->sa_handler != SIG_IGN) {
        sigaction(signal_number, before, nullptr);
    } else {
        ::signal(signal_number, SIG_DFL);
    }
    // A fault the program made happens again on return, now with the action found at start
    // and the fault's own details; a signal sent to the program is sent again.
    if (is_fault(signal_number) && info && info->si_code > 0) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
}

void on_window_change(int) {
    window_resized = 1;
    wake_host_wait();  // the picture is drawn again at once, also while nothing else moves
}

void on_stop_signal(int);

void handle_stop() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

// SIGTSTP: the terminal is put back as it was and the program stops as the signal would stop
// it; it goes on here once continued, and SIGCONT has the terminal set again.
void on_stop_signal(int) {
    const int saved_errno = errno;
    if (SignalRestore restore = signal_restore.load()) restore();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGTSTP);
    handle_stop();
    // Continued, or never stopped (a stop is dropped for an orphaned process group): either way
    // the terminal is set again.
    continued = 1;
    wake_host_wait();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    continued = 1;
    wake_host_wait();
    errno = saved_errno;
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// A signal found ignored (by the BBS that started the door) stays ignored, but for those a
// BBS sends to end a door.
void handle_end(int signal_number, bool even_when_ignored) {
    struct sigaction found {};
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    if (found.sa_handler == SIG_IGN && !(found.sa_flags & SA_SIGINFO) && !even_when_ignored) return;
    struct sigaction action {};
    action.sa_sigaction = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    Previous& slot = previous[previous_count];
    if (sigaction(signal_number, &action, &slot.action) == 0) {
        slot.signal_number = signal_number;
        ++previous_count;
    }
}

}  // namespace

void install_console_signals() {
    if (installed) return;
    installed = true;
    for (int signal_number : HANGUP_SIGNALS) handle_end(signal_number, true);
    for (int signal_number : ENDING_SIGNALS) handle_end(signal_number, false);
    handle(SIGWINCH, on_window_change);
    handle(SIGCONT, on_continue);
    // A stop signal found ignored (by the BBS that started the door) stays ignored.
    struct sigaction found {};
    if (sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) handle_stop();
    handle(SIGINT, SIG_IGN);
    handle(SIGPIPE, SIG_IGN);
}

void set_hangup_hook(HangupHook hook) {
    hangup_hook.store(hook);
}

void set_signal_restore(SignalRestore restore) {
    signal_restore.store(restore);
}

void set_line_signal_restore(SignalRestore restore) {
    line_signal_restore.store(restore);
}

void set_socket_signal_cleanup(SignalRestore cleanup) {
    socket_signal_cleanup.store(cleanup);
}

bool take_continue() {
    if (!continued) return false;
    continued = 0;
    return true;
}

bool take_window_resize() {
    if (!window_resized) return false;
    window_resized = 0;
    return true;
}

}  // namespace platform
