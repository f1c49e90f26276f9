#pragma once

#include "roXIDisplay.h"
#include "xCUnknown.h"
#include "zRect.h"

#include <mutex>
#include <vector>

// A video view without a window: its context draws into a pbuffer of the
// picture's size, and the CPU device's headless picture is kept in memory.
// Serves programs without a screen and the tests.
class roOGLHeadlessView : public xCUnknown, public roXIDisplay, public roXIDOutputView_oglmac {
public:
    roOGLHeadlessView();
    ~roOGLHeadlessView() override;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    int ResizeInternalBacking(int width, int height) override;
    void Display() override {}
    void ChangeDisplayFlags(uint32_t set, uint32_t clear) override;
    void InitalizeHeadlessDisplay() override;
    int GetHeadlessRGBADisplayBuffer(int width, int height, int rowBytes, void** out) override;
    void CommitHeadlessRGBADisplayBuffer(void* buffer) override;

    int InitializeContext(int width, int height, int flags, oglContext** out,
                          oglPixelFormat* surfaceFormat) override;
    oglPbuffer* GetDisplayPBuffer() override { return m_pbuffer; }
    oglContext* GetScreenContext() override { return m_context; }
    int GetDisplayVirtualScreen() override { return 0; }
    void Get3DContentFrame(zRect& out) override;
    void SetContextBufferRectToFrame(const zRect&, oglContext*) override {}
    void SetViewportBasedOnTotalFrame(const zRect& total, oglContext* context) override;
    void SetPBufferBlittedToDisplay(bool blitted) override;
    void GetPBufferSize(float* width, float* height) override;
    bool MakeContextVisible() override;
    void DrawContext() override;
    void SwapContext() override { ++m_swapCalls; }
    void LockContext() override { m_contextLock.lock(); }
    void UnlockContext() override { m_contextLock.unlock(); }

    // Where the view sits in its window (edges included), whether it draws
    // a border round the video, and whether it is shown. Without a frame
    // the content is the picture's own size.
    void SetViewState(const zRect& frame, bool borders, bool visible);
    // The viewport (x, y, width, height) that puts the content frame's
    // picture in place inside a drawing over the total rectangle; y counts
    // from the bottom.
    static void ViewportForFrames(const zRect& total, const zRect& content, bool borders, int viewport[4]);
    // 1 when presentation keeps step with the screen: asked for by flag 4
    // of ChangeDisplayFlags (or of InitializeContext), applied at DrawContext.
    int WantedSwapInterval() const { return m_wantedSwap; }
    int SwapInterval() const { return m_currentSwap; }
    bool PBufferBlittedToDisplay() const { return m_blitted; }

    // What the headless display shows: RGBA words, and how often it changed.
    std::vector<uint32_t> HeadlessPicture();
    int HeadlessCommits();
    uint32_t DisplayFlags() const { return m_flags; }
    int VisibleCalls() const { return m_visibleCalls; }
    int DrawCalls() const { return m_drawCalls; }

private:
    oglContext* m_context = nullptr;
    oglPbuffer* m_pbuffer = nullptr;
    int m_width = 0, m_height = 0;
    uint32_t m_flags = 0;
    int m_visibleCalls = 0, m_drawCalls = 0, m_swapCalls = 0;
    std::recursive_mutex m_contextLock;
    std::mutex m_stateLock;
    zRect m_frame{0, 0, -1, -1};
    bool m_hasFrame = false;
    bool m_borders = false;
    bool m_visible = true;
    bool m_blitted = true;
    int m_wantedSwap = 0;
    int m_currentSwap = 0;
    std::mutex m_lock;
    bool m_headless = false;
    std::vector<uint32_t> m_picture;
    std::vector<uint32_t> m_shown;
    int m_commits = 0;
};
