#pragma once

#include <functional>

namespace Orvelle::Kiv {

// Runs work(0) ... work(count - 1) on up to `threads` threads, the caller's
// among them, and returns when all have run. Items are taken in order by
// whichever thread is free; with one thread they run in order on the caller's.
void RunOnThreads(int threads, int count, const std::function<void(int)>& work);

} // namespace Orvelle::Kiv
