#include "platform/process/host_signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<HangupHook> hangup_hook{nullptr};
std::atomic<SignalRestore> signal_restore{nullptr};
volatile std::sig_atomic_t window_resized = 0;
bool installed = false;

void on_end_signal(int signal_number) {
    if (HangupHook hook = hangup_hook.load()) {
        hook(signal_number);
        return;
    }
    if (SignalRestore restore = signal_restore.load()) restore();
    // End with the signal's own default action, so the parent sees how the program ended.
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
}

void on_window_change(int) {
    window_resized = 1;
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_console_signals() {
    if (installed) return;
    installed = true;
    handle(SIGTERM, on_end_signal);
    handle(SIGHUP, on_end_signal);
    handle(SIGWINCH, on_window_change);
    handle(SIGINT, SIG_IGN);
    handle(SIGPIPE, SIG_IGN);
}

void set_hangup_hook(HangupHook hook) {
    hangup_hook.store(hook);
}

void set_signal_restore(SignalRestore restore) {
    signal_restore.store(restore);
}

bool take_window_resize() {
    if (!window_resized) return false;
    window_resized = 0;
    return true;
}

}  // namespace platform
