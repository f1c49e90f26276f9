#include "CFloatArray.h"

#include "Result.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

CFloatArray::CFloatArray(int count) : CObject(0), count(count > 0 ? count : 0) {}

CFloatArray::~CFloatArray() {
    free(storage);
}

float* CFloatArray::GetData() {
    if (data != nullptr) return data;
    if (storage == nullptr) {
        // At least one float, so that an empty array still shows a valid block.
        storage = static_cast<float*>(malloc(sizeof(float) * static_cast<size_t>(count > 0 ? count : 1)));
        if (storage == nullptr) throw std::bad_alloc();
    }
    data = storage;
    return data;
}

void CFloatArray::SetData(float* memory) {
    data = memory;
}

void CFloatArray::Clear() {
    if (data != nullptr && count > 0) memset(data, 0, sizeof(float) * static_cast<size_t>(count));
}

int CFloatArray::Clear(int start, int n) {
    if (data == nullptr) return RESULT_OK;
    if (start < 0 || n < 0 || int64_t(start) + n > count) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (n > 0) memset(data + start, 0, sizeof(float) * static_cast<size_t>(n));
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
