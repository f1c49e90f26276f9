#pragma once

// The network camera plug-in: one device and one thread manager per process.

class NetwellDevice;
namespace CSDK {
class ThreadManager;
}

class NetwellPlugin {
public:
    static NetwellPlugin* PluginInstance;
    static constexpr const char* kModelInfo = "Netwell v1.0";

    NetwellPlugin();
    ~NetwellPlugin();
    NetwellDevice* deviceInstance() { return fDevice; }
    CSDK::ThreadManager* threadManagerInstance() { return fThreads; }

private:
    CSDK::ThreadManager* fThreads;
    NetwellDevice* fDevice;
};
