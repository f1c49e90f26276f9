#pragma once

#include <memory>
#include <vector>

#include "moMovie.h"
#include "zRecord.h"

class moOutputAccessor;
class zCriticalRW;

// Common base of writing movies: keeps the write streams, the outputs the
// movie sends to, and the reader/writer lock that holds that list steady while
// a sample is written. Writers implement BeginOutput and EndOutput.
class moBaseWriteMovie : public moMovie {
public:
    moBaseWriteMovie();
    ~moBaseWriteMovie() override;

    // A write stream for every enabled media record of the preset.
    int CreateStreams(const zRecord& preset) override;
    // The first write stream whose encoded 'type' is kind, with a reference
    // added; -22 without out, -1009 when none.
    int GetWriteStreamForType(int kind, moStream** out) override;
    // Begins every enabled output (first failure ends), then keeps a copy of
    // outputs whatever happened. Runs before writing starts: no lock.
    int BeginWritingFromDestination(const zRecord& outputs, const zRecord* settings,
                                    zRecord& result) override;
    // Adds (1), removes (2) or re-enables (3) one output under the outputs
    // lock taken for writing; -1011 for any other update.
    int UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
                     mo_output_update update) override;
    bool IsOutputActive(mo_output type) override;

    // Whether an output of that type is kept and enabled; no lock of its own.
    virtual bool IsWritingType(mo_output type);
    // A write stream brackets each sample it writes with these, so that the
    // outputs never change under a write.
    virtual void BeginStreamWrite();
    virtual void EndStreamWrite();
    // The writer starts sending to that output and reports in result.
    virtual int BeginOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result) = 0;
    // The writer stops sending to that output; stored is the movie's record of it.
    virtual int EndOutput(const moOutputAccessor& output, moOutputAccessor& stored, zRecord& result) = 0;

    // A copy of the output at index into out's record (out must be bound):
    // 0, -22 when out is unbound, -1010 past the end.
    int get_output_at(int index, moOutputAccessor& out);
    void WriteLock();
    void WriteUnlock();

protected:
    // The kept outputs; read or change them only under the outputs lock.
    zRecord& OutputsRecord() { return fOutputs; }
    unsigned WriteStreamCount() const { return static_cast<unsigned>(fWriteStreams.size()); }
    // No reference added; null past the end.
    moStream* WriteStreamAt(unsigned index) const {
        return index < fWriteStreams.size() ? fWriteStreams[index] : nullptr;
    }

private:
    zRecord fOutputs;
    std::unique_ptr<zCriticalRW> fOutputsLock;
    // One reference each.
    std::vector<moStream*> fWriteStreams;
};
