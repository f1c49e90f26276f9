#pragma once

class moMediaRecord;
class roBuffer2;

// What a buffering manager asks of the video renderer of its source.
class roBufferingVideoRenderer {
public:
    virtual ~roBufferingVideoRenderer() = default;

    virtual bool BufferingRenderHasInterface(const char* name) = 0;
    virtual void UpdateFrameDimensions(int width, int height) = 0;
    virtual void RequestThumbnailUpdate() = 0;
    virtual bool GetInterlace() = 0;
    virtual void GetDimensions(int& width, int& height) = 0;
    // One buffer of the current frame format; 0 or an error.
    virtual int CreateVideoBufferForFrame(roBuffer2** out) = 0;
    virtual int CreateVideoBuffer(const moMediaRecord& format, int count, int flags, roBuffer2** out) = 0;
};
