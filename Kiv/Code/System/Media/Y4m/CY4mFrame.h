#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;

// One frame of a stream: the "FRAME" line and the picture bytes behind it.
// Read without a buffer it only finds where the bytes are.
class CY4mFrame : public CObject {
public:
    explicit CY4mFrame(int32_t length);
    ~CY4mFrame() override;

    virtual int32_t GetLength() const { return length; }
    // The stream position of the first picture byte; -1 until read.
    virtual int64_t GetPosition() const { return position; }
    // With a reference added; null when none.
    virtual CByteArray* GetBuffer() const;
    // The line with its parameters (passed over), then the buffer's length of
    // bytes when there is a buffer. Non-negative, or RESULT_UNEXPECTED for a
    // bad line, or a failed read's result.
    virtual int Read(CBinaryReader* reader);
    // "FRAME", a line feed and the buffer; RESULT_NULL_POINTER without one.
    virtual int Write(CBinaryWriter* writer);

    int SetBuffer(CByteArray* buffer);

private:
    int32_t length;
    int64_t position = -1;
    CByteArray* buffer = nullptr;
};

} // namespace Orvelle::Kiv
