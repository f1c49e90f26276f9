#pragma once

#include "zThreadMain.h"
#include "zThreadTLS.h"

// A thread made by zThread::Factory, plus the process-wide thread ids,
// thread-local slots and sleeping.
class zThread {
public:
    enum {
        kDeleteMain = 1, // delete the zThreadMain when Main returns
        kSelfDelete = 2, // the zThread deletes itself when Main returns; never wait for it
        kWaitStart = 4,  // Factory returns only after the thread has begun running
    };

    // Starts `main` on a new thread at `priority` (1..6; 4 keeps the inherited
    // priority). `name` labels the thread for the system (first 15 bytes).
    // The caller owns the result unless kSelfDelete is set; with kSelfDelete the
    // result must not be used (it is null when no thread could be made).
    // Otherwise a thread that could not be made is still returned: ask Started.
    static zThread* Factory(char const* name, zThreadMain* main, char flags, char priority);

    virtual ~zThread();
    virtual int ThreadID() = 0;
    // Waits until Main has returned and answers its result (-1 when no thread
    // could be made). Not for kSelfDelete threads; delete the zThread afterwards.
    virtual int WaitForExit() = 0;
    // False when the system could make no thread: Main never runs (and with
    // kDeleteMain the main is already deleted).
    bool Started() const { return fStarted; }

    static int CurrentThreadID();
    static bool IsCurrentThreadMain();
    // Moves the calling thread to `priority` as Factory would (1 and 2 ask for
    // real-time scheduling and fall back to the highest normal levels).
    static void SetCurrentThreadPriority(char priority);

    static void MicroSleep(unsigned int micros);
    // `time` is on the clock of zTime::MicroNow.
    static void MicroSleepUntil(long long time);

    static void Startup();
    static void Shutdown();

    // Plain slots: a platform thread-local key.
    static int TLS_ReserveSlot();
    static void* TLS_GetData(int key);
    static int TLS_SetData(int key, void* data);

    // Typed slots (at most 31): -1 when none is left.
    static int TLS_ReserveInt32ArraySlot();
    static int TLS_ReserveClassSlot();
    static int TLS_GetInt32Array(int key, int** array, int* length, int minimumLength);
    static void TLS_FreeInt32Array(int key);
    static zThreadTLS* TLS_GetClass(int key);
    // The thread takes `object`. -1 when the slot already holds one, is of the
    // array kind or cannot be had; the object given is then deleted.
    static int TLS_SetClass(int key, zThreadTLS* object);
    // Frees the calling thread's typed-slot data.
    static void TLS_ThreadEnd();
    static void TLS_ThreadBegin();
    static bool TLS_IsManagedThread();

protected:
    zThread(zThreadMain* main, char flags) : fMain(main), fFlags(flags), fExited(false), fStarted(false) {}
    zThread(const zThread&) = delete;
    zThread& operator=(const zThread&) = delete;

    // The first use of the package numbers the calling thread.
    static void init_package();
    static int next_thread_id();
    // Entry of a new thread: its id and the managed mark.
    static void begin_managed_thread(int id);

    zThreadMain* fMain;
    char fFlags;
    bool fExited;
    bool fStarted;
};
