#include "CoreGraphicsMovie.h"

#include "CoreGraphicsReadStream.h"
#include "graphics/grImage.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zTean.h"

#include <strings.h>

#include <cstring>

namespace {

// The extensions in the order GetFileExtension numbers them from 1.
const char* const kExtensions[] = {"png", "pne", "jpg", "jpeg", "gif", "tiff", "tif"};

const char* extension_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    const char* dot = std::strrchr(leaf, '.');
    return dot ? dot + 1 : "";
}

// An enciphered picture: the whole file deciphered in memory, then decoded.
grImage* read_enciphered(const char* path, const char* keyText) {
    zBuffer bytes;
    if (zFileStream::ReadEntireFile(path, bytes) != 0 || bytes.GetSize() == 0) return nullptr;
    zTean::Decode(bytes.GetData(), bytes.GetSize(), zTeanKey(keyText));
    return grImageCreateFromData(bytes.GetData(), bytes.GetSize());
}

} // namespace

bool CoreGraphicsMovie::IsPictureExtension(const char* path) {
    if (!path) return false;
    const char* extension = extension_of(path);
    for (const char* known : kExtensions)
        if (strcasecmp(extension, known) == 0) return true;
    return false;
}

void CoreGraphicsMovie::SetKeyText(const char* keyText) {
    // Ten lowercase letters, else the built-in key.
    bool valid = keyText && std::strlen(keyText) == 10;
    for (int i = 0; valid && i < 10; ++i)
        valid = keyText[i] >= 'a' && keyText[i] <= 'z';
    fKeyText = valid ? keyText : kDefaultKeyText;
}

int CoreGraphicsMovie::Load(const char* path) {
    if (!path || !*path) return -1;
    fPath = path;
    fLocal = !zFileStream::IsNetworkPath(path);
    grImage* image = ReadImage();
    if (!image) return -1;
    grImageRelease(image);
    return 0;
}

grImage* CoreGraphicsMovie::ReadImage() {
    const char* path = fPath.Str();
    grImage* image = strcasecmp(extension_of(path), "pne") == 0 ? read_enciphered(path, fKeyText.Str())
                                                                : grImageCreateFromFile(path);
    if (!image) return nullptr;
    // Only the first image of a file counts; the reader gives no other.
    fWidth = grImageGetWidth(image);
    fHeight = grImageGetHeight(image);
    return image;
}

int CoreGraphicsMovie::TrackInformation(unsigned index, moMediaRecord& out) {
    if (index != 0) return -1;
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, fWidth);
    out.SetInt32(kMoHeight, fHeight);
    out.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    return 0;
}

int CoreGraphicsMovie::CreateReadStream(unsigned index, moStream** out) {
    if (!out) return kErrBadArgument;
    *out = nullptr;
    if (index != 0) return -1;
    *out = new CoreGraphicsReadStream(*this);
    return 0;
}

int CoreGraphicsMovie::GetDescription(zRecord& out) {
    out.SetCString("url", fPath.Str());
    out.SetInt32(kMoStillImageTracks, 1);
    return 0;
}

int CoreGraphicsMovie::GetFileExtension(unsigned which, zString& out) {
    if (which < 1 || which > sizeof kExtensions / sizeof kExtensions[0]) return 0;
    out = kExtensions[which - 1];
    return 1;
}
