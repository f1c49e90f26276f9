#pragma once

class roBuffer2;
struct HVP_VideoBuffer;

// Frames a plug-in hands over on the GPU: the record's data names a 32-bit surface id. One
// helper serves one size and format; it keeps the working buffer that always refers to the
// newest surface and that the OpenGL output device copies from.
class SourceSDKGPUSourceHelper {
public:
    static SourceSDKGPUSourceHelper* Factory();
    virtual ~SourceSDKGPUSourceHelper() = default;
    // Makes the working buffer for the record's size: 0.
    virtual int Initialize(const HVP_VideoBuffer& frame) = 0;
    // 0 and the working buffer with a reference added; -1 without one or without out.
    virtual int GetWorkingBuffer(roBuffer2** out) = 0;
    // Binds the record's surface to the working buffer: 0, or -1 when the id names no surface
    // (the previous surface stays bound).
    virtual int UpdateWorkingBufferFromSource(const HVP_VideoBuffer& frame) = 0;
    virtual void ResetOutputDevice() = 0;
};
