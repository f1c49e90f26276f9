// The region chooser's window as the user sees and handles it: the screen
// shaded outside the selection and lit over it, a dotted frame, the knobs'
// pictures with the one under the mouse drawn pressed, the cursor over each
// part, the fades, and the owner told at once while the window fades out.
// The toolkit's headers before the X headers the test support brings.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "gnRegionSelector.h"
#include "gnRegionSelectorView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

// A namespace of the file's own keeps it a source of its own: the test
// batches hold files that include the X headers, whose macros break the toolkit's.
namespace pellow_chooser_cases {

struct OffscreenApp {
    OffscreenApp() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = new QApplication(argc, argv);
    }
    ~OffscreenApp() { delete app; }
    int argc = 1;
    char name[14] = "pellowchooser";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

// Runs the toolkit's loop until the condition holds (a minute at most).
bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void Key(QWidget& w, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &e);
}

// The window drawn over a mid-grey screen.
QImage Shown(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128));
    w.render(&image);
    return image;
}

// A screen of 400 x 300 with the selection (100, 80) to (299, 219), top-left origin.
const QRect kScreen(0, 0, 400, 300), kSelection(100, 80, 200, 140);

TEST(PellowRegionChooser, ShadedOutsideLitInsideWithADottedFrameAndKnobPictures) {
    OffscreenApp qt;
    auto* view = new gnRegionSelectorView(kScreen, kSelection, QString(), nullptr);
    QImage image = Shown(*view);
    // 70 % black over grey outside, 10 % white over it inside.
    for (QPoint outside : {QPoint(10, 10), QPoint(390, 290), QPoint(50, 150), QPoint(350, 150)})
        EXPECT_NEAR(qRed(image.pixel(outside)), 0.3 * 128, 3) << outside.x() << "," << outside.y();
    EXPECT_NEAR(qRed(image.pixel(180, 150)), 0.1 * 255 + 0.9 * 128, 3);
    // Along the top edge between the knobs, the frame's dots and gaps.
    int dots = 0, gaps = 0;
    for (int x = 120; x < 190; ++x)
        (qRed(image.pixel(x, 80)) > 200 ? dots : gaps) += 1;
    EXPECT_GT(dots, 15) << "a frame";
    EXPECT_GT(gaps, 15) << "dotted";
    // Each knob shows its picture at its square, the top-left one at (93, 73).
    const QImage plain = gnRegionSelectorView::KnobPicture(false).toImage();
    const QImage pressed = gnRegionSelectorView::KnobPicture(true).toImage();
    ASSERT_EQ(plain.size(), QSize(14, 14));
    EXPECT_NE(plain, pressed);
    const QPoint centre(93 + 7, 73 + 7);
    EXPECT_GT(qRed(image.pixel(centre)), 240) << "the plain knob is light";

    // The mouse over the knob draws it pressed; off it, plain again.
    view->setMouseTracking(true);
    Send(*view, QEvent::MouseMove, QPoint(100, 80));
    EXPECT_EQ(view->selectedCorner(), 5);
    image = Shown(*view);
    EXPECT_LT(qRed(image.pixel(centre)), 120) << "the pressed picture";
    EXPECT_GT(qBlue(image.pixel(centre)), 180);
    Send(*view, QEvent::MouseMove, QPoint(20, 20));
    EXPECT_EQ(view->selectedCorner(), 0);
    EXPECT_GT(qRed(Shown(*view).pixel(centre)), 240);
    delete view;
}

TEST(PellowRegionChooser, TheCursorSaysWhatADragThereDoes) {
    OffscreenApp qt;
    auto* view = new gnRegionSelectorView(kScreen, kSelection, QString(), nullptr);
    const QImage leftRight = gnRegionSelectorView::CornerCursor(true).pixmap().toImage();
    const QImage rightLeft = gnRegionSelectorView::CornerCursor(false).pixmap().toImage();
    EXPECT_NE(leftRight, rightLeft);
    EXPECT_EQ(gnRegionSelectorView::CornerCursor(true).hotSpot(),
              QPoint(leftRight.width() / 2, leftRight.height() / 2));
    const struct {
        QPoint at;
        Qt::CursorShape shape;
        const QImage* picture; // the corner cursors' own
    } cases[] = {
        {QPoint(100, 150), Qt::SizeHorCursor, nullptr},   // left edge
        {QPoint(299, 150), Qt::SizeHorCursor, nullptr},   // right edge
        {QPoint(200, 80), Qt::SizeVerCursor, nullptr},    // top edge
        {QPoint(200, 219), Qt::SizeVerCursor, nullptr},   // bottom edge
        {QPoint(100, 80), Qt::BitmapCursor, &leftRight},  // top-left
        {QPoint(300, 220), Qt::BitmapCursor, &leftRight}, // bottom-right
        {QPoint(300, 80), Qt::BitmapCursor, &rightLeft},  // top-right
        {QPoint(100, 220), Qt::BitmapCursor, &rightLeft}, // bottom-left
        {QPoint(180, 150), Qt::OpenHandCursor, nullptr},  // inside
        {QPoint(20, 20), Qt::ArrowCursor, nullptr},       // outside
    };
    for (const auto& c : cases) {
        Send(*view, QEvent::MouseMove, c.at);
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        EXPECT_EQ(view->cursor().shape(), c.shape);
        if (c.picture) {
            EXPECT_EQ(view->cursor().pixmap().toImage(), *c.picture);
        }
    }
    // Held inside, the hand closes; let go, it opens.
    Send(*view, QEvent::MouseButtonPress, QPoint(180, 150), Qt::LeftButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    Send(*view, QEvent::MouseMove, QPoint(190, 150), Qt::LeftButton);
    EXPECT_EQ(view->selection(), kSelection.translated(10, 0));
    Send(*view, QEvent::MouseButtonRelease, QPoint(190, 150));
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    delete view;
}

TEST(PellowRegionChooser, ItFadesInAndTellsTheOwnerAtOnceWhileFadingOut) {
    OffscreenApp qt;
    int told = 0;
    bool chosen = true;
    QPointer<gnRegionSelectorView> view =
        new gnRegionSelectorView(kScreen, kSelection, QString("Drag"), [&](bool c, const QRect&) {
            ++told;
            chosen = c;
        });
    view->show();
    EXPECT_EQ(view->windowOpacity(), 0.0) << "shown transparent";
    bool between = false;
    ASSERT_TRUE(Pump([&] {
        between = between || (view->windowOpacity() > 0.0 && view->windowOpacity() < 1.0);
        return view->windowOpacity() >= 1.0;
    })) << "the fade-in did not end";
    EXPECT_TRUE(between) << "faded in by steps";

    testing::internal::CaptureStderr();
    Key(*view, Qt::Key_Escape, QString(QChar(27)));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Key: 27\n"), std::string::npos) << logged;
    EXPECT_EQ(told, 1) << "told at once";
    EXPECT_FALSE(chosen);
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isVisible()) << "still fading out when the owner hears";
    ASSERT_TRUE(Pump([&] { return view.isNull(); })) << "the window did not close after its fade";
    EXPECT_EQ(told, 1);
}

TEST(PellowRegionChooser, TheSelectionOnASecondScreenIsReportedOnTheDesktopAndLogged) {
    OffscreenApp qt;
    gnRegionSelector selector;
    selector.SetScreen({1920, 0, 1280, 1024});
    testing::internal::CaptureStderr();
    selector.SetSelection({100, 50, 300, 200});
    const gnRegionSelector::Rect s = selector.Selection();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.x, 2020);
    EXPECT_EQ(s.y, 50);
    EXPECT_EQ(s.width, 300);
    EXPECT_EQ(s.height, 200);
    EXPECT_NE(logged.find("setSelection - {{100, 50}, {300, 200}}\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("selection - {{2020, 50}, {300, 200}}\n"), std::string::npos) << logged;

    // Return reports the selection; the delegate hears while the window still fades out.
    gnRegionSelector::Rect reported;
    bool cancelled = true, fading = false;
    QPointer<QWidget> window;
    selector.SetDelegate([&](gnRegionSelector& me, const gnRegionSelector::Rect& r) {
        reported = r;
        cancelled = me.GetSelectionWasCancelled();
        fading = !window.isNull() && window->isVisible();
    });
    selector.Show();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "RegionSelector") window = w;
    ASSERT_FALSE(window.isNull());
    Key(*window, Qt::Key_Return, QString(QChar(13)));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(reported.x, 2020);
    EXPECT_EQ(reported.width, 300);
    EXPECT_TRUE(fading);
    EXPECT_FALSE(selector.IsShown());
    ASSERT_TRUE(Pump([&] { return window.isNull(); }));
}

} // namespace pellow_chooser_cases
