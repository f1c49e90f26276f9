#include "CFileStream.h"

#include "CString.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

CFileStream::CFileStream(FileMode mode) : CStream(0), mode(mode) {}

CFileStream::~CFileStream() {
    SetPath(nullptr);
}

void CFileStream::SetPath(const CString* newPath) {
    if (newPath != nullptr) newPath->AddRef();
    const CString* previous = path;
    path = newPath;
    if (previous != nullptr) previous->Release();
}

int CFileStream::Control(uint32_t code, int size, unsigned char* data) {
    if (code != ControlSetReadTimeout && code != ControlGetReadTimeout) return RESULT_NOT_SUPPORTED;
    if (size != static_cast<int>(sizeof(int32_t))) return RESULT_ERROR;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t value = 0;
    if (code == ControlGetReadTimeout) {
        value = readTimeout;
        memcpy(data, &value, sizeof value);
        return RESULT_OK;
    }
    memcpy(&value, data, sizeof value);
    return SetReadTimeout(value);
}

bool CFileStream::CanRead() {
    return mode == OpenRead || mode == CreateReadWrite || mode == AppendReadWrite;
}

bool CFileStream::CanSeek() {
    return true;
}

bool CFileStream::CanWrite() {
    return mode == CreateWrite || mode == CreateReadWrite || mode == AppendWrite || mode == AppendReadWrite;
}

int CFileStream::SetReadTimeout(int milliseconds) {
    if (milliseconds < 0 || milliseconds > kMaximumReadTimeout) return RESULT_ARGUMENT_OUT_OF_RANGE;
    readTimeout = milliseconds;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
