#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The parameters a caption document is read with, shared by the document
// reader, every time expression and the container reader: the frame rate as
// time scale / frame duration, the drop-frame flag and the duration. While the
// document is read the duration holds the latest paragraph end in frames;
// after loading it is the document's length in time-scale units.
class CDfxpData : public CObject {
public:
    CDfxpData();
    ~CDfxpData() override;

    int64_t GetDuration() const { return duration; }
    void SetDuration(int64_t value) { duration = value; }

    int32_t timeScale = 30000;
    int32_t frameDuration = 1001;
    bool dropFrame = false;

private:
    int64_t duration = 0;
};

} // namespace Orvelle::Kiv
