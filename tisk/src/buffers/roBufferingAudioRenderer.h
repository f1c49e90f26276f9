#pragma once

class moMediaRecord;
class roBuffer2;

// What a buffering manager asks of the audio renderer of its source.
class roBufferingAudioRenderer {
public:
    virtual ~roBufferingAudioRenderer() = default;

    virtual bool BufferingRenderHasInterface(const char* name) = 0;
    // One block of the current sample format; 0 or an error.
    virtual int CreateAudioBufferForFrame(roBuffer2** out) = 0;
    virtual int CreateAudioBuffer(const moMediaRecord& format, int sampleFrames, int flags,
                                  roBuffer2** out) = 0;
    // Whether a converted buffer was made.
    virtual bool DoConvertAudioFrame(const void* data, int bytes, unsigned int sampleType, double rate,
                                     int channels, roBuffer2** out) = 0;
};
