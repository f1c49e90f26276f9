#pragma once

#include "Media/Avi/CAviChunk.h"

#include <cstdint>

namespace Orvelle::Kiv {

// One data chunk of a 'movi' or 'rec ' list. The first two characters of its
// code are the stream number, the last two its kind; the type id keeps only
// the kind (the stream characters become 0xFFFF), so that all chunks of one
// kind share it.
class CAviMediaChunk : public CAviChunk {
public:
    CAviMediaChunk(long long position, unsigned id, unsigned size);
    ~CAviMediaChunk() override;

    // Skips the data and its pad byte.
    int Read(CBinaryReader* reader) override;

    static constexpr uint32_t KindOf(const char (&kind)[3]) {
        return 0xFFFF0000u | static_cast<uint32_t>(static_cast<unsigned char>(kind[0])) << 8 |
               static_cast<unsigned char>(kind[1]);
    }
    // The chunk of the code's kind ('db', 'dc', 'pc', 'wb'); null for any other code.
    static CAviMediaChunk* Create(long long position, unsigned id, unsigned size);
};

// 'db': an uncompressed video frame.
class CAviUncompressedFrame : public CAviMediaChunk {
public:
    static constexpr uint32_t TypeId = KindOf("db");
    using CAviMediaChunk::CAviMediaChunk;
};

// 'dc': a compressed video frame.
class CAviCompressedFrame : public CAviMediaChunk {
public:
    static constexpr uint32_t TypeId = KindOf("dc");
    using CAviMediaChunk::CAviMediaChunk;
};

// 'pc': a palette change.
class CAviPaletteChange : public CAviMediaChunk {
public:
    static constexpr uint32_t TypeId = KindOf("pc");
    using CAviMediaChunk::CAviMediaChunk;
};

// 'wb': audio data.
class CAviWaveBytes : public CAviMediaChunk {
public:
    static constexpr uint32_t TypeId = KindOf("wb");
    using CAviMediaChunk::CAviMediaChunk;
};

// A 'rec ' list: media chunks kept together (a list inside it is a plain chunk).
class CAviRecordList : public CAviList {
public:
    CAviRecordList(long long position, unsigned size);
    ~CAviRecordList() override;

    // A child of a 'movi' or 'rec ' list by its code: a media chunk by kind, a
    // standard index for 'ix##', else a plain chunk.
    static CAviChunk* CreateDataChunk(long long position, unsigned id, unsigned size);

protected:
    int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size) override;
};

// The 'movi' list. The file reader only notes where it is; reading it walks
// every data chunk, with the 'rec ' lists kept apart.
class CAviMovieList : public CAviList {
public:
    CAviMovieList(long long position, unsigned size);
    ~CAviMovieList() override;

    // With a reference added.
    CList<CAviRecordList>* GetRecordLists() const;

protected:
    int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size) override;

private:
    CList<CAviRecordList>* recordLists;
};

} // namespace Orvelle::Kiv
