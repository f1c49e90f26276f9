#pragma once

#include <cstdint>

#include "appkit/akCarbon.h"
#include "appkit/akColor.h"
#include "appkit/akTypes.h"
#include "foundation/fdString.h"
#include "zColor.h"
#include "zList.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class akView;
class clPicture;
class clPictureProvider;
class QPainterPath;
class zRecord;
struct ePurse;
struct grContext;
struct grImage;

// The framework's toolbox at the boundary between its own types (zRect,
// zPoint, zColor, zString, menu records, pictures) and the platform layer:
// geometry, colours, strings and paths, a few standard decorations, images,
// pop-up menus, web pages and waking the event loop. A zRect has inclusive
// edges in a top-left space; platform rectangles are origin and size in
// doubles, often in a bottom-left space. All functions run on the main
// thread and keep no state but the shared sRGB colour space.
class eMacUtils {
public:
    // Geometry.
    static void ConvertRect(Rect* out, const zRect& in);
    static void ConvertRect(zRect* out, const Rect& in);
    static void ConvertRect(akRect* out, const zRect& in);
    static void ConvertRect(zRect* out, const akRect& in);
    // With h != 0, flipped into a space of height h.
    static void ConvertRect(akRect* out, const zRect& in, float h);
    static void ConvertRect(zRect* out, const akRect& in, float h);
    static void ConvertPoint(akPoint* out, const zPoint& in, float h);
    static void ConvertPoint(zPoint* out, const akPoint& in, float h);
    static void FlipRect(zRect* r);
    static void ConvertWindowRectToLocalRect(akRect* out, const zRect& r, akView* view);
    static void ConvertLocalPointToScreenPoint(zPoint* out, const zPoint& p, akView* view);

    // Strings and paths: 0, or -1.
    static int ConvertString(zString* out, const unsigned short* chars, int count);
    static int ConvertString(zString* out, fdStringRef string);
    static int ConvertSpecRef(FSSpec* out, const FSRef& ref);
    static int ConvertPath(zString* out, const FSRef& ref);
    static int ConvertPath(FSRef* out, const char* path);

    // Colours. The Ref forms give a colour the caller releases (akColorRelease).
    static akColorRef NewColorRef(const RGBColor& color);
    static akColorRef NewColorRef(const zColor& color);
    static akColorRef NewColorRef(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    static akColor NewNSColorRef(const zColor& color);
    static void ConvertColor(akColor& out, const zColor& color);
    static akColor NewNSColor(float r, float g, float b, float a);
    static void ConvertColor(double* rgba, const RGBColor& color);
    static void ConvertColor(double* rgba, const zColor& color);
    static void ConvertColor(RGBColor& out, const zColor& color);
    static akColor Color_List_A();
    static akColor Color_List_B();
    // The shared sRGB space with a reference for the caller (akColorSpaceRelease).
    static akColorSpace* SRGBColorSpace();

    // Pictures and images.
    static clPicture* CreatePictureByIconAndState(ePurse& purse, const char* group, int state);
    // An image the caller releases (grImageRelease), or null.
    static grImage* CreateImageByIconAndState(ePurse& purse, const char* group, int state);
    static grImage* CreateNSImageByIconAndState(ePurse& purse, const char* group, int state);
    static grImage* ImageFromRsrc(clPictureProvider& provider, const char* name);
    static clPicture* clImageFromRsrc(clPictureProvider& provider, const char* name);
    // A new picture read from the main bundle's resource of that name, or null.
    static clPicture* PNGFromBundle(const char* name);
    // A new image of the same size, flipped top to bottom (the caller releases it).
    static grImage* createFlipImage(grImage* image);

    // Drawing.
    // Adds the rectangle, rounded by the oval size (a plain rectangle when
    // either size is 0), to the path; the caller fills or strokes it.
    static void RoundRectPath(QPainterPath* path, const akRect& rect, float ovalWidth, float ovalHeight);
    static void DrawImageInView(akView* view, grImage* image, int state, bool scaleToFit);
    // Text flags: 0x1 left, 0x4 right, otherwise centred.
    static void DrawTextInView(akView* view, const char* text, const char* fontName, int size,
                               unsigned char flags, zColor color, zRect margins, float unused = 0);
    static void DrawDragHilite(grContext* context, akView* view, const zRect& r);
    static void DrawPopupArrow(akView* view, int unused = 0);

    // Pop-up menus: (parentIndex << 16) | selectedItem, or -1 when nothing was chosen.
    static int DoPopup1_cocoa(const zPoint& screenPoint, const zRecord& menu, int markedItem);
    static int DoPopup1(akView* view, const zRecord& menu, int markedItem);
    // True with the chosen item's command.
    static bool DoPopupCmd_cocoa(zString& command, const zPoint& screenPoint, zRecord& menu, int markedItem);

    static void OpenWebPageAtURL(const char* url);
    // Wakes the event loop with the menu-rebuild kind (12).
    static void PostMenuRebuildEventToApp();

    // The text DrawTextInView draws for the width (for measuring callers):
    // the whole text when it fits, else the longest head that fits with "…".
    static zString FitTextToWidth(const char* text, const char* fontName, int size, double width);
};

// One owned platform string made from UTF-8 text ("" from null).
class eMacUtils_String {
public:
    explicit eMacUtils_String(const char* text = nullptr);
    ~eMacUtils_String();
    eMacUtils_String(const eMacUtils_String&) = delete;
    eMacUtils_String& operator=(const eMacUtils_String&) = delete;
    // The held string, first replaced by one made from `text` when given (or when none is held).
    fdStringRef Ref(const char* text = nullptr);

private:
    fdStringRef fString = nullptr;
};

// A platform string with its UTF-16 units at hand.
class eMacUtils_UniChar {
public:
    explicit eMacUtils_UniChar(const char* text);
    explicit eMacUtils_UniChar(fdStringRef string);
    ~eMacUtils_UniChar();
    eMacUtils_UniChar(const eMacUtils_UniChar&) = delete;
    eMacUtils_UniChar& operator=(const eMacUtils_UniChar&) = delete;

    fdStringRef String() const { return fString; }
    long Length() const { return fLength; }
    const uint16_t* Chars() const { return fChars; }
    // An owned copy of the units, zero-terminated, made on first call.
    uint16_t* MutableChars();

private:
    fdStringRef fString = nullptr;
    long fLength = 0;
    const uint16_t* fChars = nullptr;
    uint16_t* fBuffer = nullptr;
};

// Pictures loaded from the main bundle, in order.
class eMacUtils_clPictureHolder {
public:
    eMacUtils_clPictureHolder(const char* const* names, int count);
    ~eMacUtils_clPictureHolder();
    eMacUtils_clPictureHolder(const eMacUtils_clPictureHolder&) = delete;
    eMacUtils_clPictureHolder& operator=(const eMacUtils_clPictureHolder&) = delete;
    // Null for an index outside the list (or a picture that could not be read).
    clPicture* ImageByIndex(int index) const;
    int Count() const { return int(fPictures.Count()); }

private:
    zList<clPicture*> fPictures;
};
