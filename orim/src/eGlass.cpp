#include "eGlass.h"

#include "eSash.h"

void eGlass::State_CloseRequest() {
    State_CloseResponse(true);
}

void eGlass::State_CloseResponse(bool mayClose) {
    if (fSash) fSash->StateGlass_CloseResponse(this, mayClose);
}

int eGlass::Ticker_Start(int intervalMs) {
    return fSash ? fSash->Ticker_Start(intervalMs, this) : -1;
}

void eGlass::Ticker_Stop() {
    if (fSash) fSash->Ticker_Stop();
}

int eGlass::OneShot_Start(int delayMs) {
    return fSash ? fSash->OneShot_Start(delayMs, this) : -1;
}
