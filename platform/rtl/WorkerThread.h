// Starting the program's own threads. A termination signal (SIGINT, SIGTERM, SIGHUP) is for the GUI
// thread, which turns it into an orderly close: every thread the program starts keeps these signals
// blocked, so the kernel never hands one to a worker (where, under the thread sanitizer, a worker that
// ends before its next library call would lose it).
#pragma once
#include <signal.h>

#include <functional>
#include <thread>

// The signals a worker thread keeps blocked.
inline constexpr int WorkerBlockedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Starts body on a new thread that has the termination signals blocked from its first instruction on.
// The calling thread's signal mask is left as it was.
std::thread StartWorkerThread(std::function<void()> body);
