// A live title: a 1920x1080 overlay of three shadowed text layers, a colour bar and one picture,
// rendered into a 32-bit frame buffer each iteration. It must stay well inside one 60 fps frame.
#include "clFontManager.h"
#include "clNure.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "clVeil.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Hands out one picture made in memory: a 512x512 gradient badge.
class BadgeProvider : public clPictureProvider {
public:
    BadgeProvider() {
        fBadge.Create(512, 512, 0, nullptr, 1.0f);
        unsigned* pixels = nullptr;
        unsigned rowBytes = 0;
        if (fBadge.LockPixels(&pixels, &rowBytes) != 0) return;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const uint32_t word = 0xFF000000u | (static_cast<uint32_t>(x / 2) << 16) |
                                      (static_cast<uint32_t>(y / 2) << 8) | 0x80u;
                memcpy(reinterpret_cast<unsigned char*>(pixels) + static_cast<size_t>(y) * rowBytes + x * 4,
                       &word, 4);
            }
        fBadge.UnlockPixels();
    }
    clPicture* GetByName(const char*) override { return nullptr; }
    clPicture* GetByURL(const char*) override { return &fBadge; }
    void Return(clPicture*) override {}

private:
    clPicture fBadge;
};

const char kTitle[] =
    "<veil width=\"1920\" height=\"1080\">"
    "<image rect=\"96,760,351,1015\" url=\"badge.png\" />"
    "<color rect=\"380,900,1820,906\" color=\"#E0A020\" />"
    "<text rect=\"380,760,1820,890\" text=\"Halvane Live: the evening show\" font_family=\"DejaVu Sans\" "
    "font_size=\"72\" font_style=\"b\" color=\"#FFFFFF\" justification=\"lv\" shadow=\"1\" "
    "shadow_offset=\"4,4\" shadow_blur=\"8\" shadow_color=\"#000000C0\" />"
    "<text rect=\"380,920,1820,1010\" text=\"A lower third with a caption long enough to need two lines when "
    "it "
    "wraps inside its box\" font_family=\"DejaVu Sans\" font_size=\"36\" color=\"#F0F0F0\" "
    "justification=\"lt\" "
    "wrap_text_nicely=\"1\" shadow=\"1\" shadow_offset=\"3,3\" shadow_blur=\"4\" />"
    "<text rect=\"1500,40,1880,110\" text=\"LIVE 21:45\" font_family=\"DejaVu Sans Mono\" font_size=\"48\" "
    "color=\"#FF4040\" justification=\"r\" shadow=\"1\" />"
    "</veil>";

void BM_VeilOverlay1080p(benchmark::State& state) {
    clNure::boot_Module();
    zBoot::Startup();
    zRecord description;
    if (zXML::ParseBuffer(zXML::kAttributes, &description, kTitle) != 0) {
        state.SkipWithError("the title description does not parse");
        return;
    }
    clFontManager fonts;
    BadgeProvider pictures;
    clVeil veil(&fonts, description);
    std::vector<uint32_t> frame(1920 * 1080);
    const zColor clear(0, 0, 0, 0);
    const zRect area(1920, 1080);
    for (auto _ : state) {
        if (veil.BuildToBuffer(frame.data(), area, 1920 * 4, &pictures, 3, 0, &clear) != 0) {
            state.SkipWithError("rendering failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_VeilOverlay1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
