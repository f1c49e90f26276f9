#pragma once

#include "cHttpHandler.h"

#include "zString.h"

#include <memory>

// Serves the files of one folder to GET requests: the file name is the
// folder followed by the request path. Small files directly in the folder
// stay open between requests while their names lead to them (up to a few
// dozen descriptors); their bytes are read anew for every request. May serve
// several servers' threads at once.
class cHttpHandlerFile : public cHttpHandler {
public:
    explicit cHttpHandlerFile(const char* folder);
    ~cHttpHandlerFile() override;

    int Handle(zSocket* socket, int method, const zString& path, const zString& extension,
               const zString& query, const char* body) override;
    bool CanHandle(int method, const zString& path, const zString& extension, const zString& query,
                   const char* body) override;

    // True for a request path that stays inside the folder: it begins with
    // "/" and has no ".." segment.
    static bool IsPathInsideFolder(const char* path);

private:
    struct Root;
    zString fFolder;
    std::unique_ptr<Root> fRoot;
};
