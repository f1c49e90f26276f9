#pragma once

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CLock;
class CObject;

// Diagnostic register of live objects. Between Begin and End it records the
// objects announced through AddObject (with their creation stacks in mode 2),
// forgets those announced through RemoveObject, and End logs what is left,
// grouped by creation stack, at level 5.
class CLeaks {
public:
    static constexpr int kMaximumFrames = 128;

    struct Backtrace {
        void** frames = nullptr; // return addresses ending with a 0 entry
        char* text = nullptr;    // symbol lines, made on demand

        void Clear();
        bool IsEmpty() const { return frames == nullptr && text == nullptr; }
        static int Comparator(const Backtrace& a, const Backtrace& b);
    };

    struct Entry {
        const CObject* object;
        Backtrace backtrace;
    };

    CLeaks();
    ~CLeaks();

    CLeaks(const CLeaks&) = delete;
    CLeaks& operator=(const CLeaks&) = delete;

    // Mode 0 off, 1 track objects, 2 or more also capture creation stacks; a
    // non-zero type filter tracks only objects of that type id.
    int Begin(int mode, uint32_t typeFilter);
    void AddObject(const CObject* object);
    void RemoveObject(const CObject* object);
    // Logs the objects still registered and stops tracking; returns their number.
    int End(int maximumDetails);

    static void CaptureBacktrace(Backtrace& backtrace);
    static void SymbolicateBacktrace(Backtrace& backtrace);
    // C++ symbols of symbolicated text made readable; valid until the next call.
    const char* Demangle(const char* text);
    void LogObject(const char* prefix, const CObject* object, const char* backtraceText);

    int GetMode() const { return mode.load(std::memory_order_acquire); }
    int GetCount();
    int GetCapacity();

    // The process's tracker, made when the library is loaded.
    static CLeaks* instance;

private:
    bool Tracks(const CObject* object) const;
    void ClearEntries();
    void Rehash(int newSizeIndex);
    void LogLeaksByEquivalentBacktraces(int maximumDetails);
    void SetMode(int value);
    void AppendScratch(const char* line, size_t length);

    std::atomic<int> mode{0};
    uint32_t typeFilter = 0;
    CLock* lock;
    int sizeIndex = 0;
    int capacity = 0;
    int count = 0;
    Entry* table = nullptr;
    uint64_t total = 0;
    int peak = 0;
    char* scratch = nullptr;
    int scratchCapacity = 0;
    size_t scratchLength = 0;
};

} // namespace Orvelle::Kiv
