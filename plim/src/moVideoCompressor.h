#pragma once

#include "zRefCount.h"

class zRecord;

// What the output library's video compressors hand on.
class moVideoCompressor {
public:
    // One encoded (or raw) frame, reference counted.
    class EncodedBuffer : public zRefCount {
    public:
        ~EncodedBuffer() override = default;
        virtual const unsigned char* Data() = 0;
        virtual int DataSize() = 0;
        virtual bool IsKeyFrame() = 0;
        virtual bool CanDropBuffer() = 0;
        // In units of the video format's timescale.
        virtual int Duration() = 0;
        virtual double BufferTimeInMilliseconds() = 0;
        // The decoder configuration into out; -1 without one.
        virtual int GetDecoderDescription(zRecord& out) = 0;
        virtual unsigned VideoCodecFormat() = 0;
        // Null without frame metadata.
        virtual const zRecord* FrameMetaData() = 0;
        virtual int CompressedDataSize() = 0;
        virtual double DisplayOffsetRelativeToDuration() = 0;
        virtual const char* GetDescription() = 0;
        virtual double DisplayOffsetInMilliseconds() = 0;
    };
};
