#include "Media/Mkv/CMkvEbmlVariable.h"

#include "CByteArray.h"
#include "CStream.h"
#include "Console.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

uint64_t ValueMask(uint64_t width) {
    return (uint64_t{1} << (7 * width)) - 1;
}

} // namespace

CMkvEbmlVariable::CMkvEbmlVariable(uint64_t coded) {
    for (uint64_t width = 8; width >= 1; --width) {
        if ((coded >> (7 * width)) & 1) {
            Build(coded, width);
            return;
        }
    }
    // No marker: nothing to write.
    value = 0;
    length = 0;
    variable = 1;
}

CMkvEbmlVariable::CMkvEbmlVariable(uint64_t value, uint64_t width) {
    if (width == 0) {
        // Only width 0 with value 0 is the documented empty variable; any
        // other value has no room either.
        this->value = 0;
        length = 0;
        variable = value == 0 ? 0 : 1;
        return;
    }
    Build(value, width > 8 ? 8 : width);
}

void CMkvEbmlVariable::Build(uint64_t bits, uint64_t width) {
    const uint64_t mask = ValueMask(width);
    const uint64_t masked = bits & mask;
    length = width;
    value = masked == mask ? -1 : static_cast<int64_t>(masked);
    variable = (uint64_t{1} << (7 * width)) | masked;
}

int64_t CMkvEbmlVariable::GetMinimumLength(uint64_t value) {
    for (uint64_t n = 1; n <= 8; ++n) {
        if (value <= ValueMask(n) - 1) return static_cast<int64_t>(n);
    }
    return -1;
}

int64_t CMkvEbmlVariable::GetSignedValue() const {
    if (length < 1 || length > 4) return 0;
    // The raw bits, so that an all-ones difference keeps its size.
    const int64_t raw = static_cast<int64_t>(variable & ValueMask(length));
    return raw - ((int64_t{1} << (7 * length - 1)) - 1);
}

CByteArray* CMkvEbmlVariable::GetByteArray() const {
    CByteArray* bytes = new CByteArray(static_cast<int>(length));
    unsigned char* data = length > 0 ? bytes->GetData() : nullptr;
    for (uint64_t i = 0; i < length; ++i)
        data[i] = static_cast<unsigned char>(variable >> (8 * (length - 1 - i)));
    return bytes;
}

int CMkvEbmlVariable::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    value = 0;
    uint64_t accumulated = 0;
    for (uint64_t k = 1; k <= 8; ++k) {
        const int byte = stream->ReadByte();
        if (byte < 0) {
            Console::SystemLog(1, "CMkvEbmlVariable::Read - End Of Stream \n");
            return RESULT_END_OF_STREAM;
        }
        accumulated = (accumulated << 8) | static_cast<uint64_t>(byte);
        if ((accumulated >> (7 * k)) & 1) {
            Build(accumulated, k);
            return static_cast<int>(k);
        }
    }
    return RESULT_ERROR;
}

int CMkvEbmlVariable::Write(CStream* stream) const {
    if (length == 0) return 0;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    for (uint64_t i = 0; i < length; ++i) {
        const int result = stream->WriteByte(static_cast<unsigned char>(variable >> (8 * (length - 1 - i))));
        if (result < 0) return result;
    }
    return static_cast<int>(length);
}

} // namespace Orvelle::Kiv
