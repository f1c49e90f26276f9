#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roCPUVideoOutputDevice.h"
#include "roImageOperations.h"
#include "roOGLHeadlessView.h"
#include "roRenderPlug.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

moMediaRecord CPUFormat(int width, int height, unsigned colourSpace) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    if (colourSpace != 0) {
        f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
        f.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(width, static_cast<int>(colourSpace), false));
    }
    return f;
}

// A device whose pacing clock the test moves.
class ClockedDevice : public roCPUVideoOutputDevice {
public:
    explicit ClockedDevice(xIUnknown* host) : roCPUVideoOutputDevice(host) {}
    long long now = 1000000;

protected:
    long long now_us() override { return now; }
};

void FillYUV(roBuffer& b) {
    unsigned char* bytes = b.Lock();
    for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < b.Width() * 2; ++i)
            bytes[y * b.BytesPerRow() + i] =
                static_cast<unsigned char>(i % 4 == 1 || i % 4 == 3 ? 40 + y * 10 + i : 100 + i);
    b.Unlock();
}

TEST(TiskCPUVideoOutputDevice, TheGroupMakesDevicesOfTheFormatOr422) {
    roCPUVideoBufferGroup* group = new roCPUVideoBufferGroup;
    roOutputDevice* device = nullptr;
    EXPECT_EQ(group->CreateOutputDevice(nullptr, CPUFormat(0, 10, 0), 0, &device), -22);
    EXPECT_EQ(group->CreateOutputDevice(nullptr, CPUFormat(10, 0, 0), 0, &device), -22);
    EXPECT_EQ(group->CreateOutputDevice(nullptr, CPUFormat(10, 10, 0), 0, nullptr), -22);
    struct Case {
        unsigned given, kept;
    };
    for (const Case& c : {Case{0, moColourSpace::k2vuy}, Case{moColourSpace::krgb_, moColourSpace::krgb_}}) {
        ASSERT_EQ(group->CreateOutputDevice(nullptr, CPUFormat(90, 20, c.given), 0, &device), 0);
        EXPECT_EQ(device->ColourSpace(), static_cast<int>(c.kept));
        EXPECT_EQ(device->BytesPerRow(), moColourSpace::BytesPerRow(90, static_cast<int>(c.kept), false));
        EXPECT_EQ(device->AllocatedSize(), static_cast<unsigned>(device->BytesPerRow() * 20));
        EXPECT_EQ(device->GetSceneRenderer(), nullptr);
        roRenderer* mixer = device->DefaultMixerRenderer();
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->ClassID(), static_cast<int>(z4CC("RpcR")));
        const int refs = device->AddRef();
        device->Release();
        mixer->AddRef();
        EXPECT_EQ(device->AddRef(), refs + 1) << "the mixer part shares the device's count";
        device->Release();
        mixer->Release();
        device->Release();
    }
    group->Release();
}

TEST(TiskCPUVideoOutputDevice, OnlyA422DeviceUpdatesTheHeadlessDisplayFiveTimesASecond) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    struct Case {
        unsigned colourSpace;
        std::vector<long long> presents; // clock at each present
        int commits;
    };
    const Case cases[] = {
        {moColourSpace::k2vuy, {1000000, 1100000}, 1},
        {moColourSpace::k2vuy, {1000000, 1150000, 1200000, 1250001}, 2},
        {moColourSpace::krgb_, {1000000, 2000000, 3000000}, 0},
    };
    for (const Case& c : cases) {
        roOGLHeadlessView* view = new roOGLHeadlessView;
        ClockedDevice* device = new ClockedDevice(static_cast<roXIDisplay*>(view));
        ASSERT_TRUE(device->Initialize(CPUFormat(16, 4, c.colourSpace)));
        if (c.colourSpace == moColourSpace::k2vuy) FillYUV(*device);
        for (long long t : c.presents) {
            device->now = t;
            device->Present();
        }
        EXPECT_EQ(view->HeadlessCommits(), c.commits) << std::hex << c.colourSpace;
        if (c.commits > 0) {
            std::vector<uint32_t> want(16 * 4);
            ops->ConvertYUV422ToRGB32(device->LockForReading(), 16, 4, device->BytesPerRow(), want.data(),
                                      64);
            device->UnlockForReading();
            EXPECT_EQ(view->HeadlessPicture(), want);
        }
        device->Release();
        view->Release();
    }
}

TEST(TiskCPUVideoOutputDevice, ReadingCopiesTheSameFormatAndScalesAnother) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    roCPUVideoOutputDevice* device = new roCPUVideoOutputDevice(nullptr);
    ASSERT_TRUE(device->Initialize(CPUFormat(64, 16, moColourSpace::k2vuy)));
    FillYUV(*device);
    const std::vector<unsigned char> frame(device->LockForReading(),
                                           device->LockForReading() + device->AllocatedSize());
    device->UnlockForReading();

    std::vector<unsigned char> same(frame.size() + 64, 0xEE);
    int size = 0;
    ASSERT_EQ(device->ReadOutput(same.data(), static_cast<int>(same.size()), &size), 0);
    EXPECT_EQ(size, static_cast<int>(same.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), same.begin()));
    EXPECT_EQ(same.back(), 0xEE) << "no more than the frame is copied";

    const moMediaRecord half = CPUFormat(32, 8, moColourSpace::k2vuy);
    ASSERT_EQ(device->TransformReadableOutput(half), 0);
    std::vector<unsigned char> scaled(static_cast<size_t>(half.BytesPerRow()) * 8);
    ASSERT_EQ(device->ReadOutput(scaled.data(), static_cast<int>(scaled.size()), &size), 0);
    std::vector<unsigned char> want(scaled.size());
    ASSERT_EQ(ops->ScaleFormat(frame.data(), *device, want.data(), half), 0);
    EXPECT_EQ(scaled, want);
    EXPECT_EQ(device->ReadOutput(scaled.data(), 100, &size), -22)
        << "a destination short of the scaled frame";
    device->Release();
}

TEST(TiskCPUVideoOutputDevice, TheMixerCopiesOrScalesItsFirstInput) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    roCPUVideoOutputDevice* device = new roCPUVideoOutputDevice(nullptr);
    ASSERT_TRUE(device->Initialize(CPUFormat(32, 8, moColourSpace::k2vuy)));
    struct Case {
        int width, height;
        unsigned colourSpace;
    };
    const Case cases[] = {
        {32, 8, moColourSpace::k2vuy}, {64, 16, moColourSpace::k2vuy}, {32, 8, moColourSpace::krgb_}};
    for (const Case& c : cases) {
        roBuffer input;
        ASSERT_TRUE(input.allocate_buffer(CPUFormat(c.width, c.height, c.colourSpace), 1, 0));
        unsigned char* bytes = input.Lock();
        for (unsigned i = 0; i < input.AllocatedSize(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 13 + 5);
        input.Unlock();
        ro_render_plug in, out;
        in.buffer = &input;
        out.buffer = device;
        ro_render_settings settings;
        ASSERT_EQ(device->DefaultMixerRenderer()->Render(&in, 1, &out, 1, settings), 0) << c.width;
        std::vector<unsigned char> want(device->AllocatedSize());
        if (c.width == 32 && c.colourSpace == moColourSpace::k2vuy)
            std::memcpy(want.data(), input.LockForReading(), want.size());
        else
            ops->ScaleFormat(input.LockForReading(), input, want.data(), *device);
        const unsigned char* got = device->LockForReading();
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got)) << c.width << " " << std::hex << c.colourSpace;
        device->UnlockForReading();
        ro_render_plug none;
        EXPECT_EQ(device->DefaultMixerRenderer()->Render(&none, 1, &out, 1, settings), -1);
        EXPECT_EQ(device->DefaultMixerRenderer()->Render(&in, 1, &none, 1, settings), -1);
    }
    device->Release();
}

} // namespace
