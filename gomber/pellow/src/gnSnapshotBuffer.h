#pragma once

#include "cBuffer.h"
#include "zBuffer.h"

#include <cstdint>

// Grabbed pixels with their size, row bytes and colour-space code. The kind
// code tells which grabber made the buffer.
class gnSnapshotBuffer : public cBuffer {
public:
    static constexpr uint32_t kColorSpaceARGB = 0x61726762; // 'argb'
    static constexpr uint32_t kColorSpaceBGRA = 0x62677261; // 'bgra'

    virtual int Width() { return fWidth; }
    virtual int Height() { return fHeight; }
    virtual int RowBytes() { return fRowBytes; }
    virtual uint32_t ColorSpace() { return fColorSpace; }
    virtual int Configure(int width, int height, int rowBytes, uint32_t colorSpace);
    virtual uint32_t Kind() const = 0;

protected:
    int fWidth = 0;
    int fHeight = 0;
    int fRowBytes = 0;
    uint32_t fColorSpace = 0;
};

// Pixels of a device grabber of the X server.
class gnSnapBuff_x11 : public gnSnapshotBuffer {
public:
    static constexpr uint32_t kKind = 0x676E5831; // 'gnX1'
    const void* Data() override { return fPixels.GetData(); }
    unsigned int Size() override { return fPixels.GetSize(); }
    // Also sizes the pixels to row bytes × height, never shrinking them.
    int Configure(int width, int height, int rowBytes, uint32_t colorSpace) override;
    uint32_t Kind() const override { return kKind; }
    zBuffer& Pixels() { return fPixels; }

private:
    zBuffer fPixels;
};

// One cursor shape with the id the sender gave it.
class gnSnapBuff_mouse : public gnSnapshotBuffer {
public:
    static constexpr uint32_t kKind = 0x676E4D73; // 'gnMs'
    const void* Data() override { return fPixels.GetData(); }
    // The shape's rows only: the storage may be larger from an earlier shape.
    unsigned int Size() override;
    int Configure(int width, int height, int rowBytes, uint32_t colorSpace) override;
    uint32_t Kind() const override { return kKind; }
    zBuffer& Pixels() { return fPixels; }
    uint32_t ID() const { return fID; }
    void SetID(uint32_t id) { fID = id; }

private:
    zBuffer fPixels;
    uint32_t fID = 0;
};
