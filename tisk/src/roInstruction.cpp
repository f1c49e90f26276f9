#include "roInstruction.h"

roInstruction::roInstruction() {
    AllocateInputs(kInitialInputCapacity);
    for (int i = 0; i < kMaxOutputs; ++i)
        outputPlugs[i].format = &outputFormats[i];
    Reset();
}

roInstruction::~roInstruction() {
    free_inputs();
}

void roInstruction::free_inputs() {
    delete[] inputIDs;
    delete[] inputFormats;
    delete[] inputPlugs;
    delete[] inputFlags;
    inputIDs = nullptr;
    inputFormats = nullptr;
    inputPlugs = nullptr;
    inputFlags = nullptr;
    inputCapacity = 0;
}

void roInstruction::AllocateInputs(int n) {
    if (n <= inputCapacity) return;
    free_inputs();
    inputIDs = new int[n]();
    inputFormats = new moMediaRecord[n];
    inputPlugs = new ro_render_plug[n];
    inputFlags = new int[n]();
    inputCapacity = n;
    for (int i = 0; i < n; ++i)
        inputPlugs[i].format = &inputFormats[i];
}

void roInstruction::Reset() {
    kind = kInactive;
    sampleCount = 0;
    previous = nullptr;
    next = nullptr;
    inputCount = 0;
    outputCount = 0;
    status = 0;
    renderer = nullptr;
    for (int i = 0; i < inputCapacity; ++i) {
        ro_render_plug& plug = inputPlugs[i];
        plug.format = &inputFormats[i];
        plug.buffer = nullptr;
        plug.horizontalScale = 1.0f;
        plug.verticalScale = 1.0f;
        inputFlags[i] = 0;
    }
    for (int i = 0; i < kMaxOutputs; ++i) {
        outputPlugs[i].buffer = nullptr;
        outputPlugs[i].horizontalScale = 1.0f;
        outputPlugs[i].verticalScale = 1.0f;
        outputFlags[i] = 0;
    }
}

namespace {
constexpr unsigned kInitialPoolRoom = 40;
constexpr unsigned kInitialPoolFill = 19;
} // namespace

roInstructionGroup::roInstructionGroup()
    : m_pool(new roInstruction*[kInitialPoolRoom]), m_capacity(kInitialPoolRoom) {
    for (unsigned i = 0; i < kInitialPoolFill; ++i)
        m_pool[m_count++] = new roInstruction;
}

roInstructionGroup::~roInstructionGroup() {
    for (unsigned i = 0; i < m_count; ++i)
        delete m_pool[i];
    delete[] m_pool;
}

roInstruction* roInstructionGroup::take() {
    if (static_cast<unsigned>(m_handedOut) == m_count) {
        if (m_count == m_capacity) {
            const unsigned room = m_capacity * 2;
            auto** grown = new roInstruction*[room];
            for (unsigned i = 0; i < m_count; ++i)
                grown[i] = m_pool[i];
            delete[] m_pool;
            m_pool = grown;
            m_capacity = room;
        }
        m_pool[m_count++] = new roInstruction;
    }
    roInstruction* instruction = m_pool[m_handedOut++];
    instruction->previous = nullptr;
    return instruction;
}

roInstruction* roInstructionGroup::GetInstruction() {
    roInstruction* instruction = take();
    InsertInstruction(instruction);
    return instruction;
}

roInstruction* roInstructionGroup::GetUninsertedInstruction() {
    return take();
}

void roInstructionGroup::InsertInstruction(roInstruction* instruction) {
    if (instruction == nullptr) return;
    instruction->previous = m_tail;
    instruction->next = nullptr;
    if (m_tail != nullptr) m_tail->next = instruction;
    m_tail = instruction;
}

void roInstructionGroup::RestoreAll() {
    for (int i = 0; i < m_handedOut; ++i)
        m_pool[i]->Reset();
    m_handedOut = 0;
    m_tail = nullptr;
}
