// Drawing a busy 1920 x 1080-point page (shapes, gradients and text) into a
// 1080p frame, per iteration:
//   Renderer:  the PDF renderer's cue into a render buffer (white background,
//              page drawn over it)
//   Library:   the PDF library rasterising the same page into an image of its
//              own, nothing else (the peer)
#include "graphics/grApplication.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roQuartzPDFRenderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"

#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <poppler-qt6.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& PagePath() {
    static const std::string path = [] {
        grEnsureGuiApplication();
        static char folder[] = "/tmp/roQuartzPDF_benchXXXXXX";
        if (!mkdtemp(folder)) return std::string();
        std::atexit([] { std::filesystem::remove_all(folder); });
        const std::string file = std::string(folder) + "/slides.pdf";
        QPdfWriter writer(QString::fromStdString(file));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(1920, 1080), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int page = 0; page < 2; ++page) {
            if (page) writer.newPage();
            QLinearGradient gradient(0, 0, 1920, 1080);
            gradient.setColorAt(0, QColor(20, 40, 120));
            gradient.setColorAt(1, QColor(200, 120, 40));
            painter.fillRect(QRect(0, 0, 1920, 1080), gradient);
            painter.setRenderHint(QPainter::Antialiasing);
            for (int i = 0; i < 200; ++i) {
                painter.setBrush(QColor::fromHsv((i * 37) % 360, 200, 230, 180));
                painter.drawEllipse(QRectF((i * 97) % 1800, (i * 53) % 1000, 60 + i % 90, 40 + i % 70));
            }
            painter.setFont(QFont("DejaVu Sans", 28));
            painter.setPen(Qt::white);
            for (int line = 0; line < 20; ++line)
                painter.drawText(QPointF(80, 80 + line * 48),
                                 QString("Slide %1, line %2: the quick brown fox jumps over the lazy dog")
                                     .arg(page + 1)
                                     .arg(line + 1));
        }
        painter.end();
        return file;
    }();
    return path;
}

void Renderer(benchmark::State& state) {
    roXIFactoryMold* mold = roQuartzPDFRenderer::FactoryMaker();
    zList<roRenderer*> made;
    zRecord description, result;
    description.SetCString(z4CC("type"), "file");
    description.SetCString("url", PagePath().c_str());
    bool handled = false;
    if (mold->CreateRenderer(description, made, nullptr, nullptr, result, &handled, nullptr) != 0) {
        state.SkipWithError("the page could not be opened");
        mold->Release();
        return;
    }
    roRenderer* renderer = made.RemoveFirst();
    roBufferGroup* group = new roBufferGroup;
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, 1920);
    format.SetInt32(kMoHeight, 1080);
    format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("BGRA")));
    format.SetInt32(kMoBytesPerRow, 1920 * 4);
    roBuffer* buffer = nullptr;
    group->CreateBuffer(format, 1, 0, &buffer, 0);
    ro_render_plug plug;
    plug.buffer = buffer;
    plug.format = &format;
    ro_render_settings settings;
    long long position = 0;
    for (auto _ : state) {
        // Alternate the two pages, so every cue draws.
        settings.renderTime = position++ & 1;
        benchmark::DoNotOptimize(renderer->Cue(&plug, 1, settings));
    }
    renderer->Release();
    group->Release();
    mold->Release();
}

void Library(benchmark::State& state) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromStdString(PagePath()));
    if (!document) {
        state.SkipWithError("the page could not be opened");
        return;
    }
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    int page = 0;
    for (auto _ : state) {
        std::unique_ptr<Poppler::Page> p = document->page(page++ & 1);
        QImage image = p->renderToImage(72, 72);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The peer runs first: run after the renderer in the same process it drew
// about 15 % faster than it does on its own (or first, or in turn with the
// renderer), while the renderer's time is the same in every order. First,
// each side gets the time it has alone.
BENCHMARK(Library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Renderer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
