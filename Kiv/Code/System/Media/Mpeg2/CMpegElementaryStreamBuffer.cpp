#include "Media/Mpeg2/CMpegElementaryStreamBuffer.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

CMpegElementaryStreamBuffer::CMpegElementaryStreamBuffer()
    : CObject(FourCharCode("esbf")), chunks(new CList<CByteArray>()) {}

CMpegElementaryStreamBuffer::~CMpegElementaryStreamBuffer() {
    chunks->Release();
}

int CMpegElementaryStreamBuffer::Read(CStream* stream, int maximum) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (maximum < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    const int64_t next = position + total;
    int64_t count = length - next;
    if (count > maximum) count = maximum;
    if (count <= 0) return 0;
    // The held bytes are one memory stream during a pass: they must stay addressable by int.
    if (count > INT_MAX - total) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = stream->Seek(next, CStream::Begin);
    if (result < 0) return result;
    RObject<CByteArray> chunk(new CByteArray(static_cast<int>(count)));
    unsigned char* data = chunk->GetData();
    int done = 0;
    while (done < count) {
        result = stream->Read(data + done, static_cast<int>(count) - done);
        if (result < 0) return result;
        if (result == 0) return RESULT_END_OF_STREAM;
        done += result;
    }
    if ((result = chunks->Add(chunk)) < 0) return result;
    total += static_cast<int>(count);
    return 0;
}

int CMpegElementaryStreamBuffer::Begin(CMemoryStream*& out) {
    out = nullptr;
    RObject<CMemoryStream> window(new CMemoryStream(total));
    for (int i = 0; i < chunks->GetCount(); ++i) {
        RObject<CByteArray> chunk(chunks->Get(i));
        const int result = window->Write(chunk->GetData(), chunk->GetLength());
        if (result < 0) return result;
    }
    const int result = window->Seek(offset, CStream::Begin);
    if (result < 0) return result;
    out = window.SafeAcquire();
    return 0;
}

int CMpegElementaryStreamBuffer::End(CMemoryStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    offset = stream->GetPosition();
    while (chunks->GetCount() > 0) {
        RObject<CByteArray> first(chunks->Get(0));
        const int length = first->GetLength();
        if (offset < length) break;
        const int result = chunks->Remove(0);
        if (result < 0) return result;
        total -= length;
        position += length;
        offset -= length;
    }
    return 0;
}

bool CMpegElementaryStreamBuffer::EndOfStream(CStream* stream) const {
    if (stream == nullptr) return true;
    const int64_t length = stream->GetLength();
    return length < 0 || position + total >= length;
}

} // namespace Orvelle::Kiv
