#pragma once

#include <memory>
#include <mutex>

class QImage;
class QPainter;
class QRect;
class roOGLExternalDisplay;
class roXIScreenSurface;
class zRect;
class zSignal;

// The display side of a video view. The render engine's output device draws
// through the engine's screen surface (which answers "roXIDisplay" and
// "roXIDOutputView_oglmac"); every presented frame comes back here as a
// picture that the view's widget paints on the main thread.
class OGLImplementation_cocoa {
public:
    // What the widget paints: the newest frame and a way to ask for a repaint.
    struct Picture {
        Picture();
        ~Picture();
        Picture(const Picture&) = delete;
        Picture& operator=(const Picture&) = delete;

        std::mutex lock;
        std::unique_ptr<QImage> front;
        // The frame shown before front: the next presented frame of its size
        // is copied into it (Paint reads front only, under the lock).
        std::unique_ptr<QImage> spare;
        long long frames = 0;
        bool repaintPending = false;
        // Set by the widget while it lives (main thread).
        void (*repaint)(void* widget) = nullptr;
        void* widget = nullptr;
        // The same for the full-screen mirror while it is open.
        void (*repaintExternal)(void* widget) = nullptr;
        void* external = nullptr;
        // The view's frame: a one-pixel border round the video, with a shadow.
        bool borders = true;
        bool shadows = true;
        // The frame signal: raised by a presented frame when none is
        // pending (so at most one is), taken by the view's next redraw.
        // Guarded by the lock.
        std::unique_ptr<zSignal> frameSignal;
        bool signalled = false;
    };

    OGLImplementation_cocoa();
    ~OGLImplementation_cocoa();
    OGLImplementation_cocoa(const OGLImplementation_cocoa&) = delete;
    OGLImplementation_cocoa& operator=(const OGLImplementation_cocoa&) = delete;

    // The display interfaces, from the surface (-1 without a render engine).
    int QueryInterface(const char* name, void** out);
    std::shared_ptr<Picture> Shared() const { return m_picture; }
    // The newest frame stretched over the area, black before the first;
    // with viewFrame, inside the view's border and shadow.
    static void Paint(Picture& picture, QPainter& painter, const QRect& area, bool viewFrame = false);
    // Where the video goes in a view of that size: all of it without
    // borders; inset by one pixel with borders, and one pixel smaller on
    // each side again when the shadow is drawn too.
    static QRect VideoFrame(int width, int height, bool borders, bool shadows);
    // A frame was presented: raises the frame signal unless one is pending.
    static void FramePresented(Picture& picture);
    // The view's redraw: forgets a pending signal, then waits at most that
    // long for one (the frame presented meanwhile, or the one pending).
    // 0 when it came, -1 when not.
    static int AwaitFrame(Picture& picture, long long micros = kRedrawWaitMicros);
    static constexpr long long kRedrawWaitMicros = 100;
    // Tells the render engine's surface where the view is and how it looks.
    void SetViewState(const zRect& frame, bool borders, bool visible);

private:
    static void frame_arrived(void* context, const void* bgra, int width, int height, int rowBytes);
    void post_repaint();

    std::shared_ptr<Picture> m_picture;
    roXIScreenSurface* m_surface;     // one reference, or none
    roOGLExternalDisplay* m_external; // one reference
};
