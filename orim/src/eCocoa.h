#pragma once

#include "foundation/fdString.h"

class zColor;
class zRect;
struct grContext;

// Static helpers of the desktop side of the application shell.
class eCocoa {
public:
    // Makes the shared application (an eCocoaApp). The main program calls it
    // before the module boot. 0, or -1 when the platform's application
    // cannot run the framework's event loop (see akApplication::Initialize).
    static int Initialize();
    // The main screen's visible area as a top-left rectangle with inclusive
    // edges (all zero without a screen).
    static void UsableScreenRectForWindow(zRect& out);
    // The virtual camera is the set of shared-memory channels that the program's
    // output writes and that camera programs read (as the virtual microphone reads
    // the sound). Nothing else is installed for it: it is there when the system's
    // shared memory takes new channels, that is when "/dev/shm" is a folder this
    // process may create files in.
    static bool IsHalvaneVirtualCameraInstalled();
    // Whether the folder exists and this process may create files in it.
    static bool IsVirtualCameraChannelFolderUsable(const char* folder);
    // Sets the bundle's "CFBundleName" (and the name the desktop shows).
    static void ChangeInfoPlistBundleName(fdStringRef name);
    // The bundle's image of that name, drawn into 128 x 128 pixels, becomes
    // the application's icon. False when there is no such image.
    static bool SetApplicationIconImage(const char* pictureName);
    // The desktop opens the URL; true when a handler took it.
    static bool OpenURL(const char* url);
    // Draws the text at (0, 0) of the (top-left) context in the named font
    // and the colour's red, green and blue at full opacity.
    static void DrawStringInContext(grContext* context, const char* text, const char* fontName,
                                    float pointSize, const zColor& color);
};
