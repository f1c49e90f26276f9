#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CSubtitleProperties;
class CSubtitleSample;

// What every reader of one subtitle stream of an asset offers: its
// description and time line, seeking, and its samples one after another.
class CAssetSubtitleReader : public CObject {
public:
    explicit CAssetSubtitleReader(uint32_t type = 0) : CObject(type) {}

    // With a reference added, or null.
    virtual CSubtitleProperties* GetProperties() = 0;
    virtual int64_t GetTimeScale() = 0;
    virtual bool GetIndexerCompleted() = 0;
    virtual int64_t GetDuration() = 0;
    virtual int64_t GetTime() = 0;
    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int Seek(int64_t time) = 0;
    virtual int ReadSample(CSubtitleSample*& sample) = 0;
};

} // namespace Orvelle::Kiv
