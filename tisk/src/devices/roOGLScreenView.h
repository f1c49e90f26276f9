#pragma once

#include <mutex>
#include <vector>

#include "roOGLHeadlessView.h"
#include "roScreenSurface.h"

// The surface of an on-screen video view: the output device renders into its
// pbuffer; each presented frame is read back and handed to the view's sink,
// which shows it in the window.
class roOGLScreenView : public roOGLHeadlessView, public roXIScreenSurface {
public:
    roOGLScreenView() = default;
    ~roOGLScreenView() override;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    void SetFrameSink(FrameSink sink, void* context) override;
    void SetExternalDisplay(xIUnknown* display) override;
    void SetViewState(const zRect& frame, bool borders, bool visible) override {
        roOGLHeadlessView::SetViewState(frame, borders, visible);
    }

    // roXIDisplay: an on-screen view has no headless picture.
    int GetHeadlessRGBADisplayBuffer(int width, int height, int rowBytes, void** out) override;
    // roXIDOutputView_oglmac: called by the device with its context current.
    void SwapContext() override;

    // The maker the engine registers for video view modules.
    static roXIScreenSurface* Make();

private:
    std::mutex m_sinkLock;
    FrameSink m_sink = nullptr;
    void* m_sinkContext = nullptr;
    std::vector<uint32_t> m_frame;
    std::mutex m_externalLock;
    xIUnknown* m_external = nullptr;
};
