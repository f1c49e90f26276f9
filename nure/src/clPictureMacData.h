#pragma once

// The pixel store of a picture: a caller's pixels (not owned), or a zeroed
// block of height x rowBytes bytes of its own. Pixels() is null when the
// block could not be had.
class clPictureMacData {
public:
    clPictureMacData(void* pixels, int width, int height, int rowBytes);
    ~clPictureMacData();
    clPictureMacData(const clPictureMacData&) = delete;
    clPictureMacData& operator=(const clPictureMacData&) = delete;

    unsigned char* Pixels() const { return fPixels; }
    int RowBytes() const { return fRowBytes; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

private:
    unsigned char* fOwned = nullptr;
    unsigned char* fPixels = nullptr;
    int fRowBytes;
    int fWidth;
    int fHeight;
};
