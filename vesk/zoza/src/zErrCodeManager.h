#pragma once

// Where each module declares the range of its error codes.
class zErrCodeManager {
public:
    // The ranges are declarations only: nothing is kept. Answers 0.
    static int RegisterCodeRange(int first, int last, char const* name);
    static void FreeMemory();
};
