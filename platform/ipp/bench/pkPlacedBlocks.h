#pragma once

// For the copy benchmarks: a source and a target whose distance modulo the 4 KiB page is chosen,
// not left to the heap. The library's copy runs many times slower with the target 1 to 63 bytes
// past the source (16 is where two pictures side by side on the heap lie), so a copy is measured
// at such a distance and at a good one, each beside the library's copy at the same place.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class pkPlacedBlocks {
public:
    // Both blocks start on a page boundary, the target then `ahead` bytes further on (0..4095).
    pkPlacedBlocks(size_t sourceBytes, size_t targetBytes, size_t ahead)
        : sourceStorage(sourceBytes + kPage), targetStorage(targetBytes + 2 * kPage) {
        source = PageStart(sourceStorage);
        target = PageStart(targetStorage) + (ahead % kPage);
        // Every byte differs from its neighbours, and the target's pages are touched before timing.
        for (size_t i = 0; i < sourceBytes; ++i)
            source[i] = static_cast<uint8_t>(i * 37 + i / 977);
        std::memset(target, 0, targetBytes);
    }

    // How far the target lies past the source modulo the page; what the case reports.
    size_t Ahead() const {
        return (reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(source)) % kPage;
    }

    uint8_t* source = nullptr;
    uint8_t* target = nullptr;

private:
    static constexpr size_t kPage = 4096;
    static uint8_t* PageStart(std::vector<uint8_t>& storage) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(storage.data());
        return storage.data() + ((kPage - at % kPage) % kPage);
    }
    std::vector<uint8_t> sourceStorage, targetStorage;
};
