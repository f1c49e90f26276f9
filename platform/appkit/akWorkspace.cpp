#include "appkit/akWorkspace.h"

#include <QDesktopServices>
#include <QUrl>

bool akWorkspace::OpenURL(const char* url) {
    if (!url || !*url) return false;
    QUrl u(QString::fromUtf8(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}
