// For tests: hooks into the ends and starts of the program's own threads.
#pragma once
#include <functional>

// From now on every TThread that ends waits `milliseconds` between queuing its "finished" call to the
// main thread and being seen as finished (0: no wait), so a test can look into that gap.
void StallThreadEnds(unsigned milliseconds);

// `watch` is called first on every thread StartWorkerThread starts from now on, before its body (so
// it sees the thread as the body does); an empty function stops it.
void WatchWorkerThreadStarts(std::function<void()> watch);
