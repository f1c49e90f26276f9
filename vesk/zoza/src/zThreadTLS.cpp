#include "zThreadTLS.h"

zThreadTLS::~zThreadTLS() = default;
