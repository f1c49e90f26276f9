// The grid views' platform halves live in the widget plug-in module: a bare
// application that loads the module and makes grids from their elements
// ("ewGridList", "ewGridFlow"). Delete the grids before the application,
// which unloads the module.
#pragma once

#include "eApp.h"
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "zRecord.h"

namespace gridmodule {

class GridModule : public eApp {
public:
    explicit GridModule(const char* folder) : fLoaded(LoadOrimRuvurer(folder)) {}
    // 0 when the module loaded.
    int Loaded() const { return fLoaded; }
    // A grid of the element's kind, or null when the module offers none.
    eView* NewGrid(ePurse* purse, const zRecord& element) { return Phoenix()->NewView(purse, element); }

    int Startup() override { return 0; }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "gridtest"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Gridtest"); }

private:
    int fLoaded;
};

// The framework half of a grid made by the module (null for another view).
inline eGridList_pi* as_list(eView* view) {
    void* xi = nullptr;
    return view && view->QueryInterface("ewGridList_XI", &xi) == 0 ? static_cast<eGridList_pi*>(xi) : nullptr;
}

inline eGridFlow_pi* as_flow(eView* view) {
    void* xi = nullptr;
    return view && view->QueryInterface("ewGridFlow_XI", &xi) == 0 ? static_cast<eGridFlow_pi*>(xi) : nullptr;
}

} // namespace gridmodule
