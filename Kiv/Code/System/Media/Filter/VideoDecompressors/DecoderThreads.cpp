#include "Media/Filter/VideoDecompressors/DecoderThreads.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace Orvelle::Kiv {

void RunOnThreads(int threads, int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    if (threads > count) threads = count;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<int> next{0};
    auto drain = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error&) {
            break; // fewer helpers: the items still all run
        }
    }
    drain();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace Orvelle::Kiv
