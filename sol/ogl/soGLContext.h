#pragma once

// The OpenGL context scene drawing runs in when no device context is given:
// one compatibility context on the surfaceless EGL display (Mesa's software
// device where there is no GPU), made current on the calling thread.
namespace soGLContext {

// 0 once a context is current on this thread, -1 when none can be made.
int MakeCurrent();
// Releases the context from this thread.
void Release();

} // namespace soGLContext
