#include "graphics/grPDF.h"

#include "graphics/grContext.h"
#include "grImagePrivate.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <memory>
#include <mutex>

struct grPDFDocument {
    std::unique_ptr<Poppler::Document> document;
    // The PDF library's documents are not to be drawn from two threads at once.
    std::mutex lock;
    std::atomic<int> references{1};
};

grPDFDocumentRef grPDFDocumentCreateWithPath(const char* path) {
    if (!path) return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromUtf8(path));
    if (!document || document->isLocked()) return nullptr;
    document->setRenderBackend(Poppler::Document::SplashBackend);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    // The page adds no paper of its own: what lies under it shows through.
    document->setRenderHint(Poppler::Document::IgnorePaperColor, true);
    auto* out = new grPDFDocument;
    out->document = std::move(document);
    return out;
}

grPDFDocumentRef grPDFDocumentRetain(grPDFDocumentRef document) {
    if (document) document->references.fetch_add(1);
    return document;
}

void grPDFDocumentRelease(grPDFDocumentRef document) {
    if (document && document->references.fetch_sub(1) == 1) delete document;
}

int grPDFDocumentGetNumberOfPages(grPDFDocumentRef document) {
    if (!document) return 0;
    std::lock_guard<std::mutex> hold(document->lock);
    return document->document->numPages();
}

bool grPDFDocumentGetPageSize(grPDFDocumentRef document, int pageNumber, float* width, float* height) {
    if (!document) return false;
    std::lock_guard<std::mutex> hold(document->lock);
    if (pageNumber < 1 || pageNumber > document->document->numPages()) return false;
    std::unique_ptr<Poppler::Page> page = document->document->page(pageNumber - 1);
    if (!page) return false;
    const QSizeF size = page->pageSizeF();
    if (width) *width = static_cast<float>(size.width());
    if (height) *height = static_cast<float>(size.height());
    return true;
}

bool grContextDrawPDFPage(grContext* context, grPDFDocumentRef document, int pageNumber, float x, float y) {
    if (!context || !document) return false;
    QImage picture;
    {
        std::lock_guard<std::mutex> hold(document->lock);
        if (pageNumber < 1 || pageNumber > document->document->numPages()) return false;
        std::unique_ptr<Poppler::Page> page = document->document->page(pageNumber - 1);
        if (!page) return false;
        picture = page->renderToImage(72.0, 72.0);
    }
    if (picture.isNull()) return false;
    const QRectF where(x, y, picture.width(), picture.height());
    const grRect bounds{x, y, static_cast<float>(picture.width()), static_cast<float>(picture.height())};
    grContextDraw(context, &bounds, [&](QPainter& painter) {
        // A page at its own size on whole pixels is copied: smoothing would change nothing.
        if (grIsPixelCopy(painter, where, picture)) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(where, picture);
    });
    return true;
}

void grContextClearRect(grContext* context, float x, float y, float width, float height) {
    if (!context) return;
    const grRect bounds{x, y, width, height};
    grContextDraw(context, &bounds, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(x, y, width, height), Qt::transparent);
    });
}
