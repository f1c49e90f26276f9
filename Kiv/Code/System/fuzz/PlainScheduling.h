#pragma once
// For a fuzzer with tens of thousands of features: defines the engine's
// set-up entry so that it asks for the engine's plain scheduling. The entropic
// one keeps every feature seen fewer than 256 times in a list it searches on
// every run, which took 50 to 70 % of such a target's time. The flag goes
// first, so an -entropic given on the command line still wins. Included by
// the fuzzer's one source file, which then defines no set-up entry of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

// Only the fuzzing engine defines it: the replay entry takes no engine flags.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (LLVMFuzzerMutate == nullptr || *argc < 1) return 0;
    static std::vector<char*> args;
    static char plain[] = "-entropic=0";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, plain);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}
