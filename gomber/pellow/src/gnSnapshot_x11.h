#pragma once

#include "gnSnapshot.h"

// Grabs one display of the X server. A request holds the global left and top
// of the area and the distances of its right and bottom edges from the
// display's right and bottom edges; rows are stored bottom-up.
class gnSnapshot_x11 : public gnSnapshot {
public:
    // The display's index in the screen layer's list (0 is the main display).
    explicit gnSnapshot_x11(int displayIndex);

    gnSnapshotBuffer* NewBuffer() override;
    bool IsScreenSaverActive() override { return false; }
    int MouseInfo(zRect& rect, zBuffer& pixels, int& rowBytes, int& colorSpace) override;
    int Grab(gnSnapshotBuffer** buffer, const zRect& request, zRect* grabbed) override;
    zRect MaximumRect() override { return fDisplayRect; }

protected:
    int do_open() override;
    void do_close() override {}

private:
    int fDisplayIndex;
    zRect fDisplayRect;
};
