#include "interrupt.hpp"

#include <atomic>
#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tessaline::tools {

namespace {

std::atomic<bool> interrupted{false};

#if defined(_WIN32)
HANDLE finished = nullptr;
void (*crtBefore)(int) = nullptr;

// raise(SIGINT) and the C library's own Ctrl-C path end here.
void OnCrtSignal(int) {
  interrupted = true;
  signal(SIGINT, OnCrtSignal);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  interrupted = true;
  // Once the handler returns from a close, log-off or shut-down, the system ends the process:
  // it waits (within the system's few seconds) until the run has put everything back.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (finished != nullptr) WaitForSingleObject(finished, 4500);
  }
  return TRUE;
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[3];

void OnSignal(int) {
  interrupted = true;
}
#endif

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupted = false;
#if defined(_WIN32)
  finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  crtBefore = signal(SIGINT, OnCrtSignal);
#else
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls resume after the handler: the flag is looked at between the steps.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &before[i]);
#endif
}

InterruptGuard::~InterruptGuard() {
#if defined(_WIN32)
  SetEvent(finished);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  signal(SIGINT, crtBefore == SIG_ERR ? SIG_DFL : crtBefore);
#else
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &before[i], nullptr);
#endif
}

bool InterruptGuard::Interrupted() {
  return interrupted;
}

}  // namespace tessaline::tools
