// A small window that drags files, as a file manager does: a press of the
// first button over it starts a drag of the files named on the command line
// (as file URLs). It prints "dropped=ACTION" when a drag ends.
//
//   liveshow_drag_source TITLE FILE...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : QLabel("drag me"), fUrls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(fUrls);
        drag->setMimeData(data);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped=%d\n", int(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> fUrls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE FILE...\n", argv[0]);
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i)
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    Source source(urls);
    source.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    source.setAlignment(Qt::AlignCenter);
    source.resize(160, 80);
    source.show();
    return app.exec();
}
