#pragma once

#include <cstdint>
#include <string>

// The few file-manager, colour and time types of the older system
// interfaces that the framework's conversions still name.

typedef int16_t OSErr;
enum : OSErr {
    noErr = 0,
    paramErr = -50,
    bdNamErr = -37,
    fnfErr = -43,
};

// A rectangle of signed 16-bit edges.
struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// A colour of 16-bit components.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// A reference to an existing file or folder (its absolute path).
struct FSRef {
    std::string path;
};

// A file named by its folder and its leaf name (a length byte, then up to
// 63 bytes).
struct FSSpec {
    int16_t vRefNum = 0;
    int32_t parID = 0;
    unsigned char name[64] = {0};
};

// fnfErr when nothing is at the path; paramErr for a null or empty path.
OSErr FSPathMakeRef(const char* path, FSRef* ref);
// The path, NUL-terminated; paramErr when it does not fit or the reference is empty.
OSErr FSRefMakePath(const FSRef* ref, char* path, uint32_t size);
// fnfErr when the file is gone; bdNamErr for a leaf name longer than 63 bytes.
OSErr FSGetCatalogInfoSpec(const FSRef* ref, FSSpec* spec);

// Sixtieths of a second since the machine started.
uint32_t TickCount();
// For tests: when set, TickCount answers this function's value.
void akSetTickCountSourceForTesting(uint32_t (*source)());
