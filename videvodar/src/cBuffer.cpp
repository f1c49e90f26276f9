#include "cBuffer.h"

cBuffer::~cBuffer() = default;
