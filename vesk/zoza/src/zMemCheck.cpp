#include "zMemCheck.h"

extern "C" {
void zMemCheck_Mark() {}
void zMemCheck_CheckNow() {}
void zMemCheck_ReportOnExit(bool) {}
void zMemCheck_ReportFromMark(bool) {}
void zMemCheck_SetCallback(void (*)(long, bool, long)) {}
}
