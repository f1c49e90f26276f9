#include "CLeaks.h"

#include "CLock.h"
#include "CObject.h"
#include "Console.h"
#include "FourString.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// Capacities, each prime about twice the one before.
constexpr int kSizes[] = {1021,     2053,     4111,     8231,      16477,     32957,     65921,
                          131849,   263723,   527447,   1054903,   2109841,   4219687,   8439383,
                          16878769, 33757541, 67515083, 135030187, 270060379, 540120761, 1080241537};
constexpr int kSizeCount = static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0]));

// The capture itself, AddObject and the code that called it.
constexpr int kSkippedLines = 3;

int SlotFor(const CObject* object, int capacity) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(object) % static_cast<uintptr_t>(capacity));
}

int FrameCount(void* const* frames) {
    int n = 0;
    while (n < CLeaks::kMaximumFrames && frames[n] != nullptr)
        ++n;
    return n;
}

// One line per frame: index, module, address, then symbol " + " offset, so the
// symbol is always the word before the last '+'.
std::string SymbolLine(int index, void* address) {
    Dl_info info = {};
    const uintptr_t pc = reinterpret_cast<uintptr_t>(address);
    const bool found = dladdr(reinterpret_cast<void*>(pc - 1), &info) != 0;
    const char* module = "???";
    if (found && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        const char* slash = strrchr(info.dli_fname, '/');
        module = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    char line[1024];
    if (found && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        snprintf(line, sizeof(line), "%-4d%-36s0x%016" PRIxPTR " %s + %" PRIuPTR, index, module, pc,
                 info.dli_sname, pc - reinterpret_cast<uintptr_t>(info.dli_saddr));
    } else if (found && info.dli_fbase != nullptr) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        snprintf(line, sizeof(line), "%-4d%-36s0x%016" PRIxPTR " 0x%" PRIxPTR " + %" PRIuPTR, index, module,
                 pc, base, pc - base);
    } else {
        snprintf(line, sizeof(line), "%-4d%-36s0x%016" PRIxPTR, index, module, pc);
    }
    return line;
}

} // namespace

CLeaks* CLeaks::instance = new CLeaks();

void CLeaks::Backtrace::Clear() {
    free(frames);
    frames = nullptr;
    free(text);
    text = nullptr;
}

int CLeaks::Backtrace::Comparator(const Backtrace& a, const Backtrace& b) {
    const bool aEmpty = a.IsEmpty();
    const bool bEmpty = b.IsEmpty();
    if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
    if (a.frames == nullptr || b.frames == nullptr) {
        const int order = strcmp(a.text != nullptr ? a.text : "", b.text != nullptr ? b.text : "");
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    for (int i = 0; i < kMaximumFrames; ++i) {
        const uintptr_t x = reinterpret_cast<uintptr_t>(a.frames[i]);
        const uintptr_t y = reinterpret_cast<uintptr_t>(b.frames[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return 0;
}

CLeaks::CLeaks() : lock(new CLock()) {
    sizeIndex = 0;
    capacity = kSizes[0];
    table = static_cast<Entry*>(calloc(static_cast<size_t>(capacity), sizeof(Entry)));
    scratchCapacity = 256;
    scratch = static_cast<char*>(calloc(static_cast<size_t>(scratchCapacity), 1));
}

CLeaks::~CLeaks() {
    ClearEntries();
    delete lock;
    free(table);
    free(scratch);
}

int CLeaks::GetCount() {
    lock->Enter();
    const int value = count;
    lock->Exit();
    return value;
}

int CLeaks::GetCapacity() {
    lock->Enter();
    const int value = capacity;
    lock->Exit();
    return value;
}

void CLeaks::SetMode(int value) {
    int expected = mode.load(std::memory_order_relaxed);
    while (!mode.compare_exchange_weak(expected, value, std::memory_order_acq_rel))
        ;
}

void CLeaks::ClearEntries() {
    if (table == nullptr) return;
    for (int i = 0; i < capacity; ++i) {
        table[i].object = nullptr;
        table[i].backtrace.Clear();
    }
    count = 0;
}

int CLeaks::Begin(int newMode, uint32_t newTypeFilter) {
    lock->Enter();
    ClearEntries();
    Rehash(0);
    total = 0;
    peak = 0;
    typeFilter = newTypeFilter;
    SetMode(newMode);
    return lock->Exit();
}

bool CLeaks::Tracks(const CObject* object) const {
    return typeFilter == 0 || object->GetType() == typeFilter;
}

void CLeaks::Rehash(int newSizeIndex) {
    newSizeIndex = std::clamp(newSizeIndex, 0, kSizeCount - 1);
    if (table != nullptr && newSizeIndex == sizeIndex) return;
    const int newCapacity = kSizes[newSizeIndex];
    auto* newTable = static_cast<Entry*>(calloc(static_cast<size_t>(newCapacity), sizeof(Entry)));
    if (newTable == nullptr) return; // keep the table we have; it still holds everything
    for (int i = 0; table != nullptr && i < capacity; ++i) {
        if (table[i].object == nullptr) continue;
        int slot = SlotFor(table[i].object, newCapacity);
        while (newTable[slot].object != nullptr)
            slot = slot + 1 == newCapacity ? 0 : slot + 1;
        newTable[slot] = table[i];
    }
    free(table);
    table = newTable;
    sizeIndex = newSizeIndex;
    capacity = newCapacity;
}

__attribute__((noinline)) void CLeaks::AddObject(const CObject* object) {
    if (object == nullptr || mode.load(std::memory_order_acquire) == 0) return;
    lock->Enter();
    if (mode.load(std::memory_order_acquire) == 0 || !Tracks(object) || table == nullptr) {
        lock->Exit();
        return;
    }
    if (count >= static_cast<int>(capacity * 0.75) && sizeIndex + 1 < kSizeCount) Rehash(sizeIndex + 1);
    if (count >= capacity) { // only when the table could not grow
        lock->Exit();
        return;
    }
    int slot = SlotFor(object, capacity);
    while (table[slot].object != nullptr)
        slot = slot + 1 == capacity ? 0 : slot + 1;
    table[slot].object = object;
    table[slot].backtrace = Backtrace();
    if (mode.load(std::memory_order_acquire) >= 2) CaptureBacktrace(table[slot].backtrace);
    ++count;
    peak = std::max(peak, count);
    ++total;
    lock->Exit();
}

void CLeaks::RemoveObject(const CObject* object) {
    if (object == nullptr || mode.load(std::memory_order_acquire) == 0) return;
    lock->Enter();
    if (mode.load(std::memory_order_acquire) == 0 || !Tracks(object) || table == nullptr) {
        lock->Exit();
        return;
    }
    const int start = SlotFor(object, capacity);
    for (int probed = 0, slot = start; probed < capacity;
         ++probed, slot = slot + 1 == capacity ? 0 : slot + 1) {
        if (table[slot].object != object) continue;
        table[slot].object = nullptr;
        table[slot].backtrace.Clear();
        const int before = count--;
        if (sizeIndex > 0 && before <= static_cast<int>(capacity * 0.2) + 1) Rehash(sizeIndex - 1);
        lock->Exit();
        return;
    }
    Console::SystemLog(5, "%s 0x%p [%s]\n", "RemoveObject: CObject not tracked",
                       static_cast<const void*>(object), FourString(object->GetType()).c_str());
    lock->Exit();
}

int CLeaks::End(int maximumDetails) {
    lock->Enter();
    const int leaked = count;
    if (count == 0) {
        Console::SystemLog(
            5, "\nNo leaks detected after tracking %llu objects (%ld simultaneous object peak).\n",
            static_cast<unsigned long long>(total), static_cast<long>(peak));
    } else {
        LogLeaksByEquivalentBacktraces(maximumDetails);
    }
    SetMode(0);
    lock->Exit();
    return leaked;
}

__attribute__((noinline)) void CLeaks::CaptureBacktrace(Backtrace& backtrace) {
    void* frames[kMaximumFrames];
    const int n = ::backtrace(frames, kMaximumFrames);
    if (n <= 0) return;
    auto** copy = static_cast<void**>(malloc((static_cast<size_t>(n) + 1) * sizeof(void*)));
    if (copy == nullptr) return;
    memcpy(copy, frames, static_cast<size_t>(n) * sizeof(void*));
    copy[n] = nullptr;
    backtrace.frames = copy;
    backtrace.text = nullptr;
}

void CLeaks::SymbolicateBacktrace(Backtrace& backtrace) {
    if (backtrace.text != nullptr || backtrace.frames == nullptr) return;
    const int n = FrameCount(backtrace.frames);
    std::string text;
    for (int i = kSkippedLines; i < n; ++i) {
        text += SymbolLine(i - kSkippedLines, backtrace.frames[i]);
        text += '\n';
    }
    backtrace.text = strdup(text.c_str());
}

void CLeaks::AppendScratch(const char* line, size_t length) {
    if (scratchLength + length + 2 > static_cast<size_t>(scratchCapacity)) {
        const size_t grown = 2 * (length + static_cast<size_t>(scratchCapacity) + 2);
        char* larger = static_cast<char*>(realloc(scratch, grown));
        if (larger == nullptr) return; // the line is dropped, the text stays whole up to here
        scratch = larger;
        scratchCapacity = static_cast<int>(std::min<size_t>(grown, INT32_MAX));
    }
    memcpy(scratch + scratchLength, line, length);
    scratchLength += length;
    scratch[scratchLength++] = '\n';
    scratch[scratchLength] = '\0';
}

const char* CLeaks::Demangle(const char* text) {
    scratchLength = 0;
    if (scratch != nullptr) scratch[0] = '\0';
    if (text == nullptr) return scratch;
    const char* cursor = text;
    while (*cursor != '\0') {
        const char* end = strchr(cursor, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : strlen(cursor);
        std::string line(cursor, length);
        cursor += length + (end != nullptr ? 1 : 0);

        const size_t plus = line.rfind('+');
        if (plus != std::string::npos) {
            size_t wordEnd = plus;
            while (wordEnd > 0 && line[wordEnd - 1] == ' ')
                --wordEnd;
            size_t wordStart = line.rfind(' ', wordEnd > 0 ? wordEnd - 1 : 0);
            wordStart = wordStart == std::string::npos || wordEnd == 0 ? 0 : wordStart + 1;
            if (wordStart < wordEnd && line[wordEnd - 1] == ']') {
                const size_t bracket = line.rfind('[', wordEnd - 1);
                if (bracket != std::string::npos && bracket >= wordStart) wordStart = bracket;
            }
            if (wordStart < wordEnd) {
                const std::string symbol = line.substr(wordStart, wordEnd - wordStart);
                int status = 0;
                char* readable = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
                if (status == 0 && readable != nullptr)
                    line.replace(wordStart, wordEnd - wordStart, readable);
                free(readable);
            }
        }
        AppendScratch(line.data(), line.size());
    }
    return scratch;
}

void CLeaks::LogObject(const char* prefix, const CObject* object, const char* backtraceText) {
    const FourString type(object != nullptr ? object->GetType() : 0);
    if (backtraceText != nullptr) {
        Console::SystemLog(5, "%s 0x%p [%s]. Object created at backtrace:\n%s", prefix,
                           static_cast<const void*>(object), type.c_str(), Demangle(backtraceText));
    } else {
        Console::SystemLog(5, "%s 0x%p [%s]\n", prefix, static_cast<const void*>(object), type.c_str());
    }
}

void CLeaks::LogLeaksByEquivalentBacktraces(int maximumDetails) {
    // Entries in table order, then grouped by equal creation stacks; a stable
    // sort keeps each group's first entry the first one in table order.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(count));
    for (int i = 0; i < capacity; ++i)
        if (table[i].object != nullptr) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return Backtrace::Comparator(table[a].backtrace, table[b].backtrace) < 0;
    });
    struct Group {
        int first;
        unsigned long size;
    };
    std::vector<Group> groups;
    for (const int index : order) {
        if (!groups.empty() &&
            Backtrace::Comparator(table[groups.back().first].backtrace, table[index].backtrace) == 0) {
            ++groups.back().size;
        } else {
            groups.push_back(Group{index, 1});
        }
    }

    const long groupCount = static_cast<long>(groups.size());
    const long details = std::max(0, maximumDetails);
    if (groupCount > details) {
        Console::SystemLog(
            5,
            "\n%ld leaks detected from %ld unique backtraces after tracking %llu objects (%ld "
            "simultaneous object peak). Details for the first %ld unique backtraces below:\n\n",
            static_cast<long>(count), groupCount, static_cast<unsigned long long>(total),
            static_cast<long>(peak), details);
    } else {
        Console::SystemLog(5,
                           "\n%ld leaks detected from %ld unique backtraces after tracking %llu objects (%ld "
                           "simultaneous object peak):\n\n",
                           static_cast<long>(count), groupCount, static_cast<unsigned long long>(total),
                           static_cast<long>(peak));
    }
    for (long g = 0; g < std::min(groupCount, details); ++g) {
        Entry& first = table[groups[static_cast<size_t>(g)].first];
        SymbolicateBacktrace(first.backtrace);
        const unsigned long size = groups[static_cast<size_t>(g)].size;
        if (size == 1) {
            LogObject("Leaked CObject", first.object, first.backtrace.text);
        } else if (first.backtrace.text != nullptr) {
            Console::SystemLog(5, "%lu objects leaked. Objects were created at backtrace:\n%s", size,
                               Demangle(first.backtrace.text));
        } else {
            Console::SystemLog(5, "%lu objects leaked.\n", size);
        }
        Console::SystemLog(5, "\n");
    }
}

} // namespace Orvelle::Kiv
