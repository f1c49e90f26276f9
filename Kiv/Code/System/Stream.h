#pragma once

#include "CStream.h"
#include "Object.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Value handle of a CStream. Every operation goes straight to the held
// stream, which must be there.
class Stream : public Object<CStream> {
public:
    enum SeekOrigin : int {
        Begin = CStream::Begin,
        Current = CStream::Current,
        End = CStream::End,
    };

    Stream() : BaseObject(), Object<CStream>() {}
    // Adopts the caller's reference.
    Stream(CStream* pointer) : BaseObject(pointer), Object<CStream>(pointer) {}
    Stream(const Stream& other) : BaseObject(other), Object<CStream>(other) {}
    ~Stream() override = default;

    Stream& operator=(CStream* pointer) {
        Object<CStream>::operator=(pointer);
        return *this;
    }
    Stream& operator=(const Stream& other) {
        Object<CStream>::operator=(other);
        return *this;
    }

    bool CanRead() const { return typed->CanRead(); }
    bool CanSeek() const { return typed->CanSeek(); }
    bool CanWrite() const { return typed->CanWrite(); }
    int64_t GetLength() const { return typed->GetLength(); }
    int64_t GetPosition() const { return typed->GetPosition(); }
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) const {
        return typed->Seek(offset, static_cast<CStream::SeekOrigin>(origin), newPosition);
    }
    int Read(unsigned char* bytes, int count) const { return typed->Read(bytes, count); }
    int Write(const unsigned char* bytes, int count) const { return typed->Write(bytes, count); }
    int Close() const { return typed->Close(); }
};

} // namespace Orvelle::Kiv
