#include "moYCbCrMatrix.h"

bool moYCbCrMatrix::IsNamed(unsigned int code) {
    return code == k709 || code == k601 || code == z4CC("n601") || code == z4CC("p601");
}

unsigned int moYCbCrMatrix::For(unsigned int code, int height) {
    if (code == k709) return k709;
    if (IsNamed(code)) return k601;
    return height >= 720 ? k709 : k601;
}
