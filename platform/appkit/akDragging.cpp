#include "appkit/akDragging.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace {

// The record type's toolkit format: a MIME type, so that other programs'
// drag code passes it through.
const char kRecordMime[] = "application/x-net.orvelle.zRec";

} // namespace

akPasteboard& akPasteboard::Named(const char* name) {
    static std::map<std::string, std::unique_ptr<akPasteboard>> boards;
    std::string key(name ? name : "");
    auto& board = boards[key];
    if (!board) board = std::make_unique<akPasteboard>(key);
    return *board;
}

void akPasteboard::ClearContents() {
    fData.clear();
    fFiles.clear();
}

void akPasteboard::SetData(const char* type, const std::string& bytes) {
    if (type) fData[type] = bytes;
}

void akPasteboard::AddFile(const char* path) {
    if (path && *path) fFiles.emplace_back(path);
}

bool akPasteboard::HasData(const char* type) const {
    return type && fData.count(type) != 0;
}

const std::string& akPasteboard::Data(const char* type) const {
    static const std::string none;
    auto it = type ? fData.find(type) : fData.end();
    return it == fData.end() ? none : it->second;
}

QMimeData* akPasteboard::MakeMimeData() const {
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : fData) {
        QString format =
            type == akPasteboardTypeRecord ? QString(kRecordMime) : QString::fromUtf8(type.c_str());
        mime->setData(format, QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    if (!fFiles.empty()) {
        QList<QUrl> urls;
        for (const std::string& path : fFiles)
            urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
        mime->setUrls(urls);
    }
    return mime;
}

akDraggingInfo::akDraggingInfo(const QMimeData* data, const akPoint& locationInWindow, unsigned modifierFlags,
                               unsigned long long serial, unsigned sourceOperations)
    : fLocation(locationInWindow), fModifiers(modifierFlags), fSerial(serial),
      fSourceOperations(sourceOperations) {
    if (!data) return;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) continue;
            Item item;
            item.types.push_back(akPasteboardTypeFileURL);
            item.path = url.toLocalFile().toStdString();
            AddItem(std::move(item));
        }
    }
    if (data->hasFormat(kRecordMime)) {
        QByteArray bytes = data->data(kRecordMime);
        Item item;
        item.types.push_back(akPasteboardTypeRecord);
        item.data.assign(bytes.constData(), size_t(bytes.size()));
        AddItem(std::move(item));
    }
}

void akDraggingInfo::AddItem(Item item) {
    for (const std::string& type : item.types)
        if (std::find(fTypes.begin(), fTypes.end(), type) == fTypes.end()) fTypes.push_back(type);
    fItems.push_back(std::move(item));
}

unsigned long long akDraggingInfo::NextSerial() {
    static std::atomic<unsigned long long> serial{0};
    return ++serial;
}

void akGraphicsContext::Release() {
    if (--fCount == 0) delete this;
}
