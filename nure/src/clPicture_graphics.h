#pragma once

#include <memory>

#include "clPicture_common.h"

class clPictureMacData;
class zBuffer;
struct grContext;
struct grImage;

// Pictures on the graphics layer. A picture is in one of three forms:
// - file form: an image read from a file (or handed out for the window
//   layer), sized in points;
// - pixel form: a pixel store (the caller's pixels or a block of its own)
//   with an image over it and, made on first need, a drawing context;
// - decoded form: only an image decoded from JPEG bytes.
// Whatever needs pixels turns the file form into the pixel form first.
// One thread uses a picture at a time; no operation takes a lock.
class clPicture_cocoa : public clPicture_common {
public:
    clPicture_cocoa();
    ~clPicture_cocoa() override;

    int ReadFromFile(const char* path) override;
    int WriteToFile(const char* path, unsigned unused = 0) override;
    int GetBounds(int* width, int* height) override;
    int Width() override;
    int Height() override;
    int Create(int width, int height, int rowBytes, void* pixels, float scale) override;
    int CreateFromPictureWithDropShadow(clPicture& source, zColor& background, float offset,
                                        float blur) override;
    int LockPixels(unsigned** pixels, unsigned* rowBytes) override;
    int UnlockPixels() override;
    int DrawString(const char* text, int length, const clFont& font, const zPoint& at, const zRect* clip,
                   const zRect* box, bool unused, bool wrap, bool noSmoothing) override;
    int DrawPicture(clPicture* source, const zRect& rect, float unused) override;
    int CalculateStringSize(const char* text, const clFont& font, zRect& bounds, int wrapWidth,
                            int wrapHeight) override;
    int DrawColor(const zColor& colour, const zRect& rect, bool shadow) override;
    clDrawContext* BorrowDrawContext() override;
    void ReturnDrawContext(clDrawContext* context) override;
    int GetPixelSize(int* width, int* height) override;

    // Decodes JPEG bytes into the decoded form. A picture in file form is
    // emptied instead and -1 returned.
    int ReadFromBuffer(const void* bytes, unsigned length);
    // Encodes the picture: type "jpg" JPEG, "gif" GIF, "pic" BMP, "j2k"
    // JPEG 2000, anything else (or null) PNG. -1 when it cannot be encoded.
    int WriteToBuffer(zBuffer& buffer, const char* type, unsigned unused = 0);

    // The image the picture shows, with a reference for the caller
    // (grImageRelease), or null.
    grImage* GetImageRef();
    // The file-form image with a reference for the caller; a pixel-form
    // picture makes one over its pixels and keeps it (its drawing then goes
    // through that image). Null for the decoded form and empty pictures.
    grImage* GetNSImageRef();

    // Draws the picture scaled into the inclusive rectangle of the context,
    // or of the thread's current context. -1 without a context.
    int RenderToContext(grContext* context, const zRect& rect);
    int RenderToContext(const zRect& rect);
    // Draws the picture stretched into `box` by the slices of
    // buildRubberImageRects, at `opacity`; `rect` is not used. -1 when the
    // picture cannot be cut so or there is no context.
    int DrawRubberImage(grContext* context, const zRect& rect, const zRect& box, int direction, int mode,
                        float opacity);
    int DrawRubberImage(const zRect& rect, const zRect& box, int direction, int mode, float opacity);

private:
    class Target;

    void release_all();
    bool ensure_pixel_store();
    grContext* ensure_context();
    grImage* make_store_image();
    int draw_rubber(grContext* context, const zRect& box, int direction, int mode, float opacity);

    grImage* fAppKitImage = nullptr;
    grImage* fImage = nullptr;
    grContext* fContext = nullptr;
    // Shared with every image made over the store, which keep it alive.
    std::shared_ptr<clPictureMacData> fStore;
    bool fLocked = false;
};
