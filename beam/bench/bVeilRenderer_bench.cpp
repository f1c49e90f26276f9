// A live lower third at 1920x1080 through the title renderer's cue step: rebuilt with new title
// expressions, rebuilt for a new sample with the expressions kept, and reused when nothing
// changed. Beside it, the same layers (a picture, a bar, two texts with the values filled in)
// painted by Qt's raster painter straight into the same premultiplied 32-bit frame.
#include "bVeilRenderer.h"
#include "clFontManager.h"
#include "clNure.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "graphics/grApplication.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roRenderPlug.h"
#include "roRendererFunctions.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

const char kTitle[] =
    "<veil_graphic width=\"1920\" height=\"1080\">"
    "<image rect=\"96,760,351,1015\" url=\"badge.png\" />"
    "<color rect=\"380,900,1820,906\" color=\"#E0A020\" />"
    "<text text_id=\"1\" rect=\"380,760,1820,890\" text=\"%home% %score% %away%\" "
    "font_family=\"DejaVu Sans\" font_size=\"72\" font_style=\"b\" color=\"#FFFFFF\" "
    "justification=\"lv\" />"
    "<text text_id=\"2\" rect=\"1500,40,1880,110\" text=\"LIVE %clock%\" "
    "font_family=\"DejaVu Sans Mono\" font_size=\"48\" color=\"#FF4040\" justification=\"r\" />"
    "</veil_graphic>";

// True when both the badge and the white text left pixels: a run that drew nothing measures nothing.
bool Drawn(const uint32_t* frame) {
    const uint32_t badge = frame[static_cast<size_t>(800) * kW + 200];
    bool text = false;
    for (int y = 760; y < 890 && !text; ++y)
        for (int x = 380; x < 1000 && !text; ++x)
            text = frame[static_cast<size_t>(y) * kW + x] == 0xFFFFFFFFu;
    return (badge >> 24) == 0xFF && text;
}

// A 256x256 gradient badge made in memory.
class BadgeProvider : public clPictureProvider {
public:
    BadgeProvider() : fImage(256, 256, QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                fImage.setPixel(x, y,
                                0xFF000000u | (static_cast<uint32_t>(x) << 16) |
                                    (static_cast<uint32_t>(y) << 8) | 0x80u);
        fBadge.Create(256, 256, static_cast<int>(fImage.bytesPerLine()), fImage.bits(), 1.0f);
    }
    clPicture* GetByName(const char*) override { return nullptr; }
    clPicture* GetByURL(const char*) override { return &fBadge; }
    void Return(clPicture*) override {}
    const QImage& Image() const { return fImage; }

private:
    QImage fImage;
    clPicture fBadge;
};

class Session : public roRendererFunctions {
public:
    roTheater theater{1000000};
    int BorrowVideoBuffer(int, roBuffer**, int, bool*) override { return -1; }
    int ReturnVideoBuffer(roBuffer*) override { return -22; }
    bool GetTitleExpressions(long long& stamp, zRecord& out) override {
        return theater.GetTitleExpressions(stamp, out);
    }
};

zRecord Scores(int score) {
    zRecord expressions;
    const std::string values[][2] = {{"%home%", "Lions"},
                                     {"%away%", "Bears"},
                                     {"%score%", std::to_string(score) + " : 1"},
                                     {"%clock%", "21:" + std::to_string(10 + score % 50)}};
    for (const auto& pair : values) {
        zRecord* e = new zRecord;
        e->SetCString(z4CC("name"), pair[0].c_str());
        e->SetCString(z4CC("valu"), pair[1].c_str());
        expressions.AddChild(e);
    }
    return expressions;
}

// The renderer with its buffer, plug and session.
struct Rig {
    BadgeProvider pictures;
    clFontManager fonts;
    Session session;
    roBufferGroup* group = new roBufferGroup;
    roBuffer* buffer = nullptr;
    moMediaRecord format{static_cast<int>(kMoVideo)};
    ro_render_plug plug;
    bVeilRenderer* renderer = nullptr;

    Rig() {
        clNure::boot_Module();
        zBoot::Startup();
        zStringID::Default()->Add(static_cast<int>(z4CC("colr")), "color");
        zRecord asset;
        zRecord* title = new zRecord;
        zXML::ParseBuffer(zXML::kAttributes, title, kTitle);
        asset.AddChild(title);
        renderer = new bVeilRenderer(asset, &pictures, &fonts);
        format.SetInt32(kMoWidth, kW);
        format.SetInt32(kMoHeight, kH);
        format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("RGBA")));
        format.SetInt32(kMoBytesPerRow, kW * 4);
        group->CreateBuffer(format, 1, renderer->RendererID(), &buffer, 0);
        plug.buffer = buffer;
        plug.format = &format;
    }
    ~Rig() {
        renderer->Release();
        group->Release();
    }
    const uint32_t* Pixels() { return reinterpret_cast<const uint32_t*>(buffer->Lock()); }
    int Cue(long long sample) {
        ro_render_settings settings;
        settings.renderTime = sample;
        settings.session = &session;
        return renderer->Cue(&plug, 1, settings);
    }
};

void BM_TitleNewExpressions(benchmark::State& state) {
    Rig rig;
    int score = 0;
    for (auto _ : state) {
        rig.session.theater.SetTitleExpressions(Scores(++score));
        if (rig.Cue(1) != 0) {
            state.SkipWithError("the cue failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    if (!Drawn(rig.Pixels())) state.SkipWithError("the title drew nothing");
    state.SetItemsProcessed(state.iterations());
}

void BM_TitleNewSample(benchmark::State& state) {
    Rig rig;
    rig.session.theater.SetTitleExpressions(Scores(1));
    long long sample = 0;
    for (auto _ : state) {
        if (rig.Cue(++sample) != 0) {
            state.SkipWithError("the cue failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    if (!Drawn(rig.Pixels())) state.SkipWithError("the title drew nothing");
    state.SetItemsProcessed(state.iterations());
}

void BM_TitleUnchanged(benchmark::State& state) {
    Rig rig;
    rig.session.theater.SetTitleExpressions(Scores(1));
    rig.Cue(1);
    for (auto _ : state) {
        if (rig.Cue(1) != 0) {
            state.SkipWithError("the cue failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer: the same frame painted with Qt directly, values already in the strings.
void BM_QtPainterSameLayers(benchmark::State& state) {
    if (!grEnsureGuiApplication()) {
        state.SkipWithError("no GUI application");
        return;
    }
    BadgeProvider pictures;
    std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
    QFont big("DejaVu Sans");
    big.setPixelSize(72);
    big.setBold(true);
    QFont clock("DejaVu Sans Mono");
    clock.setPixelSize(48);
    int score = 0;
    for (auto _ : state) {
        ++score;
        QImage image(reinterpret_cast<uchar*>(frame.data()), kW, kH, kW * 4,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(QRect(96, 760, 256, 256), pictures.Image());
        painter.fillRect(QRect(380, 900, 1441, 7), QColor(0xE0, 0xA0, 0x20));
        painter.setFont(big);
        painter.setPen(Qt::white);
        painter.drawText(QRect(380, 760, 1441, 131), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString("Lions " + std::to_string(score) + " : 1 Bears"));
        painter.setFont(clock);
        painter.setPen(QColor(0xFF, 0x40, 0x40));
        painter.drawText(QRect(1500, 40, 381, 71), Qt::AlignRight | Qt::AlignTop,
                         QString::fromStdString("LIVE 21:" + std::to_string(10 + score % 50)));
        painter.end();
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    if (!Drawn(frame.data())) state.SkipWithError("the painter drew nothing");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TitleNewExpressions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TitleNewSample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TitleUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QtPainterSameLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
