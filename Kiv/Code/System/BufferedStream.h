#pragma once

#include "CBufferedStream.h"
#include "Stream.h"

namespace Orvelle::Kiv {

// Value handle of a CBufferedStream.
class BufferedStream : public Object<CBufferedStream, Stream> {
public:
    BufferedStream() : BaseObject(), Object<CBufferedStream, Stream>() {}
    // Adopts the caller's reference.
    BufferedStream(CBufferedStream* pointer)
        : BaseObject(pointer), Object<CBufferedStream, Stream>(pointer) {}
    BufferedStream(const BufferedStream& other) : BaseObject(other), Object<CBufferedStream, Stream>(other) {}
    ~BufferedStream() override = default;

    BufferedStream& operator=(CBufferedStream* pointer) {
        Object<CBufferedStream, Stream>::operator=(pointer);
        return *this;
    }
    BufferedStream& operator=(const BufferedStream& other) {
        Object<CBufferedStream, Stream>::operator=(other);
        return *this;
    }

    // A new buffered stream over the inner handle's stream, owned by the result.
    static BufferedStream Create(const Stream& inner, int bufferSize, int bufferCount);
};

} // namespace Orvelle::Kiv
