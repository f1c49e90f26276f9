#pragma once

class bCPUTime;
class bSystemMemory;
class jigManager;
class zString;

// Questions about the machine.
class bSystemInfo {
public:
    static void Startup();
    // Forgets the cached hardware address.
    static void Shutdown();
    // Whether the graphics meet the program's minimum: 0, else a negative
    // code with message set to the localised reason (the other text and the
    // plug-in manager are not used).
    static int MeetsMinimum(zString& message, const zString& other, jigManager* plugins);
    // The reason's localisation key for the render engine's verdict (null
    // for none) and the code to answer.
    static int MinimumVerdict(int engineCode, const char** textKey);
    // 1 to 4: 4 above 1000 MHz with more than one processor, 3 above 666 MHz,
    // else 2; 1 without a vector unit.
    static int GetPerformance();
    // The rating from the facts (frequency in MHz, processors, vector unit).
    static int PerformanceFor(double mhz, int processors, bool vectorUnit);
    // The processor's highest frequency in whole MHz and 0; 0 MHz and -28
    // when the system does not tell it.
    static int GetCPUMhz(int* mhz);
    // The hardware address of the primary Ethernet interface, 12 lower-case
    // hexadecimal digits, or "no-mac-addr" (tried again on the next call).
    static const char* GetHardwareMACAddress();
    static const char* GenerateUniqueID(zString& out);
    // New measuring objects, owned by the caller.
    static bCPUTime* CreateTimeObject();
    static bCPUTime* CreateProcessTimeObject();
    static bSystemMemory* CreateMemoryObject();
};
