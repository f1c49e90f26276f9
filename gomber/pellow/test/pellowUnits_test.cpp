// The engine's parts that need no screen: the changed-area collector, the
// sound ring, the JPEG encoder's buffer and quality rules, the focus rules.
#include "gnCircularBuffer.h"
#include "gnEncoderBuffer.h"
#include "gnFocus.h"
#include "gnRPC_Encoder.h"
#include "gnScreenDiffs.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstring>
#include <vector>

namespace {

class TestDiffs : public gnScreenDiffs {
public:
    bool CanDoDiffs() override { return true; }
    void Start() override {}
    void Stop() override {}
};

std::vector<zRect> Borrowed(gnScreenDiffs& diffs) {
    int count = -1;
    const zRect* rects = diffs.RectList_Borrow(&count);
    std::vector<zRect> out(rects, rects + count);
    diffs.RectList_Return();
    return out;
}

TEST(PellowScreenDiffs, MergesNearbyChangesAndKeepsFarOnesApart) {
    TestDiffs diffs;
    diffs.add_rect(zRect(0, 0, 99, 99));
    diffs.add_rect(zRect(300, 0, 399, 99)); // 200 pixels from the first: joins it
    diffs.add_rect(zRect(1000, 0, 1099, 99));
    diffs.add_rect(zRect(1399, 0, 1499, 99)); // 300 pixels away: stays apart
    const std::vector<zRect> got = Borrowed(diffs);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], zRect(0, 0, 399, 99));
    EXPECT_EQ(got[1], zRect(1000, 0, 1099, 99));
    EXPECT_EQ(got[2], zRect(1399, 0, 1499, 99));
}

TEST(PellowScreenDiffs, BorrowAlternatesListsAndGrowsPastCapacity) {
    TestDiffs diffs;
    EXPECT_TRUE(Borrowed(diffs).empty());
    // 300 rectangles 1000 pixels apart: none merges, the list grows twice.
    for (int i = 0; i < 300; ++i)
        diffs.add_rect(zRect(i * 1000, 0, i * 1000 + 9, 9));
    int count = 0;
    const zRect* rects = diffs.RectList_Borrow(&count);
    // Changes arriving while the list is out go to the other list.
    diffs.add_rect(zRect(5, 5, 6, 6));
    ASSERT_EQ(count, 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(rects[i].left, i * 1000);
    diffs.RectList_Return();
    const std::vector<zRect> next = Borrowed(diffs);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0], zRect(5, 5, 6, 6));
    EXPECT_TRUE(Borrowed(diffs).empty());
}

TEST(PellowCircularBuffer, CountsWrapsAndDropsWholeWrites) {
    EXPECT_EQ(gnCircularBuffer::RaiseToUpperPowerOfTwo(1000), 1024u);
    EXPECT_EQ(gnCircularBuffer::RaiseToUpperPowerOfTwo(1024), 1024u);
    gnCircularBuffer ring(8);
    ring.SetAllowOverwriting(false);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ring.WriteData(bytes, 6);
    unsigned char out[8] = {};
    ring.ReadData(out, 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(ring.TotalNumberOfBytesAvailable(), 4u);
    ring.WriteData(bytes + 6, 3); // 6 + 3 - 2 = 7: fits, wrapping
    EXPECT_EQ(ring.TotalNumberOfBytesWritten(), 9);
    ring.WriteData(bytes, 1); // 9 + 1 - 2 = 8 reaches the size: dropped
    EXPECT_EQ(ring.TotalNumberOfBytesWritten(), 9);
    EXPECT_EQ(ring.TotalNumberOfBytesAvailable(), 7u);
    // Asking for more than is there gives zeros and reads nothing.
    std::memset(out, 0xAA, sizeof out);
    ring.ReadData(out, 8);
    for (unsigned char b : out)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(ring.TotalNumberOfBytesRead(), 2);
    ring.ReadData(out, 7);
    const unsigned char expected[] = {3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(out, expected, 7), 0);
    EXPECT_EQ(ring.TotalNumberOfBytesAvailable(), 0u);
}

TEST(PellowCircularBuffer, EightByteRingDropsAWriteThatWouldFillIt) {
    gnCircularBuffer ring(8);
    ring.SetAllowOverwriting(false);
    const unsigned char bytes[8] = {};
    ring.WriteData(bytes, 6);
    unsigned char out[8];
    ring.ReadData(out, 2);
    ring.WriteData(bytes, 4); // 6 + 4 - 2 reaches 8: dropped
    EXPECT_EQ(ring.TotalNumberOfBytesWritten(), 6);
    ring.WriteData(bytes, 3);
    EXPECT_EQ(ring.TotalNumberOfBytesWritten(), 9);
}

TEST(PellowEncoder, QualityNamesAndCodes) {
    struct {
        const char* text;
        uint32_t code;
        double quality;
    } const cases[] = {
        {"low", gnRPC_Encoder::kQualityLow, 0.0},     {"LOW", gnRPC_Encoder::kQualityLow, 0.0},
        {"High", gnRPC_Encoder::kQualityHigh, 1.0},   {"normal", gnRPC_Encoder::kQualityNormal, 0.5},
        {"best", gnRPC_Encoder::kQualityNormal, 0.5}, {nullptr, gnRPC_Encoder::kQualityNormal, 0.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(gnRPC_Encoder::QualityFromString(c.text), c.code) << (c.text ? c.text : "(null)");
        EXPECT_EQ(gnRPC_Encoder::CompressionQuality(c.code), c.quality);
    }
    EXPECT_EQ(gnRPC_Encoder::CompressionQuality(0x12345678), 1.0);
}

// Decodes a JPEG with libjpeg into RGB rows.
bool Decode(const void* data, size_t size, int& width, int& height, std::vector<unsigned char>& rgb) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = int(info.output_width);
    height = int(info.output_height);
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

TEST(PellowEncoder, EncodesRowsInMemoryOrderAndReusesTheOutput) {
    // 64 × 48 with padded rows: top half red, bottom half blue in memory order.
    const int w = 64, h = 48, rowBytes = w * 4 + 32;
    std::vector<unsigned char> pixels(size_t(rowBytes) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = pixels.data() + size_t(y) * rowBytes + size_t(x) * 4;
            p[0] = y < h / 2 ? 0 : 255; // B
            p[1] = 0;
            p[2] = y < h / 2 ? 255 : 0; // R
            p[3] = 255;
        }
    gnRPC_Encoder* encoder = gnRPC_Encoder::Factory(w, h, rowBytes);
    ASSERT_NE(encoder, nullptr);
    gnEncoderBuffer* out = encoder->NewBuffer();
    ASSERT_EQ(encoder->EncodeJPEG(out, pixels.data(), uint32_t(pixels.size()), gnRPC_Encoder::kQualityHigh),
              0);
    int dw = 0, dh = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(Decode(out->Data(), out->Size(), dw, dh, rgb));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    const unsigned char* top = rgb.data() + (size_t(4) * w + 10) * 3;
    const unsigned char* bottom = rgb.data() + (size_t(40) * w + 10) * 3;
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_LT(bottom[0], 15);
    EXPECT_GT(bottom[2], 240);

    const uint32_t highSize = out->Size();
    const uint32_t capacity = out->Capacity();
    ASSERT_EQ(encoder->EncodeJPEG(out, pixels.data(), uint32_t(pixels.size()), gnRPC_Encoder::kQualityLow),
              0);
    EXPECT_LT(out->Size(), highSize);
    EXPECT_EQ(out->Capacity(), capacity);
    ASSERT_TRUE(Decode(out->Data(), out->Size(), dw, dh, rgb));

    // Too few bytes for the picture: refused, nothing read past the end.
    EXPECT_EQ(
        encoder->EncodeJPEG(out, pixels.data(), uint32_t(pixels.size() - 100), gnRPC_Encoder::kQualityLow),
        -1);
    out->Release();
    delete encoder;
    EXPECT_EQ(gnRPC_Encoder::Factory(0, 10, 0), nullptr);
    EXPECT_EQ(gnRPC_Encoder::Factory(10, 10, 39), nullptr);
}

TEST(PellowFocus, RegionPresetsAndClamping) {
    gnFocusManager focus;
    gnFocusRect* region = focus.FocusRect();
    region->InitializeFocusRectPresets();
    region->SetMaximumRect(zRect(0, 0, 1919, 1079));
    zRecord presets;
    region->Presets(presets);
    ASSERT_EQ(presets.ChildCount(), 5);
    zRecord current;
    region->Current(current);
    EXPECT_STREQ(gnFocusRect::Title(current), "gn_select_screen_region");
    EXPECT_TRUE(gnFocusRect::IsRegionSelection(current));
    EXPECT_TRUE(gnFocusRect::IsCustomCentered(*presets.Child(4)));

    zRect r;
    // A region without a usable rectangle falls back to the whole display.
    EXPECT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r, zRect(0, 0, 1919, 1079));
    region->SetCurrent(*presets.Child(2)); // 800 × 600 centred
    EXPECT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r, zRect(560, 240, 1359, 839));
    // A region chosen on another display than the current one: that display whole.
    region->SetCurrentScreenRegionDisplayIndex(1);
    region->SetCurrentDisplayIndex(2);
    EXPECT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r, zRect(0, 0, 1919, 1079));
    // Wider than 2048: the right edge moves in.
    region->SetCurrentScreenRegionDisplayIndex(-1);
    region->SetMaximumRect(zRect(100, 0, 3099, 1439));
    region->SetCurrent(*presets.Child(0));
    EXPECT_EQ(focus.Rect(r), 0);
    EXPECT_EQ(r, zRect(100, 0, 2147, 1439));
    // No window chosen: the window focus fails.
    focus.SetFocus(gnFocusManager::kFocusWindow);
    EXPECT_NE(focus.Rect(r), 0);
    EXPECT_FALSE(focus.CanFocusOn(0x78787878));
}

} // namespace
