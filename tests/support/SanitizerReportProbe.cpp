// Makes one sanitizer report on purpose, for the case that checks that the test support finds the
// reports of the programs a test starts: a data race under ThreadSanitizer, a leak under
// AddressSanitizer's leak checking. Built in those builds only.
#include <thread>

namespace {

int gShared = 0;
char* volatile gKept = nullptr;

// Named, so that a suppression can name it.
[[gnu::noinline]] void probe_race() {
    gShared = gShared + 1;
}

[[gnu::noinline]] void probe_leak() {
    gKept = new char[4096];
    gKept[0] = 1;
    gKept = nullptr;
}

} // namespace

int main() {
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
