#pragma once

#include "Media/CPixelDataReference.h"

#include <atomic>
#include <thread>

namespace Orvelle::Kiv {

class CMediaSampleDataReference;
class CSubtitleGraphicsCanvas;
class CSubtitleGraphicsRenderer;

// A subtitle scene as a sample's pixels ('sgdr'): the picture is drawn only
// when the reference is locked or rendered.
class CSubtitleGraphicsDataReference : public CPixelDataReference {
public:
    // Both referenced.
    CSubtitleGraphicsDataReference(CSubtitleGraphicsRenderer* renderer, CSubtitleGraphicsCanvas* canvas);
    ~CSubtitleGraphicsDataReference() override;

    bool IsType(uint32_t type) override;

    // With a reference for the caller.
    CSubtitleGraphicsCanvas* GetCanvas() const;

    // Draws the canvas and hands out a surface reference over the picture
    // (out untouched when the canvas has no region). RESULT_NULL_POINTER
    // without a renderer or canvas.
    int Render(CMediaSampleDataReference*& out);

    // Draws, then locks the picture; RESULT_NULL_POINTER when nothing was drawn.
    int Lock() override;
    void Unlock() override;
    int GetLength() const override;
    unsigned char* GetData() const override;
    int GetStride() const override;

private:
    CSubtitleGraphicsRenderer* renderer;
    CSubtitleGraphicsCanvas* canvas;
    // Successful locks of the thread that holds the reference (changed only
    // by that thread, inside the monitor).
    int held = 0;
    std::atomic<std::thread::id> holder{};
};

} // namespace Orvelle::Kiv
