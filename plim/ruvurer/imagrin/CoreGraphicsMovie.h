#pragma once

#include "moMovie.h"
#include "zString.h"

struct grImage;

// A still picture as a movie of one video track. The picture is decoded again
// at every read, so a file changed on disk while it is on air shows its new
// state.
class CoreGraphicsMovie : public moMovie {
public:
    static constexpr unsigned kFormatID = 40;
    // The key of enciphered pictures when the plug-in's settings give none.
    static constexpr const char* kDefaultKeyText = "plumbacore";

    CoreGraphicsMovie() = default;

    // Whether the path ends in one of the picture extensions (case ignored).
    static bool IsPictureExtension(const char* path);

    // The key text of enciphered pictures: ten lowercase letters, anything
    // else keeps the built-in key.
    void SetKeyText(const char* keyText);
    // 0 when the picture decodes (its size is taken), else -1.
    int Load(const char* path);
    // The picture as it is on disk now, or null; the movie's size follows
    // it. The caller releases the image.
    grImage* ReadImage();

    unsigned CountTracks() const override { return 1; }
    int TrackInformation(unsigned index, moMediaRecord& out) override;
    int CreateReadStream(unsigned index, moStream** out) override;
    int GetDescription(zRecord& out) override;
    int GetFileExtension(unsigned which, zString& out) override;
    unsigned FormatID() const override { return kFormatID; }
    const char* FormatName() const override { return "Imagrin"; }

    const char* Path() const { return fPath.Str(); }
    bool IsLocal() const { return fLocal; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

private:
    ~CoreGraphicsMovie() override = default;

    zString fPath;
    zString fKeyText{kDefaultKeyText};
    bool fLocal = false;
    int fWidth = 1;
    int fHeight = 1;
};
