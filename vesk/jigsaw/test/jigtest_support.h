// Shared by the loader tests: the event log the test plug-ins write to, and a
// temporary folder to lay plug-ins out in.
#pragma once

#include <string>
#include <vector>

namespace jigtest {

// Every event recorded since the last Clear, oldest first ("startup Alpha").
std::vector<std::string>& Events();
void ClearEvents();

// A fresh folder under /tmp, removed with everything in it at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

    // Copies the built plug-in `plugin` (e.g. "Alpha") to `name` in the folder.
    std::string PlaceLibrary(const std::string& plugin, const std::string& name) const;
    // Lays the plug-in out as the bundle `name`.bundle: its code is
    // Contents/Linux/`name`.so.
    std::string PlaceBundle(const std::string& plugin, const std::string& name) const;
    // A file of the given text.
    std::string PlaceFile(const std::string& name, const std::string& text) const;

private:
    std::string fPath;
};

} // namespace jigtest
