#pragma once

#include "CFileDescriptorStream.h"
#include "FileStream.h"

namespace Orvelle::Kiv {

class String;

// Value handle of a CFileDescriptorStream.
class FileDescriptorStream : public Object<CFileDescriptorStream, FileStream> {
public:
    FileDescriptorStream() : BaseObject(), Object<CFileDescriptorStream, FileStream>() {}
    // Adopts the caller's reference.
    FileDescriptorStream(CFileDescriptorStream* pointer)
        : BaseObject(pointer), Object<CFileDescriptorStream, FileStream>(pointer) {}
    FileDescriptorStream(const FileDescriptorStream& other)
        : BaseObject(other), Object<CFileDescriptorStream, FileStream>(other) {}
    ~FileDescriptorStream() override = default;

    FileDescriptorStream& operator=(CFileDescriptorStream* pointer) {
        Object<CFileDescriptorStream, FileStream>::operator=(pointer);
        return *this;
    }
    FileDescriptorStream& operator=(const FileDescriptorStream& other) {
        Object<CFileDescriptorStream, FileStream>::operator=(other);
        return *this;
    }

    // Opens the file in the mode. On success the out handle lets go of what it
    // held and holds the new stream; on failure it is left as it was. The
    // result is the open's.
    static int Open(const String& path, FileStream::FileMode mode, Stream& out);
    static int Open(const char* path, FileStream::FileMode mode, Stream& out);
};

} // namespace Orvelle::Kiv
