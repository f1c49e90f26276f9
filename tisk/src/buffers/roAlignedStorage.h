#pragma once

// The bytes of a render buffer: one block from the pixel-buffer layer, aligned
// for vector loads. Resizing follows the byte buffers' aligned policy: a new
// block when the storage grows or would shrink by 64 bytes or more, the old
// one otherwise; contents are not kept across a new block.
class roAlignedStorage {
public:
    roAlignedStorage() = default;
    ~roAlignedStorage();
    roAlignedStorage(const roAlignedStorage&) = delete;
    roAlignedStorage& operator=(const roAlignedStorage&) = delete;

    // 0; -1 when the memory cannot be had (the storage is then unchanged).
    // A size of 0 frees the block.
    int ResizeTo(unsigned size);
    void Free();

    unsigned char* Data() const { return m_data; }
    unsigned Size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;
    unsigned m_size = 0;
};
