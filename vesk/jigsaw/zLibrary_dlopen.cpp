#include "zLibrary_dlopen.h"

#include "zDirectory.h"
#include "zFSPath.h"
#include "zString.h"

#include <cstring>
#include <dlfcn.h>

const char* const zLibrary_dlopen::kDynamicLibraryExtension = "so";
const char* const zLibrary_dlopen::kBundleExtension = "bundle";

namespace {

// The loader's words for its last failure; dlerror also clears them.
std::string load_error() {
    const char* said = dlerror();
    return said ? said : "the code did not load";
}

} // namespace

// A bundle folder and, once looked up, the handle of its code.
struct zLibraryBundle {
    zString codePath;
    void* handle = nullptr;
    bool loadTried = false;

    void* Code(std::string& problem) {
        if (!loadTried) {
            loadTried = true;
            // Bound at once: a plug-in with a missing symbol fails here rather
            // than killing the process at its first call. Local scope keeps one
            // bundle's symbols from standing in for another's.
            handle = dlopen(codePath.Str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) problem = load_error();
        }
        return handle;
    }
};

zLibrary_dlopen::zLibrary_dlopen() = default;

zLibrary_dlopen::~zLibrary_dlopen() {
    Close();
}

int zLibrary_dlopen::Open(const char* path) {
    Close();
    if (!path || !*path) return -1;
    const char* extension = zFSPath::GetExtension(path, -1);
    if (std::strcmp(extension, kDynamicLibraryExtension) == 0) {
        fHandle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
        if (!fHandle) {
            fProblem = load_error();
            return -1;
        }
        return 0;
    }
    if (std::strcmp(extension, kBundleExtension) == 0) {
        // A bundle is a folder; its code is named after the folder.
        if (!zDirectory::Exists(path)) return -1;
        zFSPath folder(path);
        zString name(folder.GetLeaf());
        name.Truncate(name.Length() - static_cast<unsigned>(std::strlen(kBundleExtension)) - 1);
        if (name.Length() == 0) return -1;
        fBundle = new zLibraryBundle;
        fBundle->codePath = folder.Str();
        fBundle->codePath += "/Contents/Linux/";
        fBundle->codePath += name;
        fBundle->codePath += ".";
        fBundle->codePath += kDynamicLibraryExtension;
        return 0;
    }
    return -1;
}

int zLibrary_dlopen::Close() {
    // Code once loaded stays in the process: plug-ins may have left pointers
    // into it (threads, callbacks, static objects) that outlive us.
    fHandle = nullptr;
    delete fBundle;
    fBundle = nullptr;
    fProblem.clear();
    return 0;
}

void* zLibrary_dlopen::Find(const char* name) {
    if (!name) return nullptr;
    void* handle = fHandle;
    if (!handle && fBundle) handle = fBundle->Code(fProblem);
    if (!handle) return nullptr;
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) dlerror();
    return address;
}

const char* zLibrary_dlopen::LoadProblem() const {
    return fProblem.c_str();
}
