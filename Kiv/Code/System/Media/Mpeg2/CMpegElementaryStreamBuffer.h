#pragma once

#include "CList.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;

// The bytes of a raw elementary stream that have been read but not yet passed
// by the start-code parser, held as the chunks they were read in. A parse pass
// sees them as one memory stream (Begin) and hands back how far it got (End);
// the chunks it has passed completely are then dropped.
class CMpegElementaryStreamBuffer : public CObject {
public:
    CMpegElementaryStreamBuffer();
    ~CMpegElementaryStreamBuffer() override;

    // Appends the next min(maximum, bytes left) bytes of the stream as one chunk.
    int Read(CStream* stream, int maximum);
    // A new memory stream over the held bytes, standing at the parse offset.
    int Begin(CMemoryStream*& out);
    // Keeps the memory stream's position as the parse offset and drops the
    // chunks that lie wholly before it.
    int End(CMemoryStream* stream);
    // Every byte of the stream has been read into the buffer.
    bool EndOfStream(CStream* stream) const;

    // Stream offset of the first held byte.
    int64_t GetPosition() const { return position; }
    // Parse offset, counted from the first held byte.
    int64_t GetOffset() const { return offset; }
    // Bytes held.
    int GetTotal() const { return total; }

private:
    CList<CByteArray>* chunks;
    int64_t position = 0;
    int total = 0;
    int64_t offset = 0;
};

} // namespace Orvelle::Kiv
