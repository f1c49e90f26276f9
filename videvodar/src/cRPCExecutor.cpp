#include "cRPCExecutor.h"

cRPCExecutor::~cRPCExecutor() = default;

void cRPCExecutor::RPC_DataSent() {}
