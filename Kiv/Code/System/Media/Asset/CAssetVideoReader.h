#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CGraphicsContext;
class CVideoProperties;
class CVideoSample;
template <typename T> class CValueList;

// What every reader of one video stream of an asset offers: its formats and
// description, pictures at asked presentation times, forwards or in reverse.
class CAssetVideoReader : public CObject {
public:
    explicit CAssetVideoReader(uint32_t type = 0) : CObject(type) {}

    virtual CValueList<unsigned int>* GetFormats() = 0;
    virtual int SetGraphicsContext(CGraphicsContext* context) = 0;
    virtual int SetMetadataEnabled(bool enabled) = 0;
    virtual int SetFormat(uint32_t code) = 0;
    virtual int Begin() = 0;
    virtual int End() = 0;
    // With a reference added.
    virtual CVideoProperties* GetProperties() = 0;
    virtual bool GetIndexerCompleted() = 0;
    virtual int64_t GetDuration() = 0;
    // Negative: reverse play.
    virtual int SetPlayHeadDirection(int direction) = 0;
    virtual int GetPlayHeadDirection() = 0;
    virtual int64_t GetTimeScale() = 0;
    virtual int64_t GetTime() = 0;
    virtual int Seek(int64_t time, int mode) = 0;
    // Gives up the picture passed in (null, or one this reader handed out)
    // and hands out the next with a reference, or null. A caller that
    // releases a picture itself passes null next, never the released pointer.
    virtual int ReadSample(CVideoSample*& picture) = 0;
};

} // namespace Orvelle::Kiv
