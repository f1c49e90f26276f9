#pragma once

#include "roXIDisplay.h"
#include "xCUnknown.h"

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
    void GetPBufferSize(float* width, float* height) override;
    void MakeContextVisible() override { ++m_visibleCalls; }
    void DrawContext() override { ++m_drawCalls; }
    void SwapContext() override { ++m_swapCalls; }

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
    std::mutex m_lock;
    bool m_headless = false;
    std::vector<uint32_t> m_picture;
    std::vector<uint32_t> m_shown;
    int m_commits = 0;
};
