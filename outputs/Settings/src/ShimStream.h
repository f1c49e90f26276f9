#pragma once

#include "moStream.h"

class OutputTarget;

// A write stream of one kind ('vido' or 'audo') over an output target, so that
// the render engine's consumers write to the target as to any movie stream.
// Holds one reference on the target.
class ShimStream : public moStream {
public:
    ShimStream(unsigned int kind, OutputTarget* target);
    ~ShimStream() override;
    ShimStream(const ShimStream&) = delete;
    ShimStream& operator=(const ShimStream&) = delete;

    int SetFormat(const moMediaRecord& format) override;
    int CanOutputFormat(moMediaRecord& format, bool flag) const override;
    const moMediaRecord& DisplayFormat() const override;
    const moMediaRecord& EncodedFormat() const override;
    int GetInFlightWriteBufferCount(int* count, bool* keepsBuffers) override;
    bool OutputDoesAutoReconnectOnError(int error) const override;
    bool LastSeekRendered() const override;
    int WriteSample(void* data, unsigned size, long long time, unsigned sampleCount, long long duration,
                    zRecord& metadata) override;
    int WriteSample(moStreamBuffer& buffer, long long time, zRecord& metadata, int flags) override;

    unsigned int Kind() const { return fKind; }
    OutputTarget* Target() const { return fTarget; }

private:
    bool is_audio() const;

    unsigned int fKind;
    OutputTarget* fTarget;
};
