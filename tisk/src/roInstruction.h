#pragma once

#include "moMediaRecord.h"
#include "roRenderPlug.h"

class roRenderer;

// One step of a render pass: clear the device, let a renderer fill its outputs
// from nothing (a source) or combine its inputs into its outputs (a mix,
// transition or filter). Instructions are pooled by roInstructionGroup and
// reused from pass to pass, so their input arrays only grow.
class roInstruction {
public:
    enum : int {
        kClear = 1,
        kSourceRender = 3,
        kComposite = 5,
        kInactive = 6,
    };
    // Buffer id of the output device itself.
    static constexpr int kDeviceID = -1;
    static constexpr int kInitialInputCapacity = 5;
    static constexpr int kMaxOutputs = 2;

    roInstruction();
    ~roInstruction();
    roInstruction(const roInstruction&) = delete;
    roInstruction& operator=(const roInstruction&) = delete;

    // Back to an inactive instruction without links, inputs, outputs or
    // renderer. Ids, formats and the other plug values stay as they are: the
    // filler sets them again.
    void Reset();
    // Room for n inputs; the input contents are lost when the arrays grow.
    void AllocateInputs(int n);

    int kind = kInactive;
    roInstruction* previous = nullptr;
    roInstruction* next = nullptr;
    int sampleCount = 0;
    roRenderer* renderer = nullptr; // not owned
    int status = 0;
    int inputCount = 0;
    int outputCount = 0;
    int* inputIDs = nullptr;
    moMediaRecord* inputFormats = nullptr;
    ro_render_plug* inputPlugs = nullptr;
    int* inputFlags = nullptr;
    int outputIDs[kMaxOutputs] = {0, 0};
    moMediaRecord outputFormats[kMaxOutputs];
    ro_render_plug outputPlugs[kMaxOutputs];
    int outputFlags[kMaxOutputs] = {0, 0};
    ro_render_settings settings;
    int inputCapacity = 0;

private:
    void free_inputs();
};

// The instruction pool of one render session and the chain of the pass in
// progress. Instructions are handed out in pool order; the chain starts with
// the first one handed out since RestoreAll.
class roInstructionGroup {
public:
    roInstructionGroup();
    ~roInstructionGroup();
    roInstructionGroup(const roInstructionGroup&) = delete;
    roInstructionGroup& operator=(const roInstructionGroup&) = delete;

    // The next pooled instruction, appended to the chain.
    roInstruction* GetInstruction();
    // The next pooled instruction, outside the chain.
    roInstruction* GetUninsertedInstruction();
    // Appends a handed-out instruction; null is ignored.
    void InsertInstruction(roInstruction* instruction);
    roInstruction* GetStartOfChain() const { return m_pool[0]; }
    // Resets every handed-out instruction and empties the chain.
    void RestoreAll();

    int HandedOut() const { return m_handedOut; }
    int PoolSize() const { return static_cast<int>(m_count); }

private:
    roInstruction* take();

    roInstruction** m_pool;
    unsigned m_count = 0;
    unsigned m_capacity = 0;
    int m_handedOut = 0;
    roInstruction* m_tail = nullptr;
};
