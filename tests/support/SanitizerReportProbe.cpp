// Makes one sanitizer report on purpose, for the case that checks that the test support finds the
// reports of the programs a test starts: a data race under ThreadSanitizer, a leak under
// AddressSanitizer's leak checking. With "allocate" it asks for more than the allocator grants
// (which answers null when told to, with its warning) and makes no report; with "allocate-and-leak"
// it does both. Built in those builds only.
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int gShared = 0;
char* volatile gKept = nullptr;

// Named, so that a suppression can name it.
[[gnu::noinline]] void probe_race() {
    gShared = gShared + 1;
}

void* volatile gAsked = nullptr;

// Two GiB at once: more than the test's allocator limit grants.
[[gnu::noinline]] bool probe_allocation() {
    gAsked = std::malloc(size_t(2) << 30);
    const bool refused = gAsked == nullptr;
    std::free(gAsked);
    return refused;
}

[[gnu::noinline]] void probe_leak() {
    gKept = new char[4096];
    gKept[0] = 1;
    gKept = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strncmp(mode, "allocate", 8) == 0) {
        if (!probe_allocation()) return 3;
        if (std::strcmp(mode, "allocate-and-leak") != 0) return 0;
    }
#if defined(__SANITIZE_THREAD__)
    // Two writes with nothing between them that orders them: reported whatever the timing.
    std::thread first(probe_race);
    std::thread second(probe_race);
    first.join();
    second.join();
#else
    probe_leak();
#endif
    return 0;
}
