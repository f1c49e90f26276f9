#pragma once

// Instruction-set level the kernels run at. It is taken once from the processor;
// tests lower it to compare the baseline build of each kernel with the AVX2 one.

enum pkLevel : int {
    pkLevelBaseline = 0, // x86-64 baseline (SSE2)
    pkLevelAvx2 = 1,
};

// The highest level the processor supports.
pkLevel pkDetectedLevel();
// The level the kernels use now.
pkLevel pkCurrentLevel();
// Selects a level, never above the detected one; answers the level in use.
pkLevel pkSetLevel(pkLevel level);
