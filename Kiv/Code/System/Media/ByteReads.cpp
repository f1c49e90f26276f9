#include "Media/ByteReads.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

long long ByteReads::Remaining(CBinaryReader* reader) {
    if (reader == nullptr) return -1;
    const int64_t length = reader->GetLength();
    const int64_t position = reader->GetPosition();
    if (length < 0 || position < 0) return -1;
    return position >= length ? 0 : length - position;
}

int ByteReads::ReadNewArray(CBinaryReader* reader, int count, CByteArray*& out) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const long long remaining = Remaining(reader);
    if (remaining >= 0 && count > remaining) return RESULT_END_OF_STREAM;
    RObject<CByteArray> array = new CByteArray(count);
    if (count > 0) {
        // A copy, so the result does not keep the source buffer alive or change with it.
        const int result = reader->ReadBytes(array->GetData(), count);
        if (result < 0) return result;
    }
    out = array.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
