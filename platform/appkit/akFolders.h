#pragma once

#include <string>

// The standard folders of the user and of the machine, as the desktop names
// them (XDG variables, with the usual fall-backs under the home folder).
class akFolders {
public:
    enum Kind {
        kDocuments,
        kMovies,
        kPictures,
        kMusic,
        kDesktop,
        kLogs,
        kApplicationSupport,
        kPreferences,
    };
    enum Domain { kUserDomain, kLocalDomain };

    // The folder's path (no trailing slash), "" when it cannot be named.
    // Nothing is created.
    static std::string Find(Kind kind, Domain domain);
};
