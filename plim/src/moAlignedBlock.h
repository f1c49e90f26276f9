#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

// Sample memory whose first byte is 32-byte aligned, for vector copies.
struct moAlignedDelete {
    static constexpr std::align_val_t kAlignment{32};
    void operator()(unsigned char* block) const { ::operator delete[](block, kAlignment); }
};
using moAlignedBlock = std::unique_ptr<unsigned char[], moAlignedDelete>;

// Null when the memory cannot be had; zeroed on request.
inline moAlignedBlock moAllocateAligned(std::size_t size, bool zeroed) {
    auto* block =
        static_cast<unsigned char*>(::operator new[](size, moAlignedDelete::kAlignment, std::nothrow));
    if (block && zeroed) std::memset(block, 0, size);
    return moAlignedBlock(block);
}
