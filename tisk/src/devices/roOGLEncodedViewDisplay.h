#pragma once

#include "moMediaRecord.h"
#include "moXIEncodedPreviewCallback.h"
#include "xCUnknown.h"

#include <mutex>
#include <vector>

class oglContext;
class oglPixelFormat;

// Shows the encoder's preview over the program display: the latest picture
// at its own pixel size on a dimmed background, or a spinner until the
// first picture arrives. Pictures come on the encoder's thread and go into a
// texture of this display's own context, shared with the device's context
// in which they are drawn.
class roOGLEncodedViewDisplay : public moXIEncodedPreviewCallback, public xCUnknown {
public:
    roOGLEncodedViewDisplay();
    ~roOGLEncodedViewDisplay() override;

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    void InitializeWithContext(oglContext* context, oglPixelFormat* format);
    int NegotiateFormat(const moMediaRecord& format) override;
    int DeliverBuffer(const void* pixels, unsigned size, const moMediaRecord& format,
                      long long time) override;
    int StatusMessage(int message, const void* data, unsigned size) override;
    // On the device's context, inside its present; true when it drew over the picture.
    bool DrawIfNeeded(long long tick);

    bool IsActive() const { return m_active; }
    int FramesSinceStart() const { return m_frames; }
    float Fade() const { return m_fade; }
    int SpinnerFrame() const { return m_spinnerFrame; }

private:
    int setup_texture(const moMediaRecord& format);
    void load_spinner();
    void grey_cover(float alpha);

    oglContext* m_screenContext = nullptr;
    oglPixelFormat* m_pixelFormat = nullptr;
    oglContext* m_context = nullptr;
    unsigned m_frameTexture = 0;
    unsigned m_spinnerTexture = 0;
    int m_spinnerFrame = 0;
    moMediaRecord m_format;
    unsigned char* m_copy = nullptr;
    size_t m_copySize = 0;
    std::vector<unsigned char> m_rgb; // 4:2:2 frames converted for their texture
    bool m_active = false;
    int m_frames = 0;
    long long m_lastFrameTime = 0;
    float m_fade = 0.0f;
    std::mutex m_lock;
};
