#include "FileDescriptorStream.h"

#include "String.h"

namespace Orvelle::Kiv {

namespace {

int OpenInto(CStream* opened, int result, Stream& out) {
    if (result >= 0) out = opened;
    return result;
}

} // namespace

int FileDescriptorStream::Open(const String& path, FileStream::FileMode mode, Stream& out) {
    CStream* opened = nullptr;
    const int result = CFileDescriptorStream::Open(static_cast<const CString*>(static_cast<CString*>(path)),
                                                   static_cast<CFileStream::FileMode>(mode), opened);
    return OpenInto(opened, result, out);
}

int FileDescriptorStream::Open(const char* path, FileStream::FileMode mode, Stream& out) {
    CStream* opened = nullptr;
    const int result = CFileDescriptorStream::Open(path, static_cast<CFileStream::FileMode>(mode), opened);
    return OpenInto(opened, result, out);
}

} // namespace Orvelle::Kiv
