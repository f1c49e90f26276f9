#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// A fixed number of 32-bit floats: own storage allocated when first touched,
// or memory shown for a caller.
class CFloatArray : public CObject {
public:
    // A negative count counts as 0; nothing is allocated yet.
    explicit CFloatArray(int count);
    ~CFloatArray() override;

    CFloatArray(const CFloatArray&) = delete;
    CFloatArray& operator=(const CFloatArray&) = delete;

    // The shown memory, allocating own storage (content not set) on first touch.
    float* GetData();
    // Shows the given memory (not owned, not copied).
    void SetData(float* memory);

    // Sets every float to zero when memory is shown; does nothing otherwise.
    void Clear();
    // 0 without doing anything when nothing is shown; RESULT_ARGUMENT_OUT_OF_RANGE
    // when the range is not within the array.
    int Clear(int start, int n);

    int GetCount() const { return count; }
    bool IsShown() const { return data != nullptr; }

    // Number of floats, never negative.
    const int count;

private:
    float* storage = nullptr;
    float* data = nullptr;
};

} // namespace Orvelle::Kiv
