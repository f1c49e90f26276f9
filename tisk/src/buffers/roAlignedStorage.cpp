#include "roAlignedStorage.h"

#include "corevideo/pxMemory.h"

roAlignedStorage::~roAlignedStorage() {
    Free();
}

void roAlignedStorage::Free() {
    pxFreeBlock(m_data);
    m_data = nullptr;
    m_size = 0;
}

int roAlignedStorage::ResizeTo(unsigned size) {
    if (size == 0) {
        Free();
        return 0;
    }
    const bool grow = m_data == nullptr || size > m_size;
    const bool shrink = m_size >= size + 64u;
    if (grow || shrink) {
        unsigned char* block = pxAllocateBlock(size);
        if (!block) return -1;
        pxFreeBlock(m_data);
        m_data = block;
    }
    m_size = size;
    return 0;
}
