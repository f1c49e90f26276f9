#pragma once

#include "zRefCount.h"

// What the output library's audio compressors hand on.
class moAudioCompressor {
public:
    // One block of encoded (or PCM) audio, reference counted.
    class EncodedBuffer : public zRefCount {
    public:
        ~EncodedBuffer() override = default;
        virtual int CodecType() = 0;
        virtual int PacketCount() = 0;
        virtual int PacketSize(int index) = 0;
        virtual const unsigned char* PacketData(int index) = 0;
        // Milliseconds.
        virtual double Timestamp() = 0;
        virtual double DurationMilli() = 0;
    };
};
