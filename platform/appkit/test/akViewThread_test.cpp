// Views changed from another thread: the change reaches the widget on the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <thread>

#include "akTestApp.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"

namespace {

// Notes the thread each geometry change of its widget happens on.
class ThreadWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
        return false;
    }
    std::atomic<bool> offMain{false};
};

class ViewThreadTest : public testing::Test {
protected:
    void SetUp() override { akTestApp::Get(); }
};

} // namespace

TEST_F(ViewThreadTest, AFrameSetOnAWorkerThreadIsAppliedOnTheMainThread) {
    akWindow window(akRect{100, 100, 300, 200}, akWindow::kTitled);
    auto* view = new akView(akRect{0, 0, 50, 50});
    window.ContentView()->AddSubview(view);
    ThreadWatch watch;
    view->Widget()->installEventFilter(&watch);
    window.MakeKeyAndOrderFront();

    std::thread worker([view] {
        view->SetFrame(akRect{10, 20, 120, 80});
        view->SetHidden(true);
        view->SetToolTip("from a worker");
        view->SetNeedsDisplay();
    });
    worker.join();
    ASSERT_TRUE(akTestApp::RunUntil([&] { return view->Widget()->geometry().width() == 120; }));
    EXPECT_EQ(view->Frame().y, 20);
    EXPECT_EQ(view->Widget()->geometry().height(), 80);
    EXPECT_TRUE(view->IsHidden());
    EXPECT_EQ(view->Widget()->toolTip().toStdString(), "from a worker");
    EXPECT_FALSE(watch.offMain);
}

TEST_F(ViewThreadTest, AChangePostedForAViewDeletedMeanwhileIsDropped) {
    akWindow window(akRect{100, 100, 300, 200}, akWindow::kTitled);
    auto* view = new akView(akRect{0, 0, 50, 50});
    window.ContentView()->AddSubview(view);
    std::thread worker([view] { view->SetFrame(akRect{1, 2, 3, 4}); });
    worker.join();
    view->RemoveFromSuperview();
    delete view;
    // The posted change finds the view gone; the loop goes on.
    bool turned = false;
    akTestApp::RunUntil([&] { return turned; }, 0.3);
    auto* other = new akView(akRect{0, 0, 10, 10});
    window.ContentView()->AddSubview(other);
    EXPECT_EQ(other->Frame().width, 10);
}
