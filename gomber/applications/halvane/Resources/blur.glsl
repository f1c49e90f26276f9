<?xml version="1.0" encoding="UTF-8"?>
<!-- The blur transition's shaders. The quad is drawn at +-3.6 x +-2.4; the
     vertex program maps it over the whole viewport. "blur9" blurs picture A
     (samplerA) by maxBlurScale * t into the off-screen image; "blur9_2nd"
     fades from that image (samplerB) to picture B (samplerA), which sharpens
     as t reaches 1. -->
<programs>
<program name="vertex">void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = vec4(gl_Vertex.x / 3.6, gl_Vertex.y / 2.4, 0.0, 1.0);
}</program>
<program name="blur9">#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect samplerA;
uniform vec2 offsets[9];
uniform float maxBlurScale;
uniform float t;
void main() {
  float radius = maxBlurScale * t;
  vec4 sum = vec4(0.0);
  for (int i = 0; i &lt; 9; ++i) sum += texture2DRect(samplerA, gl_TexCoord[0].st + offsets[i] * radius);
  gl_FragColor = sum / 9.0;
}</program>
<program name="blur9_2nd">#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect samplerA;
uniform sampler2DRect samplerB;
uniform vec2 offsets[9];
uniform float maxBlurScale;
uniform float t;
void main() {
  float radius = maxBlurScale * (1.0 - t);
  vec4 sum = vec4(0.0);
  for (int i = 0; i &lt; 9; ++i) sum += texture2DRect(samplerA, gl_TexCoord[0].st + offsets[i] * radius);
  gl_FragColor = mix(texture2DRect(samplerB, gl_TexCoord[0].st), sum / 9.0, t);
}</program>
</programs>
