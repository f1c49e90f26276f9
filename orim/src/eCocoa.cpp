#include "eCocoa.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "appkit/akBundle.h"
#include "appkit/akScreen.h"
#include "appkit/akWorkspace.h"
#include "eCocoaApp.h"
#include "graphics/grContext.h"
#include "graphics/grFont.h"
#include "graphics/grImage.h"
#include "graphics/grText.h"
#include "zColor.h"
#include "zRect.h"
#include "zString.h"

int eCocoa::Initialize() {
    if (eCocoaApp::Shared()) return 0;
    auto* app = new eCocoaApp;
    if (akApplication::Initialize(app) != 0) {
        delete app;
        return -1;
    }
    return 0;
}

void eCocoa::UsableScreenRectForWindow(zRect& out) {
    akScreen::Info info;
    if (!akScreen::Main(&info)) {
        out.Set(0, 0, 0, 0);
        return;
    }
    const akRect& f = info.frame;
    const akRect& v = info.visibleFrame;
    int left = int(v.x);
    int top = int(f.height - v.height - (v.y - f.y));
    out.Set(left, top, int(left + v.width - 1), int(top + v.height - 1));
}

bool eCocoa::IsHalvaneVirtualCameraInstalled() {
    // POSIX shared memory (shm_open) lives in this folder.
    return IsVirtualCameraChannelFolderUsable("/dev/shm");
}

bool eCocoa::IsVirtualCameraChannelFolderUsable(const char* folder) {
    struct stat info;
    if (!folder || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return access(folder, W_OK | X_OK) == 0;
}

void eCocoa::ChangeInfoPlistBundleName(fdStringRef name) {
    zString text;
    if (name) text.SetCFString(name);
    akBundle::SetInfoValue("CFBundleName", text.Str());
}

bool eCocoa::SetApplicationIconImage(const char* pictureName) {
    if (!pictureName || !*pictureName) return false;
    std::string path = akBundle::PathForResource(pictureName);
    if (path.empty()) path = akBundle::PathForResource((std::string(pictureName) + ".png").c_str());
    if (path.empty()) return false;
    grImage* source = grImageCreateFromFile(path.c_str());
    if (!source) return false;
    grImage* icon = grImageCreate(128, 128);
    grContext* context = icon ? grContextCreateForImage(icon) : nullptr;
    bool done = false;
    if (context) {
        grImageSetShouldInterpolate(source, true);
        grContextDrawImage(context, grRect{0, 0, 128, 128}, source);
        grContextRelease(context);
        if (akApplication* app = akApplication::Shared()) {
            app->SetApplicationIconImage(icon);
            done = true;
        }
    }
    grImageRelease(icon);
    grImageRelease(source);
    return done;
}

bool eCocoa::OpenURL(const char* url) {
    return akWorkspace::OpenURL(url);
}

void eCocoa::DrawStringInContext(grContext* context, const char* text, const char* fontName, float pointSize,
                                 const zColor& color) {
    if (!context || !text) return;
    grFont* font = fontName && *fontName ? grFontCreateWithName(fontName, pointSize) : nullptr;
    if (!font) font = grFontCreateSystem(pointSize);
    grTextAttributes attributes;
    attributes.font = font;
    attributes.colour = 0xFF000000u | (unsigned(color.red) << 16) | (unsigned(color.green) << 8) | color.blue;
    grContextSaveGState(context);
    if (grFramesetter* setter = grFramesetterCreate(text, attributes)) {
        float w, h;
        grFramesetterSuggestFrameSize(setter, 0, 0, &w, &h);
        grFramesetterDraw(setter, context, grRect{0, 0, w + 1, h + 1});
        grFramesetterRelease(setter);
    }
    grContextRestoreGState(context);
    grFontRelease(font);
}
