#include "appkit/akFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>

namespace {

std::string home() {
    const char* h = getenv("HOME");
    if (h && *h) return h;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// An absolute XDG variable, else the folder below the home folder.
std::string xdg(const char* variable, const char* belowHome) {
    const char* v = getenv(variable);
    if (v && v[0] == '/') return v;
    std::string h = home();
    return h.empty() ? std::string() : h + "/" + belowHome;
}

std::string qt_folder(QStandardPaths::StandardLocation location) {
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return {};
    std::string s = path.toStdString();
    // Qt answers the home folder itself when the desktop names no such folder.
    return s == home() ? std::string() : s;
}

} // namespace

std::string akFolders::Find(Kind kind, Domain domain) {
    if (domain == kLocalDomain) {
        switch (kind) {
        case kPreferences:
            return "/etc/xdg";
        case kApplicationSupport:
            return "/usr/local/share";
        case kLogs:
            return "/var/log";
        default:
            return {};
        }
    }
    switch (kind) {
    case kDocuments:
        return qt_folder(QStandardPaths::DocumentsLocation);
    case kMovies:
        return qt_folder(QStandardPaths::MoviesLocation);
    case kPictures:
        return qt_folder(QStandardPaths::PicturesLocation);
    case kMusic:
        return qt_folder(QStandardPaths::MusicLocation);
    case kDesktop:
        return qt_folder(QStandardPaths::DesktopLocation);
    case kLogs:
        return xdg("XDG_STATE_HOME", ".local/state");
    case kApplicationSupport:
        return xdg("XDG_DATA_HOME", ".local/share");
    case kPreferences:
        return xdg("XDG_CONFIG_HOME", ".config");
    }
    return {};
}
