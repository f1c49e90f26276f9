#pragma once

class eWindow;
class eWindowManager_cocoa;

// The record a framework window hangs on its platform window, so that
// platform callbacks find the window manager and the framework window.
// Callbacks ignore windows whose record is missing or carries another tag.
struct eWindowMgrData {
    static constexpr unsigned kTag = 0x65574D67; // 'eWMg'

    unsigned tag = kTag;
    eWindowManager_cocoa* manager = nullptr;
    eWindow* window = nullptr;

    // The record when it carries the tag, else null.
    static eWindowMgrData* Checked(eWindowMgrData* data) {
        return data && data->tag == kTag ? data : nullptr;
    }
};
