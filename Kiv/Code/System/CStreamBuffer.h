#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;
template <typename T> class CList;

// One cached block of a buffered stream: an aligned block of the inner stream
// of capacity bytes starting at a multiple of the capacity. Its storage is
// aligned for direct I/O, so filling it needs no bounce copy.
class CStreamBuffer : public CObject {
public:
    // Appends count buffers of capacity bytes to the list, all carved from one
    // block of memory (in huge pages where the system has them): fresh buffers
    // then cost a few page faults instead of one per 4 KiB. Returns how many
    // were made: none when the block cannot be had.
    static int CreateMany(int capacity, int count, CList<CStreamBuffer>* list);
    ~CStreamBuffer() override;

    // Fills the buffer with the block of the inner stream that contains position.
    int Initialize(CStream* stream, int64_t position);
    // Takes the block that contains position with nothing valid in it, as a
    // read of it past the inner stream's end would leave it, without the read.
    void InitializeEmpty(int64_t position);
    // Writes the block back when it holds bytes the inner stream has not got:
    // all its valid bytes, or with writtenOnly the span from the first to the
    // last byte written since it was filled or last written back (the bytes
    // outside it came from the inner stream or went to it already).
    int Finalize(CStream* stream, bool writtenOnly = false);
    // What Finalize would write, as an offset into the block and a count (0
    // when the block is clean), and the word that it went out another way.
    void GetWriteBack(bool writtenOnly, int& from, int& count) const;
    void SetWrittenBack() { dirtyBegin = dirtyEnd = 0; }
    const unsigned char* GetMemory() const { return memory; }
    // Bytes copied out of the block at position (0 when outside its valid bytes).
    int Read(int64_t position, unsigned char* destination, int count) const;
    // Bytes copied into the block at position (0 when outside its capacity).
    int Write(int64_t position, const unsigned char* source, int count);

    // Whether position falls inside the block (its capacity, not its valid bytes).
    bool Holds(int64_t position) const {
        return start >= 0 && position >= start && position - start < capacity;
    }

    int64_t GetStart() const { return start; }
    int GetValid() const { return valid; }
    bool IsDirty() const { return dirtyEnd > dirtyBegin; }
    int GetCapacity() const { return capacity; }
    // Borrowed: the array over the block's storage.
    CByteArray* GetStorage() const { return storage; }

private:
    // The storage shows memory kept alive by owner.
    CStreamBuffer(int capacity, unsigned char* memory, CObject* owner);

    CByteArray* storage;
    unsigned char* memory;
    int capacity;
    int64_t start = -1;
    int valid = 0;
    // The written span not yet written back, as offsets in the block; empty
    // when begin is not below end.
    int dirtyBegin = 0;
    int dirtyEnd = 0;
};

} // namespace Orvelle::Kiv
