#include "gxBasket.h"

#include "bWorkerThread.h"
#include "gxEventDocLog.h"
#include "zIDGenerator.h"

gxBasket::gxBasket()
    : fID(static_cast<int>(zIDGenerator::Generate('b'))), fWorker(std::make_unique<bWorkerThread>()),
      fMetrics(new gxEventDocLog(fID)) {}

gxBasket::~gxBasket() {
    // The worker stops before anything its queued work may use goes away.
    fWorker->StopThread();
    fMetrics->Release();
}

zMetricsXI* gxBasket::Metrics() const {
    return fMetrics;
}
