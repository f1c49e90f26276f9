#pragma once

// A private X server for the screen capture tests and windows of known colours on it, behind a
// header free of the X library's macros (the tests are compiled in batches with Qt's headers).

#include <memory>
#include <string>
#include <vector>

namespace grabbettest {

class DisplayServer {
public:
    DisplayServer();
    ~DisplayServer();
    // width × height, 24-bit.
    bool Start(int width, int height);
    void Stop();
    const std::string& Name() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

class Drawing {
public:
    explicit Drawing(const std::string& display);
    ~Drawing();
    bool Ok() const;
    // A window without decorations filled with 0xRRGGBB, titled when a title is given; it says it
    // belongs to this process.
    unsigned long Open(int x, int y, int w, int h, unsigned long rgb, const char* title);
    void Fill(unsigned long window, int x, int y, int w, int h, unsigned long rgb);
    void Close(unsigned long window);
    void Resize(unsigned long window, int w, int h);
    void WarpPointer(int x, int y);

    struct Monitor {
        const char* name;
        int x, y, width, height;
        bool primary;
    };
    // Replaces the monitors this class made by these (none: back to the screen's own). The first
    // takes the screen's output, so that the server drops its own monitor of the whole screen.
    void SetMonitors(const std::vector<Monitor>& wanted);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace grabbettest
