#pragma once
// A fill item: a KLV of zero bytes that pads to an alignment. Its value is
// skipped when read and written as zeros.
#include "Media/Mxf/CMxfObject.h"

namespace Orvelle::Kiv {

class CMxfFill : public CMxfObject {
public:
    static constexpr uint32_t kType = 0x66696C6C; // "fill"

    explicit CMxfFill(const MxfUL& key);
    // A version-2 fill whose whole KLV is total bytes (total - 20 of value).
    explicit CMxfFill(int64_t total);

    int64_t GetLength() override { return length; }
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

private:
    int64_t length = 0;
};

} // namespace Orvelle::Kiv
