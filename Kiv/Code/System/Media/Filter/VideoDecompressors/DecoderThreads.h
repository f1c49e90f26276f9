#pragma once

#include <functional>

namespace Orvelle::Kiv {

// Runs work(0) ... work(count - 1) on up to `threads` threads, the caller's
// among them, and returns when all have run. Items are taken in order by
// whichever thread is free; with one thread they run in order on the caller's.
void RunOnThreads(int threads, int count, const std::function<void(int)>& work);

// RunOnThreads on helper threads that are kept from one call to the next, for
// work handed out many times a second (a frame's slices). One call at a time
// uses the kept threads; a call made while another runs starts threads of its own.
void RunOnKeptThreads(int threads, int count, const std::function<void(int)>& work);

} // namespace Orvelle::Kiv
