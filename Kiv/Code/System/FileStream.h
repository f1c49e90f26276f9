#pragma once

#include "CFileStream.h"
#include "Stream.h"

namespace Orvelle::Kiv {

// Value handle of a CFileStream.
class FileStream : public Object<CFileStream, Stream> {
public:
    enum FileMode : int32_t {
        OpenRead = CFileStream::OpenRead,
        CreateWrite = CFileStream::CreateWrite,
        CreateReadWrite = CFileStream::CreateReadWrite,
        AppendWrite = CFileStream::AppendWrite,
        AppendReadWrite = CFileStream::AppendReadWrite,
    };

    FileStream() : BaseObject(), Object<CFileStream, Stream>() {}
    // Adopts the caller's reference.
    FileStream(CFileStream* pointer) : BaseObject(pointer), Object<CFileStream, Stream>(pointer) {}
    FileStream(const FileStream& other) : BaseObject(other), Object<CFileStream, Stream>(other) {}
    ~FileStream() override = default;

    FileStream& operator=(CFileStream* pointer) {
        Object<CFileStream, Stream>::operator=(pointer);
        return *this;
    }
    FileStream& operator=(const FileStream& other) {
        Object<CFileStream, Stream>::operator=(other);
        return *this;
    }
};

} // namespace Orvelle::Kiv
