// A small window that drags the files named on its command line, as a file
// manager does: pressing the mouse on it starts a drag of their addresses.
// The tests start it beside the program and drop the files onto a window
// with real input. Prints "drag source ready" once shown, "drag action N"
// each time the window under the pointer answers (1 when it takes a copy,
// 0 when it refuses), and "drag ended N" (the action the target took, 0 for
// none) after each drag.
//
//   gomber_dragsource_probe FILE...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : fUrls(std::move(urls)) {
        setWindowTitle("drag source");
        setFixedSize(120, 80);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(40, 120, 200));
        setPalette(colours);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* mime = new QMimeData;
        mime->setUrls(fUrls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // A window answers a drag asynchronously; a busy one answers late, and
        // a button released before its answer drops nothing. The tests wait
        // for this line before they release.
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("drag action %d\n", static_cast<int>(action));
            std::fflush(stdout);
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drag ended %d\n", static_cast<int>(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> fUrls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: gomber_dragsource_probe FILE...\n");
        return 2;
    }
    DragSource window(urls);
    window.move(0, 0);
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("drag source ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
