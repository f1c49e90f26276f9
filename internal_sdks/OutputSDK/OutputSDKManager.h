#pragma once

#include "zString.h"

#include <map>
#include <memory>
#include <vector>

class OutputSDKLibrary;
class ePurse;
struct gxAppFunctions;

// The output plug-ins of the process: every plug-in folder under the search
// folders' "OutputSDK" is loaded once, at start-up, and kept by plug-in name.
// The table does not change afterwards and is read from any thread.
class OutputSDKManager {
public:
    using Libraries = std::map<zString, std::unique_ptr<OutputSDKLibrary>>;

    // Makes the process-wide manager over the folders (each + "OutputSDK") and
    // loads the plug-ins: 0.
    static int Startup(gxAppFunctions* appFunctions, int observerID, ePurse* purse,
                       const std::vector<zString>& folders);
    static void Shutdown();
    static OutputSDKManager* Default();

    int LoadOutputs();
    OutputSDKLibrary* GetLibraryByPluginName(const char* name) const;
    // In name order.
    const Libraries& GetLibraries() const { return fLibraries; }
    const std::vector<zString>& SearchFolders() const { return fFolders; }
    gxAppFunctions* AppFunctions() const { return fAppFunctions; }

    ~OutputSDKManager();

private:
    OutputSDKManager(gxAppFunctions* appFunctions, std::vector<zString> folders);

    std::vector<zString> fFolders;
    gxAppFunctions* fAppFunctions;
    Libraries fLibraries;
};
