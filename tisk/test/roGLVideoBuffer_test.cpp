#include "roGLTestRig.h"
#include "roXIOGLGroupResources.h"

#include "moYCbCrMatrix.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

void Fill(roBuffer& buffer, unsigned char* bytes, uint32_t word) {
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            std::memcpy(bytes + static_cast<size_t>(y) * buffer.BytesPerRow() + x * 4, &word, 4);
}

bool AllAre(const std::vector<uint32_t>& words, uint32_t want) {
    for (uint32_t w : words)
        if (w != want) return false;
    return !words.empty();
}

// Draws into the buffer as a render target: a clear to the colour.
void DrawClear(roGLVideoBuffer_ext& buffer, float r, float g, float b, int kind = 0) {
    buffer.BeginRenderTarget(kind);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.EndRenderTarget();
}

TEST(TiskGLVideoBuffer, EachWriteIsCommittedOnceIntoTheTexture) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4));
    ASSERT_NE(buffer, nullptr);
    rig.device->AcquireCurrent();
    Fill(*buffer, buffer->Lock(), kRed);
    buffer->Unlock();
    EXPECT_FALSE(buffer->IsCommitted());
    buffer->Commit();
    EXPECT_TRUE(buffer->IsCommitted());
    ASSERT_TRUE(buffer->HasTextureID());
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), kRed));

    // Written but not unlocked: a second commit of the slot does nothing.
    Fill(*buffer, buffer->Lock(), kBlue);
    buffer->Commit();
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), kRed));
    buffer->Unlock();
    buffer->Commit();
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), kBlue));
    EXPECT_TRUE(buffer->HasCommitFinished(0));
    buffer->Release();
    rig.device->ReleaseCurrent();
}

// A title is built into 'abgr' pictures: premultiplied words, as 'RGBA'
// holds them. A buffer of that format has room for them and uploads them as they are.
TEST(TiskGLVideoBuffer, ATitlesPictureIsCommittedAsItsWords) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4, moColourSpace::kabgr));
    ASSERT_NE(buffer, nullptr) << "no buffer for a title's pictures";
    EXPECT_EQ(buffer->BytesPerRow(), 64);
    rig.device->AcquireCurrent();
    Fill(*buffer, buffer->Lock(), kBlue);
    buffer->Unlock();
    buffer->Commit();
    ASSERT_TRUE(buffer->HasTextureID());
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), kBlue));
    buffer->Release();
    rig.device->ReleaseCurrent();
}

TEST(TiskGLVideoBuffer, SourcesCommitFromThreadsWithoutAContext) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4), roGLVideoBuffer_ext::kFourSlots);
    ASSERT_EQ(oglContext::Current(), nullptr);
    Fill(*buffer, buffer->LockBuffer(2), kGreen);
    buffer->UnlockBuffer(2);
    buffer->CommitBuffer(2);
    EXPECT_EQ(buffer->CurrentSlot(), 2);
    EXPECT_EQ(oglContext::Current(), nullptr) << "the commit hands its context back";
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), kGreen));
    EXPECT_EQ(buffer->BytesPerRow(), 64) << "rows are rounded up to 64 bytes";
    EXPECT_EQ(buffer->AllocatedSize(), 64u * 4);
    EXPECT_TRUE(buffer->CanUseFormat(GLVideoFormat(8, 4), 0));
    EXPECT_FALSE(buffer->CanUseFormat(GLVideoFormat(8, 4, moColourSpace::k2vuy), 0));
    EXPECT_FALSE(buffer->CanUseFormat(GLVideoFormat(8, 6), 0));
    buffer->Release();
}

TEST(TiskGLVideoBuffer, ASourceThreadCommitsWhileTheDeviceHoldsItsContext) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4), roGLVideoBuffer_ext::kFourSlots);
    rig.device->AcquireCurrent();
    std::promise<void> done;
    std::thread source([&] {
        for (uint32_t frame = 1; frame <= 20; ++frame) {
            const int slot = static_cast<int>(frame % 4);
            Fill(*buffer, buffer->LockBuffer(slot), 0xFF000000u | frame);
            buffer->UnlockBuffer(slot);
            buffer->CommitBuffer(slot);
        }
        done.set_value();
    });
    const bool finished = done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the source must not wait for the device's context";
    if (!finished) rig.device->ReleaseCurrent();
    source.join();
    EXPECT_EQ(buffer->CurrentSlot(), 0);
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4), 0xFF000014u));
    rig.device->ReleaseCurrent();
    buffer->Release();
}

TEST(TiskGLVideoBuffer, RenderTargetsDrawIntoTheirPbufferTexture) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* target = rig.buffer(GLVideoFormat(8, 4), roGLVideoBuffer_ext::kGPUOnly);
    EXPECT_EQ(target->Lock(), nullptr) << "a buffer only the GPU fills has no memory";
    target->Unlock();
    EXPECT_FALSE(target->IsRenderTargetInitialized());
    rig.device->AcquireCurrent();
    DrawClear(*target, 1, 0, 0);
    EXPECT_EQ(oglContext::Current(), rig.context()) << "EndRenderTarget gives the device its context back";
    EXPECT_TRUE(target->IsRenderTargetInitialized());
    const unsigned texture = target->GetTextureID();
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(texture, target->GetSurfaceTextureID());
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), texture, 8, 4), kRed));
    target->SetGPUBuffer(true);
    EXPECT_EQ(target->LockForReading(), nullptr);
    target->UnlockForReading();
    rig.device->ReleaseCurrent();

    // Without a context current before, EndRenderTarget leaves none current.
    DrawClear(*target, 0, 0, 1);
    EXPECT_EQ(oglContext::Current(), nullptr);
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), target->GetSurfaceTextureID(), 8, 4), kBlue));
    target->Release();
}

TEST(TiskGLVideoBuffer, APictureMadeOnTheGPUIsReadBackIntoMemory) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4));
    DrawClear(*buffer, 0, 1, 0);
    buffer->SetGPUBuffer(true);
    const unsigned char* bytes = buffer->LockForReading();
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, bytes + y * buffer->BytesPerRow() + x * 4, 4);
            EXPECT_EQ(word, kGreen) << x << "," << y;
        }
    buffer->UnlockForReading();
    EXPECT_FALSE(buffer->isGPUBuffer());
    buffer->Release();
}

TEST(TiskGLVideoBuffer, ClearingFollowsUseAndANewOwnerGetsAFreshSurface) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4), roGLVideoBuffer_ext::kGPUOnly);
    auto picture = [&] { return ReadTexture(rig.context(), buffer->GetSurfaceTextureID(), 8, 4); };
    DrawClear(*buffer, 1, 0, 0);
    // Kind 0 clears only on first use: red stays.
    buffer->BeginRenderTarget(roGLVideoBuffer_ext::kClearOpaque);
    buffer->EndRenderTarget();
    EXPECT_TRUE(AllAre(picture(), kRed));
    // Out of use: the next kind 0 clears to opaque black, kind 2 to transparent.
    buffer->MarkBufferInUse();
    buffer->SetTextureUpsideDown(true);
    buffer->UnmarkBufferInUse();
    EXPECT_FALSE(buffer->IsTextureUpsideDown());
    buffer->BeginRenderTarget(roGLVideoBuffer_ext::kClearOpaque);
    buffer->EndRenderTarget();
    EXPECT_TRUE(AllAre(picture(), 0xFF000000u)) << std::hex << picture()[0];
    buffer->MarkBufferInUse();
    buffer->UnmarkBufferInUse();
    buffer->BeginRenderTarget(roGLVideoBuffer_ext::kClearTransparent);
    buffer->EndRenderTarget();
    EXPECT_TRUE(AllAre(picture(), 0u));

    // Adoption by the same owner keeps the surface; another owner's does not.
    DrawClear(*buffer, 1, 0, 0);
    buffer->set_last_used_by_id(5);
    buffer->buffer_up_for_adoption();
    buffer->BeginRenderTarget(roGLVideoBuffer_ext::kNoClear);
    buffer->EndRenderTarget();
    EXPECT_TRUE(AllAre(picture(), kRed));
    buffer->buffer_up_for_adoption();
    buffer->set_last_used_by_id(6);
    buffer->BeginRenderTarget(roGLVideoBuffer_ext::kNoClear);
    buffer->EndRenderTarget();
    EXPECT_FALSE(AllAre(picture(), kRed));
    buffer->Release();
}

TEST(TiskGLVideoBuffer, FourTwoTwoPicturesGiveTheirBytesAsAnRGBATexture) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* yuv = rig.buffer(GLVideoFormat(8, 2, moColourSpace::k2vuy));
    unsigned char* bytes = yuv->Lock();
    for (int i = 0; i < yuv->BytesPerRow() * 2; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    yuv->Unlock();
    rig.device->AcquireCurrent();
    unsigned texture = 0;
    ASSERT_EQ(yuv->GetUpdatedYUVasRGBTexture(&texture), 0);
    const std::vector<uint32_t> texels = ReadTexture(rig.context(), texture, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t want = 0;
            std::memcpy(&want, bytes + y * yuv->BytesPerRow() + x * 4, 4);
            EXPECT_EQ(texels[static_cast<size_t>(y) * 4 + x], want) << x << "," << y;
        }
    roGLVideoBuffer_ext* rgb = rig.buffer(GLVideoFormat(8, 2));
    EXPECT_EQ(rgb->GetUpdatedYUVasRGBTexture(&texture), -1);
    rig.device->ReleaseCurrent();
    rgb->Release();
    yuv->Release();
}

// 75% bars coded with each matrix come out of the texture as 191 / 0 RGB when
// the buffer knows the matrix: named in its format, or by its height (HD 709).
// Read with the other matrix, magenta and red miss by 15 and more.
TEST(TiskGLVideoBuffer, FourTwoTwoPicturesAreDecodedWithTheirOwnMatrix) {
    struct Bar {
        int r, g, b, y601, cb601, cr601, y709, cb709, cr709;
    };
    const Bar bars[] = {{191, 191, 0, 162, 44, 142, 168, 44, 136},
                        {191, 0, 191, 84, 184, 198, 63, 193, 204},
                        {191, 0, 0, 65, 100, 212, 51, 109, 212},
                        {0, 0, 191, 35, 212, 114, 28, 212, 120}};
    struct Case {
        const char* what;
        unsigned tag; // 0: none
        int height;
        bool hd; // the bytes are coded BT.709
    };
    const Case cases[] = {
        {"named 709", z4CC("r709"), 4, true},
        {"named 601", z4CC("r601"), 720, false},
        {"SD by height", 0, 4, false},
        {"HD by height", 0, 720, true},
    };
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    constexpr int kWidth = 8; // two pixels of each bar
    for (const Case& c : cases) {
        moMediaRecord format = GLVideoFormat(kWidth, c.height, moColourSpace::k2vuy);
        if (c.tag != 0) format.SetInt32(kMoYCbCrMatrix, static_cast<int>(c.tag));
        roGLVideoBuffer_ext* buffer = rig.buffer(format);
        ASSERT_NE(buffer, nullptr) << c.what;
        unsigned char* bytes = buffer->Lock();
        for (int y = 0; y < c.height; ++y)
            for (int k = 0; k < kWidth / 2; ++k) {
                const Bar& bar = bars[k];
                unsigned char* pair = bytes + static_cast<size_t>(y) * buffer->BytesPerRow() + k * 4;
                pair[0] = static_cast<unsigned char>(c.hd ? bar.cb709 : bar.cb601);
                pair[1] = pair[3] = static_cast<unsigned char>(c.hd ? bar.y709 : bar.y601);
                pair[2] = static_cast<unsigned char>(c.hd ? bar.cr709 : bar.cr601);
            }
        buffer->Unlock();
        rig.device->AcquireCurrent();
        buffer->Commit();
        const std::vector<uint32_t> texels =
            ReadTexture(rig.context(), buffer->GetTextureID(), kWidth, c.height);
        rig.device->ReleaseCurrent();
        int worst = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t t = texels[static_cast<size_t>(y) * kWidth + x];
                const Bar& bar = bars[x / 2];
                worst = std::max({worst, std::abs(static_cast<int>((t >> 16) & 255) - bar.r),
                                  std::abs(static_cast<int>((t >> 8) & 255) - bar.g),
                                  std::abs(static_cast<int>(t & 255) - bar.b)});
            }
        EXPECT_LE(worst, 3) << c.what;
        buffer->Release();
    }
}

// A 4:2:2 picture turned into RGB by the shader holds the very bytes the CPU conversion
// makes of it: every Cb, Cr and Y with each matrix, both byte orders, an odd width (its last
// column dropped) and padded rows; committed from a thread without a context as sources do.
TEST(TiskGLVideoBuffer, TheShaderMakesTheCPUConversionsBytesOfFourTwoTwoPictures) {
    struct Case {
        const char* what;
        unsigned colourSpace;
        int width, height;
        unsigned tag; // 0: by the height
        bool everyValue;
    };
    const Case cases[] = {
        {"every value, 601", moColourSpace::k2vuy, 8192, 2048, z4CC("r601"), true},
        {"every value, 709", moColourSpace::k2vuy, 8192, 2048, z4CC("r709"), true},
        {"'yuvs', SD by height, odd width", moColourSpace::kyuvs, 45, 7, 0, false},
        {"'yuvs', HD by height", moColourSpace::kyuvs, 1280, 720, 0, false},
        {"'2vuy', odd width", moColourSpace::k2vuy, 33, 3, 0, false},
        {"'2vuy', rows padded past the picture", moColourSpace::k2vuy, 1000, 5, 0, false},
    };
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moMediaRecord format = GLVideoFormat(c.width, c.height, c.colourSpace);
        if (c.tag != 0) format.SetInt32(kMoYCbCrMatrix, static_cast<int>(c.tag));
        roGLVideoBuffer_ext* buffer = rig.buffer(format, roGLVideoBuffer_ext::kFourSlots);
        ASSERT_NE(buffer, nullptr);
        const bool yuvs = c.colourSpace == moColourSpace::kyuvs;
        auto fill = [&](unsigned char* bytes) {
            uint32_t seed = 12345;
            const int pairs = c.width / 2;
            for (int y = 0; y < c.height; ++y) {
                unsigned char* row = bytes + static_cast<size_t>(y) * buffer->BytesPerRow();
                // Padding and the odd column hold values the picture must not show.
                std::memset(row, 0x5A, static_cast<size_t>(buffer->BytesPerRow()));
                for (int k = 0; k < pairs; ++k) {
                    unsigned cb, cr, y0, y1;
                    if (c.everyValue) {
                        const unsigned n = static_cast<unsigned>(y * pairs + k);
                        cb = n & 255, cr = (n >> 8) & 255, y0 = (n >> 16) * 2, y1 = y0 + 1;
                    } else {
                        seed = seed * 1103515245u + 12345u;
                        cb = seed >> 24, cr = (seed >> 16) & 255, y0 = (seed >> 8) & 255, y1 = seed & 255;
                    }
                    const unsigned char pair[4] = {static_cast<unsigned char>(yuvs ? y0 : cb),
                                                   static_cast<unsigned char>(yuvs ? cb : y0),
                                                   static_cast<unsigned char>(yuvs ? y1 : cr),
                                                   static_cast<unsigned char>(yuvs ? cr : y1)};
                    std::memcpy(row + k * 4, pair, 4);
                }
            }
        };
        const int shown = c.width & ~1;
        std::vector<uint32_t> texels[2];
        for (const bool shader : {false, true}) {
            roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(shader ? 1 : 0);
            const int slot = shader ? 1 : 0;
            fill(buffer->LockBuffer(slot));
            buffer->UnlockBuffer(slot);
            ASSERT_EQ(oglContext::Current(), nullptr);
            buffer->CommitBuffer(slot);
            ASSERT_EQ(buffer->CurrentSlot(), slot);
            ASSERT_EQ(buffer->ConvertedByShader(), shader);
            // Even widths are read where they were written; an odd one goes up by a copy of its even part.
            EXPECT_EQ(buffer->ConvertedInPlace(), shader && c.width % 2 == 0);
            EXPECT_TRUE(buffer->IsOpaque());
            texels[slot] = ReadTexture(rig.context(), buffer->GetTextureID(), shown, c.height);
        }
        size_t differing = 0, first = texels[0].size();
        for (size_t i = 0; i < texels[0].size(); ++i)
            if (texels[0][i] != texels[1][i]) {
                if (differing++ == 0) first = i;
            }
        EXPECT_EQ(differing, 0u) << "first at " << first % static_cast<size_t>(shown) << ","
                                 << first / static_cast<size_t>(shown) << ": CPU " << std::hex
                                 << (first < texels[0].size() ? texels[0][first] : 0) << ", shader "
                                 << (first < texels[0].size() ? texels[1][first] : 0);
        buffer->Release();
    }
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

// A new frame replaces the texture's pixels; a buffer made again at another size (as a group
// reuses its buffers) gets storage of that size, never the old one's. 4:2:2 pictures the shader
// reads in place are written into the memory the last conversion read, and a new size maps anew.
TEST(TiskGLVideoBuffer, NewFramesReplaceThePictureAndANewSizeGetsItsOwnStorage) {
    struct Case {
        unsigned colourSpace;
        int width, height, widthAfter, heightAfter;
        int shader; // as SetShaderConvertsYCbCr422 takes it
    };
    const Case cases[] = {{moColourSpace::kRGBA, 8, 4, 16, 2, -1},
                          {moColourSpace::k2vuy, 8, 2, 4, 6, 0},
                          {moColourSpace::k2vuy, 8, 2, 40, 6, 1}};
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    // White then black: '2vuy' video range, or opaque BGRA words.
    auto fill = [](roBuffer& buffer, bool white) {
        unsigned char* bytes = buffer.Lock();
        for (int y = 0; y < buffer.Height(); ++y) {
            unsigned char* row = bytes + static_cast<size_t>(y) * buffer.BytesPerRow();
            for (int x = 0; x < buffer.Width(); x += 2) {
                const unsigned char luma = white ? 235 : 16;
                const unsigned char pair[8] = {128, luma, 128, luma, 0, 0, 0, 0};
                const uint32_t word = white ? 0xFFFFFFFFu : 0xFF000000u;
                if (static_cast<unsigned>(buffer.ColourSpace()) == moColourSpace::k2vuy)
                    std::memcpy(row + x * 2, pair, 4);
                else
                    for (int k = 0; k < 2; ++k)
                        std::memcpy(row + (x + k) * 4, &word, 4);
            }
        }
        buffer.Unlock();
    };
    auto size_of = [&](unsigned texture) {
        oglCurrentScope scope(rig.context());
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return std::make_pair(static_cast<int>(w), static_cast<int>(h));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colourSpace) + " shader " + std::to_string(c.shader));
        roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(c.shader);
        roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(c.width, c.height, c.colourSpace));
        ASSERT_NE(buffer, nullptr);
        rig.device->AcquireCurrent();
        for (const bool white : {true, false, true}) {
            fill(*buffer, white);
            buffer->Commit();
            ASSERT_EQ(size_of(buffer->GetTextureID()), std::make_pair(c.width, c.height));
            EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), c.width, c.height),
                               white ? 0xFFFFFFFFu : 0xFF000000u))
                << "frame " << white;
            EXPECT_EQ(buffer->ConvertedInPlace(), c.shader == 1);
        }
        ASSERT_TRUE(buffer->allocate_buffer(GLVideoFormat(c.widthAfter, c.heightAfter, c.colourSpace), 1, 0));
        fill(*buffer, false);
        buffer->Commit();
        ASSERT_EQ(size_of(buffer->GetTextureID()), std::make_pair(c.widthAfter, c.heightAfter));
        EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), c.widthAfter, c.heightAfter),
                           0xFF000000u));
        EXPECT_EQ(buffer->ConvertedInPlace(), c.shader == 1);
        rig.device->ReleaseCurrent();
        buffer->Release();
    }
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

// With four slots read in place, each slot's memory goes into its own buffer at its first
// commit, and the allocation's pages go back only once every slot has its buffer: a picture
// written into a slot that has none yet, or held by its writer meanwhile, is the one it shows.
TEST(TiskGLVideoBuffer, FourSlotsReadInPlaceKeepThePicturesWrittenBeforeTheirFirstCommit) {
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(1);
    roGLVideoBuffer_ext* buffer =
        rig.buffer(GLVideoFormat(8, 4, moColourSpace::k2vuy), roGLVideoBuffer_ext::kFourSlots);
    ASSERT_NE(buffer, nullptr);
    // White or black, '2vuy' video range.
    auto write = [&](unsigned char* bytes, bool white) {
        const unsigned char luma = white ? 235 : 16;
        const unsigned char pair[4] = {128, luma, 128, luma};
        for (int y = 0; y < buffer->Height(); ++y)
            for (int x = 0; x < buffer->Width(); x += 2)
                std::memcpy(bytes + static_cast<size_t>(y) * buffer->BytesPerRow() + x * 2, pair, 4);
    };
    auto shows = [&](int slot, bool white, bool inPlace = true) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        buffer->CommitBuffer(slot);
        ASSERT_EQ(buffer->CurrentSlot(), slot);
        EXPECT_EQ(buffer->ConvertedInPlace(), inPlace);
        EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), 8, 4),
                           white ? 0xFFFFFFFFu : 0xFF000000u));
    };
    // Every slot written first, then committed one after another. The last slot's writer
    // takes it again and holds it through the commits, its own included, and writes on: that
    // commit goes up by a copy, and the memory stays where the writer writes.
    for (int slot = 0; slot < 4; ++slot) {
        write(buffer->LockBuffer(slot), slot % 2 == 0);
        buffer->UnlockBuffer(slot);
    }
    unsigned char* held = buffer->LockBuffer(3);
    for (int slot = 0; slot < 3; ++slot)
        shows(slot, slot % 2 == 0);
    shows(3, false, false);
    write(held, true);
    buffer->UnlockBuffer(3);
    shows(3, true);
    // Then round after round in the memory the shader reads.
    for (int round = 1; round <= 2; ++round)
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE("round " + std::to_string(round));
            const bool white = (slot + round) % 2 == 0;
            write(buffer->LockBuffer(slot), white);
            buffer->UnlockBuffer(slot);
            shows(slot, white);
        }
    buffer->Release();
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

// The shader reads a slot's pairs in place after the commit returns: the writer's next picture
// waits until that conversion is done with them, and so never shows in the committed picture.
TEST(TiskGLVideoBuffer, APictureWrittenRightAfterACommitStaysOutOfThatCommitsTexture) {
    constexpr int kW = 1920, kH = 1080;
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(1);
    roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(kW, kH, moColourSpace::k2vuy));
    ASSERT_NE(buffer, nullptr);
    auto write = [&](bool white) {
        unsigned char* bytes = buffer->Lock();
        const unsigned char luma = white ? 235 : 16;
        const unsigned char pair[4] = {128, luma, 128, luma};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; x += 2)
                std::memcpy(bytes + static_cast<size_t>(y) * buffer->BytesPerRow() + x * 2, pair, 4);
        buffer->Unlock();
    };
    write(true);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const bool white = frame % 2 == 0;
        buffer->Commit();
        ASSERT_TRUE(buffer->ConvertedInPlace());
        write(!white); // the next picture, not committed yet
        EXPECT_TRUE(AllAre(ReadTexture(rig.context(), buffer->GetTextureID(), kW, kH),
                           white ? 0xFFFFFFFFu : 0xFF000000u));
    }
    buffer->Release();
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

// Where a premultiplied picture holds a texel that is not 0: rows of padded memory, only the
// alpha byte deciding (a premultiplied texel with colour has alpha).
TEST(TiskGLVideoBuffer, ContentIsWhereThePictureHoldsAlpha) {
    constexpr int kW = 9, kH = 7, kRow = kW * 4 + 12;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> set; // texels with alpha
        std::array<int, 4> rect;
    };
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0}},
        {"one texel", {{4, 3}}, {4, 3, 1, 1}},
        {"corners", {{0, 0}, {8, 6}}, {0, 0, 9, 7}},
        {"a column", {{2, 1}, {2, 5}}, {2, 1, 1, 5}},
        {"a wide row and a low left texel", {{3, 2}, {7, 2}, {1, 4}}, {1, 2, 7, 3}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes(static_cast<size_t>(kRow) * kH, 0);
        // Colour without alpha (not a premultiplied texel) and bytes past each row count for nothing.
        for (int y = 0; y < kH; ++y) {
            bytes[static_cast<size_t>(y) * kRow + 5 * 4 + 1] = 0x40;
            bytes[static_cast<size_t>(y) * kRow + kW * 4 + 3] = 0xFF;
        }
        for (const auto& [x, y] : c.set)
            bytes[static_cast<size_t>(y) * kRow + x * 4 + 3] = 0x80;
        int rect[4] = {-1, -1, -1, -1};
        roGLVideoBuffer_ext::FindContent(bytes.data(), kRow, kW, kH, rect);
        EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}), c.rect) << c.what;
    }
}

// A picture with alpha, straight or premultiplied, is opaque when every alpha byte is 255; bytes
// past a row count for nothing.
TEST(TiskGLVideoBuffer, APictureWithAlphaIsOpaqueOnlyWhenEveryTexelIs) {
    constexpr int kW = 5, kH = 3, kRow = kW * 4 + 8;
    std::vector<unsigned char> bytes(static_cast<size_t>(kRow) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            bytes[static_cast<size_t>(y) * kRow + x * 4 + 3] = 0xFF;
    EXPECT_TRUE(roGLVideoBuffer_ext::AllOpaque(bytes.data(), kRow, kW, kH)) << "padding is not read";
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{4, 2}, std::pair{2, 1}}) {
        std::vector<unsigned char> one = bytes;
        one[static_cast<size_t>(y) * kRow + x * 4 + 3] = 0xFE;
        EXPECT_FALSE(roGLVideoBuffer_ext::AllOpaque(one.data(), kRow, kW, kH)) << x << "," << y;
    }
    EXPECT_FALSE(roGLVideoBuffer_ext::AllOpaque(nullptr, kRow, kW, kH));

    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    rig.device->AcquireCurrent();
    for (const unsigned colourSpace : {moColourSpace::krgba, moColourSpace::kRGBA, moColourSpace::kabgr}) {
        roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4, colourSpace));
        ASSERT_NE(buffer, nullptr);
        Fill(*buffer, buffer->Lock(), kRed);
        buffer->Unlock();
        buffer->Commit();
        EXPECT_TRUE(buffer->IsOpaque()) << colourSpace;
        // One texel half covered: the next frame of the same buffer is not opaque any more.
        unsigned char* pixels = buffer->Lock();
        pixels[static_cast<size_t>(buffer->BytesPerRow()) * 2 + 5 * 4 + 3] = 0x80;
        buffer->Unlock();
        buffer->Commit();
        EXPECT_FALSE(buffer->IsOpaque()) << colourSpace;
        buffer->Release();
    }
    rig.device->ReleaseCurrent();
}

TEST(TiskGLVideoBuffer, StorageFollowsTheColourSpace) {
    struct Case {
        unsigned colourSpace;
        unsigned format, type;
        int internal;
    };
    const Case cases[] = {
        {moColourSpace::kyuvs, kOglYCbCr422, kOglUnsignedShort88Rev, GL_RGB},
        {moColourSpace::k2vuy, kOglYCbCr422, kOglUnsignedShort88, GL_RGB},
        {moColourSpace::kgry8, GL_ALPHA, GL_UNSIGNED_BYTE, GL_RGBA},
        {moColourSpace::kRGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA},
        {moColourSpace::krgb_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA},
    };
    for (const Case& c : cases) {
        unsigned format = 0, type = 0;
        int internal = 0;
        roGLVideoBuffer_ext::GetStorageForColorSpace(static_cast<int>(c.colourSpace), &format, &type,
                                                     &internal);
        EXPECT_EQ(format, c.format) << c.colourSpace;
        EXPECT_EQ(type, c.type) << c.colourSpace;
        EXPECT_EQ(internal, c.internal) << c.colourSpace;
    }
}

TEST(TiskGLVideoBufferGroup, DevicesNeedTheSharedContextOfAnOnScreenDeviceFirst) {
    roOGLVideoBufferGroup* group = new roOGLVideoBufferGroup;
    roOutputDevice* device = nullptr;
    EXPECT_EQ(group->CreateOutputDevice(nullptr, GLVideoFormat(32, 16), 0, &device), -1)
        << "before Initalize";
    ASSERT_EQ(group->Initalize(), 0);
    EXPECT_EQ(group->CreateOutputDevice(nullptr, GLVideoFormat(32, 16), 0, &device), -22);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(group->SharedContext(), nullptr);

    roOGLHeadlessView* view = new roOGLHeadlessView;
    moMediaRecord format = GLVideoFormat(32, 16);
    format.SetFloat(kMoFPS, 29.97f);
    ASSERT_EQ(group->CreateOutputDevice(static_cast<roXIDisplay*>(view), format, 0, &device), 0);
    EXPECT_EQ(device->ColourSpace(), static_cast<int>(moColourSpace::kRGBA));
    EXPECT_FLOAT_EQ(device->AsFloat(kMoFPS, 0), 29.97f);
    roOGLVideoOutputDevice_mac* onScreen = static_cast<roOGLVideoOutputDevice_mac*>(device);
    EXPECT_EQ(group->SharedContext(), onScreen->GetContext());
    roXIOGLGroupResources* resources = nullptr;
    ASSERT_EQ(group->QueryInterface("roXIOGLGroupResources", reinterpret_cast<void**>(&resources)), 0);
    EXPECT_EQ(resources->PixelFormat(), group->GetSharedPixelFormat());
    resources->Release();

    roOutputDevice* offScreen = nullptr;
    ASSERT_EQ(group->CreateOutputDevice(nullptr, GLVideoFormat(24, 8), 0, &offScreen), 0);
    EXPECT_EQ(offScreen->Width(), 24);
    EXPECT_EQ(offScreen->ColourSpace(), static_cast<int>(moColourSpace::kRGBA));
    EXPECT_EQ(group->SharedContext(), onScreen->GetContext()) << "the first device keeps the shared context";
    offScreen->Release();
    device->Release();
    group->Release();
    view->Release();
}

TEST(TiskGLVideoBufferGroup, OnlyTheValueOneAsksForTheSoftwareRenderer) {
    const char* before = std::getenv("TiskSoftware3D");
    const std::string saved = before != nullptr ? before : "";
    struct Case {
        const char* value;
        int renderer;
        bool accelerated;
    };
    const Case cases[] = {
        {"1", kOglSoftwareRendererID, false}, {"0", 0, true}, {"yes", 0, true}, {nullptr, 0, true}};
    for (const Case& c : cases) {
        if (c.value != nullptr)
            setenv("TiskSoftware3D", c.value, 1);
        else
            unsetenv("TiskSoftware3D");
        roOGLVideoBufferGroup* group = new roOGLVideoBufferGroup;
        ASSERT_EQ(group->Initalize(), 0);
        const oglPixelFormatAttributes& a = group->GetSharedPixelFormat()->Attributes();
        EXPECT_EQ(a.rendererID, c.renderer) << (c.value ? c.value : "unset");
        EXPECT_EQ(a.accelerated, c.accelerated) << (c.value ? c.value : "unset");
        EXPECT_TRUE(a.doubleBuffered);
        group->Release();
    }
    if (before != nullptr)
        setenv("TiskSoftware3D", saved.c_str(), 1);
    else
        unsetenv("TiskSoftware3D");
}

// A buffer let go on a thread with no context current (a source's, a pass that only cues)
// deletes its textures all the same, in a context of the group's pool: they would stay for the
// life of the shared namespace otherwise, one picture's worth for every buffer.
TEST(TiskGLVideoBufferGroup, ABufferLetGoWithoutAContextDeletesItsTextures) {
    const struct {
        const char* name;
        unsigned colourSpace;
        int flags;
    } cases[] = {
        {"a picture", moColourSpace::kRGBA, 0},
        {"a 4:2:2 picture read in place", moColourSpace::k2vuy, 0},
        {"a picture in four slots", moColourSpace::kRGBA, roGLVideoBuffer_ext::kFourSlots},
        {"a target drawn on the GPU", moColourSpace::kRGBA, roGLVideoBuffer_ext::kGPUOnly},
    };
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(1);
    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        roGLVideoBuffer_ext* buffer = rig.buffer(GLVideoFormat(8, 4, c.colourSpace), c.flags);
        ASSERT_NE(buffer, nullptr);
        if ((c.flags & roGLVideoBuffer_ext::kGPUOnly) != 0) {
            DrawClear(*buffer, 1, 0, 0);
        } else {
            std::memset(buffer->Lock(), 0x80, buffer->AllocatedSize());
            buffer->Unlock();
            rig.device->AcquireCurrent();
            buffer->Commit();
            rig.device->ReleaseCurrent();
        }
        EXPECT_EQ(buffer->ConvertedInPlace(), c.colourSpace == moColourSpace::k2vuy);
        unsigned texture = 0;
        {
            oglCurrentScope scope(rig.context());
            texture = buffer->GetTextureID();
            ASSERT_NE(texture, 0u);
            ASSERT_EQ(glIsTexture(texture), GL_TRUE);
        }
        ASSERT_EQ(oglContext::Current(), nullptr);
        EXPECT_EQ(buffer->Release(), 0);
        EXPECT_EQ(oglContext::Current(), nullptr) << "the borrowed context is handed back";
        oglCurrentScope scope(rig.context());
        EXPECT_EQ(glIsTexture(texture), GL_FALSE) << "the texture stayed";
    }
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

// A buffer may outlive its group (a source still holds it when the programme's group goes):
// whatever it borrowed from the group's pool of contexts, a 4:2:2 picture read in place from its
// mapped memory or a picture committed from a thread without a context, it goes later without
// that pool, on a thread with no context current, and the contexts it lent from are gone only
// once it has given them back.
TEST(TiskGLVideoBufferGroup, ABufferThatOutlivesItsGroupGoesAfterIt) {
    const struct {
        const char* name;
        unsigned colourSpace;
        bool committedWithoutContext;
    } cases[] = {
        {"read in place, committed in the device's context", moColourSpace::k2vuy, false},
        {"read in place, committed without a context", moColourSpace::k2vuy, true},
        {"a picture committed without a context", moColourSpace::kRGBA, true},
    };
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = std::make_unique<GLRig>(64, 32);
        ASSERT_TRUE(rig->ok());
        roGLVideoBuffer_ext* buffer = rig->buffer(GLVideoFormat(8, 4, c.colourSpace));
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer->Lock(), 0x80, buffer->AllocatedSize());
        buffer->Unlock();
        if (c.committedWithoutContext) {
            ASSERT_EQ(oglContext::Current(), nullptr);
            buffer->Commit();
        } else {
            rig->device->AcquireCurrent();
            buffer->Commit();
            rig->device->ReleaseCurrent();
        }
        EXPECT_EQ(buffer->ConvertedInPlace(), c.colourSpace == moColourSpace::k2vuy);
        rig.reset();
        ASSERT_EQ(oglContext::Current(), nullptr);
        EXPECT_EQ(buffer->Release(), 0);
        EXPECT_EQ(oglContext::Current(), nullptr);
    }
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
}

TEST(TiskGLVideoBufferGroup, SurfaceContextsArePooled) {
    GLRig rig(16, 16);
    ASSERT_TRUE(rig.ok());
    roOGLSurfaceContextManager* pool = rig.group->SurfaceContextManager();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->ReturnSurfaceContext(nullptr), -22);
    roGLVideoBuffer_ext* a = rig.buffer(GLVideoFormat(4, 4), roGLVideoBuffer_ext::kGPUOnly);
    roGLVideoBuffer_ext* b = rig.buffer(GLVideoFormat(4, 4), roGLVideoBuffer_ext::kGPUOnly);
    DrawClear(*a, 1, 0, 0);
    DrawClear(*b, 0, 1, 0);
    EXPECT_EQ(pool->PoolSize(), 2u) << "two buffers drawing at once borrow two contexts";
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), a->GetSurfaceTextureID(), 4, 4), kRed));
    EXPECT_TRUE(AllAre(ReadTexture(rig.context(), b->GetSurfaceTextureID(), 4, 4), kGreen));
    a->Release();
    roGLVideoBuffer_ext* c = rig.buffer(GLVideoFormat(4, 4), roGLVideoBuffer_ext::kGPUOnly);
    DrawClear(*c, 0, 0, 1);
    EXPECT_EQ(pool->PoolSize(), 2u) << "a returned context is lent again";
    c->Release();
    b->Release();
}

} // namespace
