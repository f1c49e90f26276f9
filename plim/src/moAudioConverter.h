#pragma once

#include "moMediaRecord.h"

// Converts blocks of interleaved PCM from one audio format record to another:
// 16-bit integer or 32-bit float samples, the sample rate, and stereo to mono.
class moAudioConverter {
public:
    // The media-library implementation; the caller owns it.
    static moAudioConverter* Factory();
    // True when bits per sample, channel counts or sample rates differ.
    static bool NeedsConversion(const moMediaRecord& input, const moMediaRecord& output);

    virtual ~moAudioConverter();

    // Keeps copies of both formats; 0.
    virtual int Init(const moMediaRecord& input, const moMediaRecord& output);
    virtual int PreferredExtraInputBytes() { return 0; }
    virtual double PreferredExtraInputFrames() { return 0; }
    virtual void Reset() {}
    // Converts inputBytes of input into output (outputCapacity bytes); monoInputBytes is
    // the input length the stereo-to-mono path reads. 0, or -1 with the output zero-filled.
    virtual int Convert(const unsigned char* input, unsigned char* output, int inputBytes, int monoInputBytes,
                        int outputCapacity, int& outputFrames, int& outputBytes);

protected:
    moMediaRecord fInput;
    moMediaRecord fOutput;
};
