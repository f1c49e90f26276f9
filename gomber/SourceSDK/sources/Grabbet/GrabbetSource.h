#pragma once

// One running capture of the screen: a rectangle of one display, or one
// window, grabbed on a thread of its own at the frame rate and handed to the
// observers as a surface the host finds by its id.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "zRect.h"

struct pxSurface;

namespace MC {

class SystemAudioReceiver {
public:
    virtual ~SystemAudioReceiver() = default;
    // A block of 44,100 Hz, 2-channel, 16-bit samples.
    virtual void ProcessAudioData(void* data, int length) = 0;
};

class GrabbetObserver : public SystemAudioReceiver {
public:
    // The surface is valid during the call.
    virtual void receivedScreenFrame(int width, int height, uint64_t timeStamp, pxSurface* surface) = 0;
};

class GrabbetSource {
public:
    // Frames of both kinds of capture come this often, in microseconds.
    static constexpr int64_t kFrameInterval = 33333;
    // Frames and capture rectangles larger than this on either side are refused at start.
    static constexpr int kMaximumSide = 16384;

    explicit GrabbetSource(const std::string& id);
    ~GrabbetSource();
    GrabbetSource(const GrabbetSource&) = delete;
    GrabbetSource& operator=(const GrabbetSource&) = delete;

    const std::string& id() const { return fId; }
    bool start();
    // True only when a display capture was stopped and released.
    bool stop();
    bool isRunng() const { return fRunning.load(); }
    bool showsCursor() const;

    void registerObserver(GrabbetObserver* observer);
    void removeObserver(GrabbetObserver* observer);

    bool setCaptureDisplay(uint32_t display);
    uint32_t getCaptureDisplay() const { return fDisplay; }
    bool setCaptureFrame(float x, float y, float width, float height);
    zRect getCaptureFrame() const;
    bool setCaptureWindow(int window, int64_t interval);
    int captureWindow() const { return fWindow; }
    bool setShowCursor(bool show);
    bool setOutputSize(float width, float height);
    double outputWidth() const { return fOutputWidth; }
    double outputHeight() const { return fOutputHeight; }

private:
    struct Stream; // a display capture's settings, fixed when it is made
    void displayLoop(Stream* stream);
    void windowLoop();
    void deliver(int width, int height, uint64_t timeStamp, pxSurface* surface);
    void joinThread();

    std::string fId;
    std::atomic<bool> fRunning{false};
    std::mutex fObserverLock;
    std::list<GrabbetObserver*> fObservers;
    double fOutputWidth = 0, fOutputHeight = 0;
    double fFrameX = 0, fFrameY = 0, fFrameWidth = 0, fFrameHeight = 0;
    // The properties: cursor and source rectangle, each present once set.
    bool fHasCursorProperty = false;
    bool fHasRectProperty = false;
    bool fShowCursor = false;
    uint32_t fDisplay = 0;
    int fWindow = 0;
    int64_t fFrameInterval = 0;
    Stream* fStream = nullptr;

    // The capture thread and its stop handshake.
    std::thread fThread;
    std::mutex fStopLock;
    std::condition_variable fStopSignal;
    bool fStopAsked = false;
    bool fWindowCapture = false;
    // The window capture's surface, kept across restarts and replaced when the picture's size changes.
    pxSurface* fWindowSurface = nullptr;
    // The window capture's settings, taken at start.
    struct WindowContext {
        int window = 0;
        double outputWidth = 0, outputHeight = 0;
        bool showCursor = false;
    } fWindowContext;
};

} // namespace MC
