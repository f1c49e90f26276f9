#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
template <typename T> class CList;

// One RIFF chunk of an AVI file: an eight-byte header (a code and the data
// size, little-endian) at a file position, followed by its data, padded to
// an even length. The object's type id is the chunk's code. Reading a plain
// chunk only skips its data.
class CAviChunk : public CObject {
public:
    static constexpr int HeaderSize = 8;

    CAviChunk(long long position, unsigned id, unsigned size);
    ~CAviChunk() override;

    // The size of the chunk header (8).
    virtual int GetSize();
    // Called after the header has been read: skips the data.
    virtual int Read(CBinaryReader* reader);
    // Writes the header at the writer's position, which becomes the chunk's.
    virtual int Write(CBinaryWriter* writer);

    long long GetPosition() const { return position; }
    // The code as stored in the file (the type id may differ, see media chunks).
    unsigned GetChunkId() const { return id; }
    // The data size as stored (without the header and the pad byte).
    unsigned GetDataSize() const { return size; }
    // Where the next chunk begins: after the data and its pad byte.
    long long GetNextPosition() const;

protected:
    // For chunks whose type id is not their code.
    CAviChunk(long long position, unsigned id, unsigned size, uint32_t typeId);

    long long position;
    unsigned id;
    unsigned size;
};

// A 'LIST' (or a file's top-level 'RIFF'): a list type and child chunks.
// Children that no subclass keeps apart go to the chunk list in file order.
class CAviList : public CAviChunk {
public:
    CAviList(long long position, unsigned id, unsigned size, unsigned listType);
    ~CAviList() override;

    // Called after the id, size and list type: reads the children up to the list's end.
    int Read(CBinaryReader* reader) override;

    unsigned GetListType() const { return listType; }
    // With a reference added.
    CList<CAviChunk>* GetChunks() const;

protected:
    // Reads one child whose header was read at position; a subclass keeps the
    // kinds it knows and passes the rest here (a nested list or a plain chunk).
    virtual int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size);
    // Reads the child's 'LIST' type, then the nested generic list, kept in the chunks.
    int ReadNestedList(CBinaryReader* reader, long long position, unsigned size);
    // Reads the child and appends it to the chunks.
    int ReadAndKeep(CBinaryReader* reader, CAviChunk* child);

    unsigned listType;
    CList<CAviChunk>* chunks;
};

// The main header 'avih' (56 bytes of fields; a longer chunk is skipped to its end).
class CAviHeader : public CAviChunk {
public:
    CAviHeader(long long position, unsigned size);
    ~CAviHeader() override;

    int Read(CBinaryReader* reader) override;

    unsigned GetMicroSecondsPerFrame() const { return dwMicroSecPerFrame; }
    unsigned GetFlags() const { return dwFlags; }
    unsigned GetTotalFrames() const { return dwTotalFrames; }
    unsigned GetWidth() const { return dwWidth; }
    unsigned GetHeight() const { return dwHeight; }
    unsigned GetStreamCount() const { return dwStreams; }

private:
    uint32_t dwMicroSecPerFrame = 0;
    uint32_t dwMaxBytesPerSec = 0;
    uint32_t dwPaddingGranularity = 0;
    uint32_t dwFlags = 0;
    uint32_t dwTotalFrames = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwStreams = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    uint32_t dwReserved[4] = {};
};

} // namespace Orvelle::Kiv
