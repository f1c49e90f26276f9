#include "graphics/grApplication.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moXIStreamMarkers.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roQuartzPDFRenderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// What a page of the test document holds: a filled rectangle (points, top-left origin).
struct PageSpec {
    int width, height;
    QRect box;
    QColor colour;
};

const PageSpec kPages[] = {
    {200, 100, QRect(20, 20, 100, 40), QColor(255, 0, 0)},
    {100, 50, QRect(10, 10, 40, 20), QColor(0, 255, 0)},
    {200, 100, QRect(150, 60, 30, 30), QColor(0, 0, 255)},
};

// A three-page document written by Qt's PDF writer, in a folder of its own.
struct PdfFolder {
    fs::path dir;
    PdfFolder() {
        char name[] = "/tmp/roQuartzPDFXXXXXX";
        dir = mkdtemp(name);
        grEnsureGuiApplication();
        QPdfWriter writer(QString::fromStdString(Path("slides.pdf")));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        bool first = true;
        for (const PageSpec& page : kPages) {
            writer.setPageSize(QPageSize(QSizeF(page.width, page.height), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (first) {
                painter.begin(&writer);
                first = false;
            } else {
                writer.newPage();
            }
            painter.fillRect(page.box, page.colour);
        }
        painter.end();
    }
    ~PdfFolder() { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

zRecord FileDescription(const char* type, const std::string* url) {
    zRecord d;
    if (type) d.SetCString(z4CC("type"), type);
    if (url) d.SetCString("url", url->c_str());
    return d;
}

roQuartzPDFRenderer* Open(const std::string& path) {
    roXIFactoryMold* mold = roQuartzPDFRenderer::FactoryMaker();
    zList<roRenderer*> made;
    zRecord result;
    bool handled = false;
    const std::string url = path;
    const int err = mold->CreateRenderer(FileDescription("file", &url), made, nullptr, nullptr, result,
                                         &handled, nullptr);
    mold->Release();
    if (err != 0 || made.Count() != 1) return nullptr;
    return static_cast<roQuartzPDFRenderer*>(made.RemoveFirst());
}

// A 'BGRA'-ordered buffer of 256 x 128 pixels, filled with 0x55 bytes.
struct Target {
    roBufferGroup* group = new roBufferGroup;
    roBuffer* buffer = nullptr;
    moMediaRecord format;
    ro_render_plug plug;
    Target(int width = 256, int height = 128) : format(static_cast<int>(kMoVideo)) {
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("BGRA")));
        format.SetInt32(kMoBytesPerRow, width * 4 + 64);
        group->CreateBuffer(format, 1, 0, &buffer, 0);
        std::memset(buffer->Lock(), 0x55, static_cast<size_t>(width * 4 + 64) * height);
        buffer->Unlock();
        plug.buffer = buffer;
        plug.format = &format;
    }
    ~Target() { group->Release(); }
    // B, G, R, A at (x, y), top row first.
    std::array<int, 4> At(int x, int y) {
        const unsigned char* p = buffer->Lock() + y * buffer->BytesPerRow() + x * 4;
        std::array<int, 4> out{p[0], p[1], p[2], p[3]};
        buffer->Unlock();
        return out;
    }
};

std::array<int, 4> BGRA(const QColor& c) {
    return {c.blue(), c.green(), c.red(), 255};
}

class PdfTest : public ::testing::Test {
protected:
    PdfFolder pdf;
};

TEST_F(PdfTest, PagesAreDrawnAtTheirSizeOnTheFirstPagesArea) {
    roQuartzPDFRenderer* renderer = Open(pdf.Path("slides.pdf"));
    ASSERT_NE(renderer, nullptr);
    moMediaRecord format;
    ASSERT_EQ(renderer->OutputFormat(format, 0), 0);
    EXPECT_EQ(format.Width(), 200);
    EXPECT_EQ(format.Height(), 100);
    EXPECT_EQ(format.ColourSpace(), static_cast<int>(z4CC("rgb ")));
    EXPECT_EQ(renderer->Duration(), 3);
    EXPECT_EQ(renderer->Timescale(), 1);

    const std::array<int, 4> white{255, 255, 255, 255}, clear{0, 0, 0, 0}, untouched{0x55, 0x55, 0x55, 0x55};
    struct Case {
        long long position;
        unsigned plugColour;
        std::array<int, 4> background;
    } cases[] = {
        {0, z4CC("BGRA"), white},
        {1, z4CC("rgba"), clear},
        {2, z4CC("2vuy"), white},
        {3, z4CC("rgba"), clear}, // past the last page: the background only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Target target;
        target.format.SetInt32(kMoColourSpace, static_cast<int>(c.plugColour));
        ro_render_settings settings;
        settings.renderTime = c.position;
        settings.localTime = c.position * 1000;
        ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
        EXPECT_EQ(renderer->PageNumber(), c.position + 1);
        EXPECT_EQ(target.buffer->m_sampleNumber, c.position);
        EXPECT_EQ(renderer->LastTime(kRoRenderTime), c.position);
        EXPECT_EQ(renderer->LastTime(kRoLocalTime), c.position * 1000);

        // A smaller page stands on the bottom edge of the first page's area.
        const PageSpec* page = c.position < 3 ? &kPages[c.position] : nullptr;
        const int top = page ? 100 - page->height : 0;
        int wrong = 0;
        for (int y = 0; y < 128; y += 3) {
            for (int x = 0; x < 256; x += 3) {
                std::array<int, 4> expected = untouched;
                if (x < 200 && y < 100) expected = c.background;
                if (page) {
                    const QRect box = page->box.translated(0, top);
                    // Edges may be smoothed: only clear insides and outsides count.
                    if (box.adjusted(-2, -2, 2, 2).contains(x, y) &&
                        !box.adjusted(2, 2, -2, -2).contains(x, y))
                        continue;
                    if (box.contains(x, y)) expected = BGRA(page->colour);
                }
                const std::array<int, 4> got = target.At(x, y);
                for (int i = 0; i < 4; ++i)
                    if (std::abs(got[i] - expected[i]) > 3) {
                        if (wrong++ < 5)
                            ADD_FAILURE() << "(" << x << ", " << y << ") component " << i << ": " << got[i]
                                          << " instead of " << expected[i];
                        break;
                    }
            }
        }
        EXPECT_EQ(wrong, 0);
        target.buffer->set_last_used_by_id(0);
    }
    renderer->Release();
}

TEST_F(PdfTest, TheSamePositionIsDrawnOnce) {
    roQuartzPDFRenderer* renderer = Open(pdf.Path("slides.pdf"));
    ASSERT_NE(renderer, nullptr);
    Target target;
    target.buffer->set_last_used_by_id(renderer->RendererID());
    ro_render_settings settings;
    settings.renderTime = 2;
    EXPECT_TRUE(renderer->ShouldCallCueForParameters(&target.plug, 1, settings));
    ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
    EXPECT_FALSE(renderer->ShouldCallCueForParameters(&target.plug, 1, settings));
    std::memset(target.buffer->Lock(), 0x11, 16);
    target.buffer->Unlock();
    ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
    EXPECT_EQ(target.At(0, 0)[0], 0x11);
    // Another renderer's frame at that time is drawn over.
    target.buffer->set_last_used_by_id(renderer->RendererID() + 1);
    EXPECT_TRUE(renderer->ShouldCallCueForParameters(&target.plug, 1, settings));
    ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
    EXPECT_EQ(target.At(0, 0)[0], 255);
    renderer->Release();
}

TEST_F(PdfTest, AShortBufferIsNotWrittenPastItsRows) {
    roQuartzPDFRenderer* renderer = Open(pdf.Path("slides.pdf"));
    ASSERT_NE(renderer, nullptr);
    Target target(64, 40);
    ro_render_settings settings;
    ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
    EXPECT_EQ(target.At(30, 30), BGRA(QColor(255, 0, 0)));
    // The background covers the buffer's size from the bottom of the page
    // area, which lies below these rows: they keep what they held.
    EXPECT_EQ(target.At(10, 10)[0], 0x55);
    EXPECT_EQ(target.At(63, 39)[3], 255);
    renderer->Release();
}

TEST_F(PdfTest, PagesAreMarkersAndDuplicatesShareTheDocument) {
    roQuartzPDFRenderer* renderer = Open(pdf.Path("slides.pdf"));
    ASSERT_NE(renderer, nullptr);
    void* iface = nullptr;
    ASSERT_EQ(renderer->QueryInterface("moXIStreamMarkers", &iface), 0);
    auto* markers = static_cast<moXIStreamMarkers*>(iface);
    EXPECT_EQ(markers->CountMarkers(), 3);
    struct {
        int index;
        long long start, end;
    } cases[] = {{0, 0, 1}, {2, 2, 3}, {5, 5, 6}};
    for (auto& c : cases) {
        long long start = -1, end = -1, timescale = -1;
        EXPECT_EQ(markers->MarkerAt(c.index, &start, &end, &timescale), 0);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(timescale, 1);
    }
    markers->Release();
    EXPECT_EQ(renderer->QueryInterface("roXIDataFlowNotification", &iface), -1);
    EXPECT_EQ(iface, nullptr);
    EXPECT_FALSE(renderer->CanOutputFormat(moMediaRecord(static_cast<int>(kMoVideo))));
    EXPECT_EQ(renderer->ClassID(), static_cast<int>(z4CC("Rqua")));

    roRenderer* copy = renderer->Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, renderer);
    renderer->Release();
    // The copy still draws from the document.
    Target target;
    ro_render_settings settings;
    settings.renderTime = 0;
    ASSERT_EQ(copy->Cue(&target.plug, 1, settings), 0);
    EXPECT_EQ(target.At(50, 40), BGRA(QColor(255, 0, 0)));
    EXPECT_EQ(copy->Duration(), 3);
    copy->Release();
}

// A document with smooth edges, translucency and text on pages of several
// sizes: whole points, fractional points, and a page smaller than the first.
struct BusyPdf {
    fs::path dir;
    BusyPdf() {
        char name[] = "/tmp/roQuartzPDFbusyXXXXXX";
        dir = mkdtemp(name);
        grEnsureGuiApplication();
        QPdfWriter writer(QString::fromStdString(Path()));
        writer.setResolution(72);
        const QSizeF sizes[] = {{320, 180}, {320, 180}, {300.5, 170.25}, {160, 90}};
        QPainter painter;
        for (int page = 0; page < 4; ++page) {
            writer.setPageSize(QPageSize(sizes[page], QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (page == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            QLinearGradient gradient(0, 0, sizes[page].width(), sizes[page].height());
            gradient.setColorAt(0, QColor::fromHsv(page * 90, 220, 120));
            gradient.setColorAt(1, QColor::fromHsv(page * 90 + 45, 160, 240, 200));
            // The left third of every page has no paint of its own.
            painter.fillRect(QRectF(sizes[page].width() / 3, 0, sizes[page].width(), sizes[page].height()),
                             gradient);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (int i = 0; i < 40; ++i) {
                painter.setBrush(QColor::fromHsv((i * 37 + page * 11) % 360, 200, 230, 40 + (i * 29) % 200));
                painter.drawEllipse(QRectF((i * 97) % 300, (i * 53) % 160, 10 + i % 50, 8 + i % 40));
            }
            painter.setFont(QFont("DejaVu Sans", 11));
            painter.setPen(QColor(255, 255, 255, 180));
            for (int line = 0; line < 5; ++line)
                painter.drawText(QPointF(8, 20 + line * 16), QString("Page %1, line %2").arg(page + 1).arg(line));
        }
        painter.end();
    }
    ~BusyPdf() { fs::remove_all(dir); }
    std::string Path() const { return (dir / "busy.pdf").string(); }
};

// FNV-1a over the buffer's pixels, row by row.
unsigned long long PixelHash(Target& target) {
    unsigned long long h = 1469598103934665603ull;
    const unsigned char* base = target.buffer->Lock();
    for (int y = 0; y < target.buffer->Height(); ++y) {
        const unsigned char* row = base + y * target.buffer->BytesPerRow();
        for (int i = 0; i < target.buffer->Width() * 4; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    target.buffer->Unlock();
    return h;
}

TEST(PdfPixels, OpaqueFramesAreThePageDrawnThroughTransparencyOverWhite) {
    BusyPdf pdf;
    roQuartzPDFRenderer* renderer = Open(pdf.Path());
    ASSERT_NE(renderer, nullptr);
    for (long long position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        ro_render_settings settings;
        settings.renderTime = position;
        Target opaque(320, 180), clear(320, 180);
        clear.format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgba")));
        ASSERT_EQ(renderer->Cue(&opaque.plug, 1, settings), 0);
        ASSERT_EQ(renderer->Cue(&clear.plug, 1, settings), 0);
        // The transparent frame laid over white by the toolkit.
        QImage expected(320, 180, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QImage page(clear.buffer->Lock(), 320, 180, clear.buffer->BytesPerRow(),
                        QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&expected);
            painter.drawImage(0, 0, page);
        }
        clear.buffer->Unlock();
        int wrong = 0;
        const unsigned char* got = opaque.buffer->Lock();
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320 * 4; ++x)
                if (got[y * opaque.buffer->BytesPerRow() + x] != expected.constScanLine(y)[x] && wrong++ < 5)
                    ADD_FAILURE() << "byte " << x << " of row " << y << ": "
                                  << int(got[y * opaque.buffer->BytesPerRow() + x]) << " instead of "
                                  << int(expected.constScanLine(y)[x]);
        opaque.buffer->Unlock();
        EXPECT_EQ(wrong, 0);
    }
    renderer->Release();
}

TEST(PdfPixels, FramesKeepTheirPixels) {
    BusyPdf pdf;
    roQuartzPDFRenderer* renderer = Open(pdf.Path());
    ASSERT_NE(renderer, nullptr);
    // Frames drawn by the first version of the renderer, byte for byte.
    const struct {
        long long position;
        unsigned colour;
        int width, height;
        unsigned long long hash;
    } cases[] = {
        {0, z4CC("BGRA"), 320, 180, 0x422ffd8fe26dca50ull},
        {1, z4CC("BGRA"), 320, 180, 0xdabff215a046e723ull},
        {2, z4CC("BGRA"), 320, 180, 0xe78a6556fffeefbcull},
        {3, z4CC("BGRA"), 320, 180, 0x340c5aa7c81b1b07ull},
        {0, z4CC("rgba"), 320, 180, 0x8c6536f9928b4ee0ull},
        {2, z4CC("rgba"), 320, 180, 0x52238d0ab72a03e8ull},
        {0, z4CC("BGRA"), 400, 200, 0xfd09dd198dfa3250ull},
        {3, z4CC("BGRA"), 100, 60, 0xc67f2cb672f340c3ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Target target(c.width, c.height);
        target.format.SetInt32(kMoColourSpace, static_cast<int>(c.colour));
        ro_render_settings settings;
        settings.renderTime = c.position;
        ASSERT_EQ(renderer->Cue(&target.plug, 1, settings), 0);
        EXPECT_EQ(PixelHash(target), c.hash) << std::hex << "0x" << PixelHash(target) << std::dec << " at " << c.width << "x"
                                             << c.height;
    }
    renderer->Release();
}

TEST_F(PdfTest, TheMoldClaimsFilesEndingInLowerCasePdf) {
    fs::copy_file(pdf.Path("slides.pdf"), pdf.Path("SLIDES.PDF"));
    std::ofstream(pdf.Path("notes.pdf")) << "not a document\n";
    struct {
        const char* type;
        std::string url;
        bool withURL;
        int result;
        bool handled;
    } cases[] = {
        {"file", pdf.Path("slides.pdf"), true, 0, true},
        {"file", pdf.Path("SLIDES.PDF"), true, -2070, false},
        {"file", pdf.Path("slides"), true, -2070, false},
        {"camera", pdf.Path("slides.pdf"), true, -2070, false},
        {nullptr, pdf.Path("slides.pdf"), true, -2067, false},
        {"file", "", false, -2067, false},
        {"file", pdf.Path("missing.pdf"), true, -2069, true},
        {"file", pdf.Path("notes.pdf"), true, -2069, true},
    };
    roXIFactoryMold* mold = roQuartzPDFRenderer::FactoryMaker();
    for (auto& c : cases) {
        zList<roRenderer*> made;
        zRecord result, extra;
        bool handled = false;
        EXPECT_EQ(mold->CreateRenderer(FileDescription(c.type, c.withURL ? &c.url : nullptr), made, nullptr,
                                       nullptr, result, &handled, &extra),
                  c.result)
            << c.url;
        EXPECT_EQ(handled, c.handled) << c.url;
        EXPECT_EQ(made.Count(), c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            EXPECT_EQ(extra.AsInt32(kMoVideoTracks, 0), 1);
            EXPECT_EQ(extra.AsInt32(kMoStillImageTracks, 0), 1);
        }
        while (!made.IsEmpty())
            made.RemoveFirst()->Release();
    }
    mold->InitDescriptions();
    zRecord description;
    ASSERT_EQ(mold->GetNextDescription(description), 0);
    EXPECT_STREQ(description.AsCString("name", ""), "quartz pdf renderer");
    EXPECT_STREQ(description.AsCString(z4CC("type"), ""), "file");
    EXPECT_EQ(mold->GetNextDescription(description), -2044);
    mold->Release();
}

} // namespace
