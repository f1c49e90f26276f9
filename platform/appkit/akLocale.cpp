#include "appkit/akLocale.h"

#include <QDateTime>
#include <QLocale>

std::string akLocale::ShortDateTime(long long secondsSince1970) {
    QDateTime moment = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    QLocale locale = QLocale::system();
    QString text = locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   locale.toString(moment.time(), QLocale::ShortFormat);
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string akLocale::ShortDateTimeNow() {
    return ShortDateTime(QDateTime::currentSecsSinceEpoch());
}
