#include "CMD5.h"

#include "CByteArray.h"
#include "CCryptoService.h"
#include "CFileDescriptorStream.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CMD5::CreateHashFromFilename(const char* path, CByteArray*& out) {
    if (path == nullptr) return RESULT_ARGUMENT_NULL;
    constexpr int kBlock = 2048;
    RObject<CByteArray> buffer = new CByteArray(kBlock);
    RObject<CStream> stream;
    CStream* opened = nullptr;
    int result = CFileDescriptorStream::Open(path, CFileStream::OpenRead, opened);
    if (result < 0) return result;
    stream = opened;
    RObject<CCryptoService> service = new CCryptoService();
    RObject<CMD5> md5 = new CMD5(service);

    // Whole blocks while more than one block is left, then the rest (possibly nothing).
    for (;;) {
        const int64_t left = stream->GetLength() - stream->GetPosition();
        const int wanted = left > kBlock ? kBlock : static_cast<int>(left < 0 ? 0 : left);
        const int read = stream->Read(buffer->GetData(), wanted);
        if (read < 0) return read;
        // Only the bytes that came are digested: a file cut short while
        // being read must not add stale buffer bytes.
        result = md5->TransformBlock(buffer->GetData(), read, nullptr, 0);
        if (result < 0) return result;
        if (left <= kBlock || read < wanted) break;
    }

    RObject<CByteArray> digest = new CByteArray(16);
    result = md5->TransformFinalBlock(digest->GetData(), digest->GetLength());
    if (result < 0) return result;
    stream->Close();
    out = digest.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
