#pragma once

#include "Media/CMediaPropertiesExtension.h"
#include "Media/Filter/CFilter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CSubtitleGraphicsRenderer;

// A subtitle filter that turns subtitle or caption samples into pictures
// drawn with its graphics context.
class CSubtitleConverter : public CSubtitleFilter {
public:
    // Feeds one sample (null: no new input) and hands out at most one output
    // sample (null when none is ready); more is true while the converter
    // still holds output and wants to be called again without input.
    virtual int Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) = 0;

    // A new scene renderer over the graphics context (the caller's), or null
    // without a context.
    CSubtitleGraphicsRenderer* GetGraphicsRenderer() const;
};

// The frame duration of caption media, in the time scale of its media ('cc  ').
class CCaptionProperties : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("cc  ");
    explicit CCaptionProperties(int64_t frameDuration)
        : CMediaPropertiesExtension(TypeId), frameDuration(frameDuration) {}
    int64_t GetFrameDuration() const { return frameDuration; }

private:
    int64_t frameDuration;
};

// The pictures of bitmap subtitle output ('bmap'): pixel format and size.
class CBitmapSubtitleProperties : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("bmap");
    CBitmapSubtitleProperties(uint32_t format, int width, int height)
        : CMediaPropertiesExtension(TypeId), format(format), width(width), height(height) {}
    uint32_t GetFormat() const { return format; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    uint32_t format;
    int width;
    int height;
};

} // namespace Orvelle::Kiv
