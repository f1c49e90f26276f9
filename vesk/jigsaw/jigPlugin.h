#pragma once

class zLibrary;
class jigXIPluginInfo;

// The three C entry points every plug-in exports, found by name:
//   int  jigPlugin_Startup(void** context);      0 when started; fills in the context
//   void jigPlugin_Shutdown(void* context);
//   int  jigPlugin_QueryInterface(void* context, const char* name, void** out);
typedef int (*jigPlugin_StartupProc)(void** context);
typedef void (*jigPlugin_ShutdownProc)(void* context);
typedef int (*jigPlugin_QueryInterfaceProc)(void* context, const char* name, void** out);

// One loaded plug-in. Open means: the library is loaded, the plug-in started
// and its "jigXIPluginInfo" interface held. A failed Open leaves it closed.
class jigPlugin {
public:
    static const char* const kStartupName;
    static const char* const kShutdownName;
    static const char* const kQueryInterfaceName;
    static const char* const kInfoInterfaceName;

    jigPlugin();
    // Releases the info interface, shuts the plug-in down and closes its library.
    virtual ~jigPlugin();

    // The plug-in's own answer: 0 with the interface (one reference) in *out,
    // or non-zero with null. A null out pointer only asks. -1 when not open.
    virtual int QueryInterface(const char* name, void** out);

    // 0 when the plug-in opened; else -1, or the start-up's or the info
    // query's own non-zero result.
    int Open(const char* path);
    bool IsOpen() const { return fInfo != nullptr; }
    // The plug-in's name, author and rights notice; -1 when not open.
    int Info(const char** name, const char** author, const char** rights);

private:
    jigPlugin(const jigPlugin&) = delete;
    jigPlugin& operator=(const jigPlugin&) = delete;

    void close();
    void clear();

    zLibrary* fLibrary = nullptr;
    jigXIPluginInfo* fInfo = nullptr;
    jigPlugin_QueryInterfaceProc fQueryInterface = nullptr;
    jigPlugin_StartupProc fStartup = nullptr;
    jigPlugin_ShutdownProc fShutdown = nullptr;
    void* fContext = nullptr;
};
