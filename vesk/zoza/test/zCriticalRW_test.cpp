#include "FreshProcess.h"
#include "zCriticalRW.h"
#include "zThread.h"
#include "zZoza.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace threads_test;

namespace {

// A lock whose semaphores report their sleepers.
struct Watched {
    CountingSignal* writers = new CountingSignal;
    CountingSignal* readers = new CountingSignal;
    zCriticalRW lock{writers, readers};
};

int lock_read(zCriticalRW& l, bool tryOnly) {
    return l.LockRead(tryOnly);
}
int lock_write(zCriticalRW& l, bool tryOnly) {
    return l.LockWrite(tryOnly);
}

} // namespace

// One thread's sequences of locks and unlocks: the counts after each step,
// and the lock is free at the end.
TEST(zCriticalRW, SingleThreadSequencesLeaveTheLockFree) {
    struct Case {
        const char* ops; // R/W lock read/write, r/w unlock read/write
        const char* readers;
        const char* writers;
    };
    const Case cases[] = {
        {"WWww", "0000", "1110"},
        {"WRrw", "0000", "1110"},
        {"RRrr", "1110", "0000"},
        {"WRWrww", "000000", "111110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        zCriticalRW lock;
        std::string readers, writers;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 'R':
                ASSERT_EQ(0, lock.LockRead(false));
                break;
            case 'W':
                ASSERT_EQ(0, lock.LockWrite(false));
                break;
            case 'r':
                lock.UnlockRead();
                break;
            case 'w':
                lock.UnlockWrite();
                break;
            }
            readers += std::to_string(lock.ReaderCount());
            writers += std::to_string(lock.WriterCount());
        }
        EXPECT_EQ(c.readers, readers);
        EXPECT_EQ(c.writers, writers);
        EXPECT_EQ(0, lock.ReaderCount());
        EXPECT_EQ(0, lock.WriterCount());
        Actor other;
        auto w = other.post([&] { return lock.LockWrite(true); });
        ASSERT_TRUE(ready(w));
        EXPECT_EQ(0, w.get());
        other.post([&] { lock.UnlockWrite(); }).get();
    }
}

TEST(zCriticalRW, TryFormsNeverWait) {
    zCriticalRW lock;
    Actor holder, other;
    holder.post([&] { return lock.LockRead(false); }).get();
    // No upgrade: a reader asking to write would wait for itself.
    EXPECT_EQ(-1, holder.post([&] { return lock_write(lock, true); }).get());
    EXPECT_EQ(-1, other.post([&] { return lock_write(lock, true); }).get());
    EXPECT_EQ(0, other.post([&] { return lock_read(lock, true); }).get());
    other.post([&] { lock.UnlockRead(); }).get();
    holder.post([&] { lock.UnlockRead(); }).get();

    holder.post([&] { return lock.LockWrite(false); }).get();
    EXPECT_EQ(-1, other.post([&] { return lock_read(lock, true); }).get());
    EXPECT_EQ(-1, other.post([&] { return lock_write(lock, true); }).get());
    // The writer itself may read and write again.
    EXPECT_EQ(0, holder.post([&] { return lock_read(lock, true); }).get());
    EXPECT_EQ(0, holder.post([&] { return lock_write(lock, true); }).get());
    holder
        .post([&] {
            lock.UnlockWrite();
            lock.UnlockRead();
            lock.UnlockWrite();
        })
        .get();
    EXPECT_EQ(0, lock.WriterCount());
    EXPECT_EQ(0, other.post([&] { return lock_write(lock, true); }).get());
    other.post([&] { lock.UnlockWrite(); }).get();
}

TEST(zCriticalRW, NestedReadPassesAWaitingWriter) {
    Watched w;
    Actor holder, writer;
    holder.post([&] { return w.lock.LockRead(false); }).get();
    auto wrote = writer.post([&] { return w.lock.LockWrite(false); });
    ASSERT_TRUE(eventually([&] { return w.writers->waits.load() == 1; }));

    auto nested = holder.post([&] { return w.lock.LockRead(false); });
    ASSERT_TRUE(ready(nested)) << "a nested read waited behind the writer";
    EXPECT_EQ(0, nested.get());
    EXPECT_EQ(1, w.lock.ReaderCount());

    holder.post([&] { w.lock.UnlockRead(); }).get();
    EXPECT_EQ(0, w.writers->signals.load()) << "the writer got in while a read was still held";
    holder.post([&] { w.lock.UnlockRead(); }).get();
    ASSERT_TRUE(ready(wrote));
    EXPECT_EQ(1, w.lock.WriterCount());
    EXPECT_EQ(0, w.lock.ReaderCount());
    writer.post([&] { w.lock.UnlockWrite(); }).get();
    EXPECT_EQ(0, w.lock.WriterCount());
}

TEST(zCriticalRW, NewReaderQueuesBehindAWaitingWriter) {
    Watched w;
    Actor holder, writer, reader;
    std::atomic<bool> writerReleased{false};
    holder.post([&] { return w.lock.LockRead(false); }).get();
    auto wrote = writer.post([&] { return w.lock.LockWrite(false); });
    ASSERT_TRUE(eventually([&] { return w.writers->waits.load() == 1; }));

    EXPECT_EQ(-1, reader.post([&] { return lock_read(w.lock, true); }).get());
    auto read = reader.post([&] {
        w.lock.LockRead(false);
        return writerReleased.load();
    });
    ASSERT_TRUE(eventually([&] { return w.readers->waits.load() == 1; }));

    holder.post([&] { w.lock.UnlockRead(); }).get();
    ASSERT_TRUE(ready(wrote)) << "the last reader out did not hand over to the writer";
    EXPECT_EQ(0, w.readers->signals.load());
    writer
        .post([&] {
            writerReleased = true;
            w.lock.UnlockWrite();
        })
        .get();
    ASSERT_TRUE(ready(read));
    EXPECT_TRUE(read.get()) << "the reader got in before the writer had released";
    EXPECT_EQ(1, w.lock.ReaderCount());
    reader.post([&] { w.lock.UnlockRead(); }).get();
    EXPECT_EQ(0, w.lock.ReaderCount());
}

TEST(zCriticalRW, ReleasingWriterAdmitsAllWaitingReadersThenTheLastReaderHandsOver) {
    Watched w;
    Actor owner, nextWriter;
    Actor readers[3];
    owner.post([&] { return w.lock.LockWrite(false); }).get();
    std::vector<std::future<int>> reads;
    for (Actor& r : readers)
        reads.push_back(r.post([&] { return w.lock.LockRead(false); }));
    ASSERT_TRUE(eventually([&] { return w.readers->waits.load() == 3; }));
    auto wrote = nextWriter.post([&] { return w.lock.LockWrite(false); });
    ASSERT_TRUE(eventually([&] { return w.writers->waits.load() == 1; }));

    owner.post([&] { w.lock.UnlockWrite(); }).get();
    for (auto& f : reads)
        ASSERT_TRUE(ready(f));
    EXPECT_EQ(3, w.lock.ReaderCount());
    EXPECT_EQ(0, w.lock.WriterCount());

    readers[0].post([&] { w.lock.UnlockRead(); }).get();
    readers[1].post([&] { w.lock.UnlockRead(); }).get();
    EXPECT_EQ(1, w.lock.ReaderCount());
    EXPECT_EQ(0, w.writers->signals.load());
    readers[2].post([&] { w.lock.UnlockRead(); }).get();
    ASSERT_TRUE(ready(wrote));
    EXPECT_EQ(1, w.lock.WriterCount());
    EXPECT_EQ(0, w.lock.ReaderCount());
    nextWriter.post([&] { w.lock.UnlockWrite(); }).get();
}

// Read counts are kept per lock: with hundreds of locks alive, a nested read
// on the last one is still recognised as nested.
TEST(zCriticalRW, ReadCountsStayPerLockAcrossManyLocks) {
    std::vector<std::unique_ptr<zCriticalRW>> plain;
    for (int i = 0; i < 299; ++i)
        plain.push_back(std::make_unique<zCriticalRW>());
    Watched last;
    Actor holder, writer;
    holder
        .post([&] {
            for (auto& l : plain)
                l->LockRead(false);
            last.lock.LockRead(false);
        })
        .get();
    auto wrote = writer.post([&] { return last.lock.LockWrite(false); });
    ASSERT_TRUE(eventually([&] { return last.writers->waits.load() == 1; }));
    auto nested = holder.post([&] { return last.lock.LockRead(false); });
    ASSERT_TRUE(ready(nested));
    EXPECT_EQ(1, last.lock.ReaderCount());
    holder
        .post([&] {
            last.lock.UnlockRead();
            last.lock.UnlockRead();
            for (auto& l : plain)
                l->UnlockRead();
        })
        .get();
    ASSERT_TRUE(ready(wrote));
    writer.post([&] { last.lock.UnlockWrite(); }).get();
    for (auto& l : plain)
        EXPECT_EQ(0, l->ReaderCount());
}

// The core module booted a second time in one process, while a lock of the
// first boot lives on (as the observer lookup's does): the locks made after
// the second boot each keep their own read counts, so a thread reading the old
// lock is never taken for a nested reader of a new one and never passes its
// writer.
TEST(zCriticalRW, LockNumbersStayUniqueAcrossASecondBoot) {
    const auto scenario = [] {
        zZoza::boot_Startup();
        zCriticalRW old;
        zZoza::boot_Shutdown();
        zZoza::boot_Startup();
        // More locks than the process held before, so a restarted numbering would meet the old one.
        std::vector<std::unique_ptr<zCriticalRW>> fresh;
        for (int i = 0; i < 64; ++i)
            fresh.push_back(std::make_unique<zCriticalRW>());
        Actor writer;
        ASSERT_EQ(0, old.LockRead(false));
        for (auto& l : fresh) {
            auto wrote = writer.post([&] { return l->LockWrite(false); });
            ASSERT_TRUE(ready(wrote));
            ASSERT_EQ(0, wrote.get());
        }
        int passed = 0;
        for (auto& l : fresh)
            if (l->LockRead(true) == 0) ++passed;
        EXPECT_EQ(0, passed) << "reads on a write-held lock were let in as nested reads";
        writer
            .post([&] {
                for (auto& l : fresh)
                    l->UnlockWrite();
            })
            .get();
        old.UnlockRead();
        fresh.clear();
        zZoza::boot_Shutdown();
    };
    EXPECT_IN_FRESH_PROCESS(scenario);
}

namespace {

// Shared data that only the lock protects; the checks catch a reader and a
// writer (or two writers) inside at once.
struct Guarded {
    zCriticalRW lock;
    std::atomic<int> readersIn{0};
    std::atomic<int> writersIn{0};
    std::atomic<int> faults{0};
    long long a = 0;
    long long b = 0;
};

void hammer(Guarded& g, unsigned seed, int rounds) {
    std::mt19937 random(seed);
    for (int i = 0; i < rounds; ++i) {
        int pick = random() % 8;
        if (pick == 0) {
            zAutoCriticalWrite hold(&g.lock);
            if (g.writersIn.fetch_add(1) != 0 || g.readersIn.load() != 0) g.faults++;
            ++g.a;
            {
                zAutoCriticalWrite again(&g.lock); // the writer re-enters
                zAutoCriticalRead andReads(&g.lock);
                ++g.b;
            }
            g.writersIn.fetch_sub(1);
        } else {
            zAutoCriticalRead hold(&g.lock);
            g.readersIn.fetch_add(1);
            if (g.writersIn.load() != 0) g.faults++;
            if (pick == 1) {
                zAutoCriticalRead nested(&g.lock);
                if (g.a != g.b) g.faults++;
            } else if (g.a != g.b) {
                g.faults++;
            }
            g.readersIn.fetch_sub(1);
        }
    }
}

struct Hammer : zThreadMain {
    Hammer(Guarded& g, unsigned seed) : g(g), seed(seed) {}
    int Main(int, char const**) override {
        hammer(g, seed, 3000);
        return 0;
    }
    Guarded& g;
    unsigned seed;
};

} // namespace

TEST(zCriticalRW, ManyThreadsNeverMeetInside) {
    Guarded g;
    std::vector<zThread*> made;
    std::vector<std::thread> foreign;
    for (unsigned i = 0; i < 4; ++i)
        made.push_back(zThread::Factory("rw hammer", new Hammer(g, i + 1), zThread::kDeleteMain, 4));
    for (unsigned i = 0; i < 4; ++i)
        foreign.emplace_back([&g, i] { hammer(g, 100 + i, 3000); });
    for (zThread* t : made) {
        EXPECT_EQ(0, t->WaitForExit());
        delete t;
    }
    for (auto& t : foreign)
        t.join();
    EXPECT_EQ(0, g.faults.load());
    EXPECT_EQ(g.a, g.b);
    EXPECT_GT(g.a, 0);
    EXPECT_EQ(0, g.lock.ReaderCount());
    EXPECT_EQ(0, g.lock.WriterCount());
}

TEST(zCriticalRW, ScopeGuardsRelease) {
    zCriticalRW lock;
    {
        zAutoCriticalWrite w(&lock);
        EXPECT_EQ(1, lock.WriterCount());
    }
    EXPECT_EQ(0, lock.WriterCount());
    {
        zAutoCriticalRead r(&lock);
        EXPECT_EQ(1, lock.ReaderCount());
    }
    EXPECT_EQ(0, lock.ReaderCount());
}
