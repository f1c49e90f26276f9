#pragma once

// A GPU render rig for tests: the OpenGL buffer group with an on-screen
// device in a headless view (on Mesa's software device), plus helpers that
// read textures and PNG files back.

#include "gl/oglContext.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roOGLHeadlessView.h"
#include "roOGLReadPixelSession.h"
#include "roOGLVideoBufferGroup.h"
#include "roOGLVideoOutputDevice.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

inline moMediaRecord GLVideoFormat(int width, int height, unsigned colourSpace = moColourSpace::kRGBA) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    f.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(width, static_cast<int>(colourSpace), false));
    return f;
}

struct GLRig {
    roOGLVideoBufferGroup* group = new roOGLVideoBufferGroup;
    roOGLHeadlessView* view = new roOGLHeadlessView;
    roOGLVideoOutputDevice_mac* device = nullptr;
    int initResult = -1;
    int deviceResult = -1;

    GLRig(int width, int height) {
        initResult = group->Initalize();
        roOutputDevice* out = nullptr;
        if (initResult == 0)
            deviceResult = group->CreateOutputDevice(static_cast<roXIDisplay*>(view),
                                                     GLVideoFormat(width, height), 0, &out);
        device = static_cast<roOGLVideoOutputDevice_mac*>(out);
    }
    ~GLRig() {
        oglContext::SetCurrent(nullptr);
        if (device != nullptr) device->Release();
        group->Release();
        view->Release();
    }
    GLRig(const GLRig&) = delete;
    GLRig& operator=(const GLRig&) = delete;

    bool ok() const { return initResult == 0 && deviceResult == 0 && device != nullptr; }
    oglContext* context() const { return device->GetContext(); }
    roGLVideoBuffer_ext* buffer(const moMediaRecord& format, int flags = 0) {
        return static_cast<roGLVideoBuffer_ext*>(group->allocate_buffer(format, 1, flags));
    }
};

// The BGRA words of a rectangle texture, rows as stored (row 0 first).
inline std::vector<uint32_t> ReadTexture(oglContext* context, unsigned texture, int width, int height) {
    std::vector<uint32_t> words(static_cast<size_t>(width) * height);
    oglCurrentScope scope(context);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return words;
}

// An 8-bit RGBA PNG as BGRA words (alpha as stored); false when it cannot be read.
inline bool ReadPNG(const std::string& path, std::vector<uint32_t>& words, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    words.assign(static_cast<size_t>(width) * height, 0);
    const bool ok = png_image_finish_read(&image, nullptr, words.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

inline bool WritePNG(const std::string& path, const std::vector<uint32_t>& words, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, words.data(), 0, nullptr) != 0;
}
