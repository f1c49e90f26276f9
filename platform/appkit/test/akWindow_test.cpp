#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

#include "akTestApp.h"
#include "appkit/akScreen.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"

namespace {

class Delegate : public akWindowDelegate {
public:
    std::vector<std::string> calls;
    bool allowClose = false;
    void WindowDidResize(akWindow*) override { calls.push_back("resize"); }
    void WindowDidMiniaturize(akWindow*) override { calls.push_back("miniaturize"); }
    void WindowDidDeminiaturize(akWindow*) override { calls.push_back("deminiaturize"); }
    bool WindowShouldClose(akWindow*) override {
        calls.push_back("should-close");
        return allowClose;
    }
    void WindowWillClose(akWindow*) override { calls.push_back("will-close"); }
    void WindowDidBecomeKey(akWindow*) override { calls.push_back("key"); }
    void WindowDidResignKey(akWindow*) override { calls.push_back("resign"); }
    int count(const char* what) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == what;
        return n;
    }
};

// A view that fills itself with one colour and notes the keys it gets.
class Swatch : public akView {
public:
    Swatch(const akRect& frame, unsigned argb, bool takesKeys)
        : akView(frame), fColour(argb), fTakes(takesKeys) {}
    void DrawRect(const akRect&) override {
        grContextFillRect(grContextGetCurrent(), grRect{0, 0, float(Frame().width), float(Frame().height)},
                          fColour);
    }
    void KeyDown(const akEvent& e) override {
        keys.push_back(e);
        if (!fTakes) akView::KeyDown(e);
    }
    std::vector<akEvent> keys;

private:
    unsigned fColour;
    bool fTakes;
};

unsigned pixel(grImage* image, int x, int y) {
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image, &rowBytes);
    return *reinterpret_cast<unsigned*>(p + y * rowBytes + x * 4);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { akTestApp::Get(); }
};

} // namespace

TEST_F(WindowTest, ScreenRectanglesAreBottomLeftAtTheBoundary) {
    // A hidden window takes the decorations last measured on a shown one, so these checks run
    // in a new process of this program, where no window has been shown yet.
    const auto scenario = [] {
        double H = akScreen::FirstScreenHeight();
        ASSERT_GT(H, 0);
        akWindow window(akRect{100, 50, 300, 200}, akWindow::kTitled | akWindow::kResizable);
        // The toolkit's top-left geometry is the flipped rectangle.
        QRect g = window.Widget()->geometry();
        EXPECT_EQ(g.x(), 100);
        EXPECT_EQ(g.y(), int(H - (50 + 200)));
        EXPECT_EQ(g.width(), 300);
        EXPECT_EQ(g.height(), 200);
        EXPECT_EQ(window.ContentRect(), (akRect{100, 50, 300, 200}));
        EXPECT_EQ(window.Frame(), (akRect{100, 50, 300, 200}));
        EXPECT_EQ(window.TitleBarHeight(), 0);

        // A bar across the top takes room from the content, not from the frame.
        auto* bar = new QWidget;
        bar->setFixedHeight(24);
        window.SetMenuBarWidget(bar);
        EXPECT_EQ(window.ContentView()->Frame().height, 176);
        EXPECT_EQ(window.TitleBarHeight(), 24);
        EXPECT_EQ(window.ContentRect(), (akRect{100, 50, 300, 176}));

        window.SetFrame(akRect{10, 20, 400, 224}, true);
        EXPECT_EQ(window.Frame(), (akRect{10, 20, 400, 224}));
        EXPECT_EQ(window.ContentView()->Frame().width, 400);
        EXPECT_EQ(window.ContentView()->Frame().height, 200);
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            akTestApp::ExitWithTestResult();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(WindowTest, TheCloseButtonOnlyAsks) {
    Delegate delegate;
    akWindow window(akRect{0, 0, 200, 100}, akWindow::kTitled | akWindow::kClosable);
    window.SetDelegate(&delegate);
    window.MakeKeyAndOrderFront();
    ASSERT_TRUE(window.IsVisible());
    window.Widget()->close(); // what the title bar's button does
    EXPECT_EQ(delegate.count("should-close"), 1);
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(delegate.count("will-close"), 0);
    delegate.allowClose = true;
    window.Widget()->close();
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(delegate.count("will-close"), 1);
    // The object outlives closing, as platform windows do until released.
    EXPECT_EQ(akWindow::FromWidget(window.Widget()), &window);
}

TEST_F(WindowTest, ResizeMiniaturiseAndKeyStateReachTheDelegate) {
    Delegate delegate;
    akWindow window(akRect{0, 0, 200, 100},
                    akWindow::kTitled | akWindow::kResizable | akWindow::kMiniaturizable);
    window.SetDelegate(&delegate);
    window.MakeKeyAndOrderFront();
    ASSERT_TRUE(akTestApp::RunUntil([&] { return window.IsKeyWindow(); }));
    EXPECT_EQ(delegate.count("key"), 1);
    EXPECT_EQ(akWindow::KeyWindow(), &window);

    // The frame holds whatever decoration the platform draws around the content.
    double decorationWidth = window.Frame().width - window.ContentRect().width;
    double decorationHeight = window.Frame().height - window.ContentRect().height;
    EXPECT_EQ(window.TitleBarHeight(), decorationHeight);
    window.SetFrame(akRect{0, 0, 260, 140}, true);
    ASSERT_TRUE(akTestApp::RunUntil([&] { return delegate.count("resize") > 0; }));
    EXPECT_EQ(window.ContentView()->Frame().width, 260 - decorationWidth);
    EXPECT_EQ(window.Frame(), (akRect{0, 0, 260, 140}));

    window.Miniaturize();
    EXPECT_TRUE(window.IsMiniaturized());
    EXPECT_EQ(delegate.count("miniaturize"), 1);
    window.Deminiaturize();
    EXPECT_FALSE(window.IsMiniaturized());
    EXPECT_EQ(delegate.count("deminiaturize"), 1);

    // Limits (of the frame) hold for sizes the user drags.
    window.SetMinSize(akSize{300, 150});
    EXPECT_GE(window.Frame().width, 300);
    EXPECT_GE(window.Frame().height, 150);
}

TEST_F(WindowTest, SubviewsArePlacedByFrameInFlippedAndUnflippedParents) {
    akWindow window(akRect{0, 0, 300, 200}, akWindow::kTitled);
    akView* content = window.ContentView();
    auto* flippedChild = new akView(akRect{10, 20, 50, 30});
    content->AddSubview(flippedChild);
    EXPECT_EQ(flippedChild->Widget()->geometry(), QRect(10, 20, 50, 30));

    auto* unflipped = new akView(akRect{100, 0, 200, 100}, false);
    content->AddSubview(unflipped);
    auto* inner = new akView(akRect{5, 10, 40, 20});
    unflipped->AddSubview(inner);
    // y counts from the bottom of the unflipped parent: 100 - (10 + 20).
    EXPECT_EQ(inner->Widget()->geometry(), QRect(5, 70, 40, 20));
    EXPECT_EQ(inner->ConvertRectToWindow(akRect{0, 0, 40, 20}), (akRect{105, 70, 40, 20}));
    EXPECT_EQ(inner->ConvertRectFromWindow(akRect{105, 70, 40, 20}), (akRect{0, 0, 40, 20}));
    EXPECT_EQ(inner->Window(), &window);

    inner->RemoveFromSuperview();
    EXPECT_EQ(inner->Superview(), nullptr);
    EXPECT_TRUE(unflipped->Subviews().empty());
    delete inner;
}

TEST_F(WindowTest, KeysGoToTheFocusedViewAndUntakenKeysMoveUp) {
    akWindow window(akRect{0, 0, 300, 200}, akWindow::kTitled);
    auto* outer = new Swatch(akRect{0, 0, 300, 200}, 0xFF000000, true);
    auto* inner = new Swatch(akRect{10, 10, 50, 50}, 0xFFFFFFFF, false);
    window.ContentView()->AddSubview(outer);
    outer->AddSubview(inner);
    window.MakeKeyAndOrderFront();

    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        unsigned short code;
        unsigned flags;
        const char* ignoring;
    };
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, "", akKeyF5, akModifierFunction, ""},
        {Qt::Key_A, Qt::ControlModifier, "\x01", 0, akModifierCommand, "a"},
        {Qt::Key_1, Qt::AltModifier, "1", 18, akModifierOption, "1"},
        {Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier, "B", 11, akModifierControl | akModifierShift, "b"},
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers, QString::fromUtf8(c.text));
        QCoreApplication::sendEvent(inner->Widget(), &press);
        // The inner view does not take keys: the outer one gets them too.
        ASSERT_FALSE(inner->keys.empty());
        ASSERT_FALSE(outer->keys.empty());
        const akEvent& e = inner->keys.back();
        EXPECT_EQ(e.keyCode, c.code) << c.qtKey;
        EXPECT_EQ(e.modifierFlags, c.flags) << c.qtKey;
        EXPECT_EQ(e.characters, c.text) << c.qtKey;
        EXPECT_EQ(e.charactersIgnoringModifiers, c.ignoring) << c.qtKey;
        EXPECT_EQ(outer->keys.back().keyCode, c.code);
    }
    EXPECT_EQ(inner->keys.size(), 4u);
    EXPECT_EQ(outer->keys.size(), 4u);
}

TEST_F(WindowTest, TheWindowPictureShowsWhatTheViewsDraw) {
    akWindow window(akRect{0, 0, 120, 80}, akWindow::kTitled);
    window.ContentView()->AddSubview(new Swatch(akRect{0, 0, 60, 80}, 0xFFFF0000, true));
    window.ContentView()->AddSubview(new Swatch(akRect{60, 0, 60, 80}, 0xFF0000FF, true));
    window.MakeKeyAndOrderFront();
    grImage* image = window.CreateImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(grImageGetWidth(image), 120);
    EXPECT_EQ(grImageGetHeight(image), 80);
    EXPECT_EQ(pixel(image, 10, 40), 0xFFFF0000u);
    EXPECT_EQ(pixel(image, 100, 40), 0xFF0000FFu);
    grImageRelease(image);
}

namespace {

// Fills the left part of itself with a colour and leaves the rest untouched;
// with a window to picture, pictures it first (its views paint inside this
// paint).
class PartPainter : public akView {
public:
    PartPainter(const akRect& frame, float part, unsigned argb, akWindow* other = nullptr)
        : akView(frame), fPart(part), fColour(argb), fOther(other) {}
    void DrawRect(const akRect&) override {
        grContext* context = grContextGetCurrent();
        if (fOther) {
            grImage* inner = fOther->CreateImage();
            if (inner) innerPixel = pixel(inner, 5, 5);
            grImageRelease(inner);
        }
        grContextFillRect(context, grRect{0, 0, float(Frame().width) * fPart, float(Frame().height)}, fColour);
    }
    unsigned innerPixel = 0;

private:
    float fPart;
    unsigned fColour;
    akWindow* fOther;
};

} // namespace

// What a view leaves undrawn stays clear, whatever the views painted before it
// drew there, also when a view's paint paints another window's views.
TEST_F(WindowTest, AViewShowsNothingOfWhatOtherViewsPaintedBeforeIt) {
    akWindow bare(akRect{0, 0, 120, 80}, akWindow::kTitled);
    bare.ContentView()->AddSubview(new Swatch(akRect{0, 0, 60, 80}, 0xFFFF0000, true));
    bare.MakeKeyAndOrderFront();
    grImage* reference = bare.CreateImage();
    ASSERT_NE(reference, nullptr);
    const unsigned background = pixel(reference, 100, 40);
    grImageRelease(reference);
    ASSERT_NE(background, 0xFFFF0000u);

    akWindow other(akRect{0, 0, 40, 40}, akWindow::kTitled);
    other.ContentView()->AddSubview(new Swatch(akRect{0, 0, 40, 40}, 0xFF00FF00, true));
    other.MakeKeyAndOrderFront();

    akWindow window(akRect{0, 0, 120, 80}, akWindow::kTitled);
    window.ContentView()->AddSubview(new Swatch(akRect{0, 0, 60, 80}, 0xFFFF0000, true));
    auto* part = new PartPainter(akRect{60, 0, 60, 80}, 0.5f, 0xFF0000FFu);
    window.ContentView()->AddSubview(part);
    auto* nesting = new PartPainter(akRect{0, 0, 30, 20}, 0.5f, 0xFFFFFFFFu, &other);
    window.ContentView()->AddSubview(nesting);
    window.MakeKeyAndOrderFront();
    grImage* image = window.CreateImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixel(image, 70, 40), 0xFF0000FFu);
    EXPECT_EQ(pixel(image, 110, 40), background) << "the red of the view painted before shows through";
    EXPECT_EQ(nesting->innerPixel, 0xFF00FF00u);
    EXPECT_EQ(pixel(image, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(image, 25, 5), 0xFFFF0000u) << "the nested paint's picture leaked into this one";
    grImageRelease(image);
}

namespace {

// Draws what views draw: fills, translucent fills over each other, smooth
// shapes and lines, text, a scaled image with transparency, a shadow; from
// kind 5 on, the same over an opaque fill of the whole view first.
class Mixture : public akView {
public:
    Mixture(const akRect& frame, int kind) : akView(frame), fKind(kind) {}
    static void Draw(grContext* context, int kind, float w, float h) {
        if (kind >= 5) {
            grContextFillRect(context, grRect{-1, 0, w + 1, h}, 0xFF20A040);
            kind -= 5;
        }
        switch (kind) {
        case 0:
            grContextFillRect(context, grRect{2, 2, w - 4, h - 4}, 0xFF336699);
            grContextFillRect(context, grRect{0, 0, w * 0.6f, h * 0.6f}, 0x80FF0000);
            grContextFillRect(context, grRect{w * 0.3f, h * 0.3f, w * 0.6f, h * 0.6f}, 0x6600FF00);
            grContextFillRect(context, grRect{3.5f, 4.25f, 10.3f, 7.7f}, 0xC0FFFF00);
            break;
        case 1:
            grContextDraw(context, nullptr, [&](QPainter& p) {
                p.setPen(QPen(QColor(10, 20, 200, 180), 2.5));
                p.setBrush(QColor(250, 120, 0, 140));
                p.drawEllipse(QRectF(3.3, 2.7, w - 7.1, h - 5.9));
                p.drawLine(QPointF(0, h), QPointF(w, 0));
            });
            break;
        case 2:
            grContextDraw(context, nullptr, [&](QPainter& p) {
                p.setPen(QColor(0, 0, 0));
                p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, "Agile 42");
                p.setPen(QColor(255, 255, 255, 150));
                p.drawText(QPointF(2, h - 3), "wave");
            });
            break;
        case 3: {
            grImage* image = grImageCreate(5, 4);
            int rowBytes = 0;
            unsigned char* pixels = grImageGetPixels(image, &rowBytes);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x) {
                    const unsigned a = unsigned(40 + 50 * x);
                    const unsigned v = (a * unsigned(60 * y)) / 255;
                    *reinterpret_cast<unsigned*>(pixels + y * rowBytes + x * 4) =
                        (a << 24) | (v << 16) | (a / 2);
                }
            grContextDrawImage(context, grRect{1.5f, 1, w - 3, h - 2}, image, nullptr, 0.7f);
            grImageRelease(image);
            break;
        }
        default:
            grContextSaveGState(context);
            grContextSetShadow(context, 3, 2, 4, 0xA0000000);
            grContextFillRect(context, grRect{4, 4, w - 12, h - 12}, 0xE0F0F0F0);
            grContextRestoreGState(context);
            break;
        }
    }
    void DrawRect(const akRect&) override {
        Draw(grContextGetCurrent(), fKind, float(Frame().width), float(Frame().height));
    }

private:
    int fKind;
};

constexpr int kMixtures = 10;

akRect mixture_frame(int kind) {
    return akRect{double(4 + 52 * (kind % 5)), double(6 + 36 * (kind / 5)), 48, 30};
}

} // namespace

// A view's drawing lands on the window as if drawn alone on a clear picture
// and laid over what lies beneath it.
TEST_F(WindowTest, ViewsShowTheirDrawingLaidOverWhatIsBeneathThem) {
    const akRect frame{0, 0, 4 + 52 * 5, 80};
    akWindow bare(frame, akWindow::kTitled);
    auto* under = new Swatch(akRect{0, 0, frame.width, frame.height}, 0xFF808080, true);
    bare.ContentView()->AddSubview(under);
    bare.MakeKeyAndOrderFront();
    grImage* expected = bare.CreateImage();
    ASSERT_NE(expected, nullptr);
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(expected, &rowBytes);
    const QImage canvas(pixels, grImageGetWidth(expected), grImageGetHeight(expected), rowBytes,
                        QImage::Format_ARGB32_Premultiplied);
    for (int kind = 0; kind < kMixtures; ++kind) {
        const akRect r = mixture_frame(kind);
        QImage layer(int(r.width), int(r.height), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        grContext* context =
            grContextCreateBitmap(layer.bits(), layer.width(), layer.height(), int(layer.bytesPerLine()));
        ASSERT_NE(context, nullptr);
        Mixture::Draw(context, kind, float(r.width), float(r.height));
        grContextRelease(context);
        QPainter(const_cast<QImage*>(&canvas)).drawImage(int(r.x), int(r.y), layer);
    }

    akWindow window(frame, akWindow::kTitled);
    auto* base = new Swatch(akRect{0, 0, frame.width, frame.height}, 0xFF808080, true);
    window.ContentView()->AddSubview(base);
    for (int kind = 0; kind < kMixtures; ++kind)
        base->AddSubview(new Mixture(mixture_frame(kind), kind));
    // A view drawing nothing shows what lies beneath it.
    base->AddSubview(new akView(akRect{0, 0, 20, 20}));
    window.MakeKeyAndOrderFront();
    grImage* shown = window.CreateImage();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(grImageGetWidth(shown), grImageGetWidth(expected));
    ASSERT_EQ(grImageGetHeight(shown), grImageGetHeight(expected));
    int shownRowBytes = 0;
    unsigned char* shownPixels = grImageGetPixels(shown, &shownRowBytes);
    int differing = 0;
    for (int y = 0; y < grImageGetHeight(shown); ++y)
        for (int x = 0; x < grImageGetWidth(shown); ++x) {
            const unsigned a = *reinterpret_cast<unsigned*>(shownPixels + y * shownRowBytes + x * 4);
            const unsigned b = *reinterpret_cast<unsigned*>(pixels + y * rowBytes + x * 4);
            if (a != b && ++differing <= 5)
                ADD_FAILURE() << std::hex << "at " << std::dec << x << "," << y << std::hex << ": " << a
                              << " instead of " << b;
        }
    EXPECT_EQ(differing, 0);
    grImageRelease(shown);
    grImageRelease(expected);
}
