!!ARBfp1.0
# Two view pixels half an output pixel either side of the texel's centre
# become one '2vuy' pair (Cb Y0 Cr Y1 in memory: B, G, R, A of the texel).
# Video-range BT.709 (HD pictures). env[0].x: half an output pixel in view pixels.
PARAM half = program.env[0];
PARAM ky = { 0.183, 0.614, 0.062, 0.0627451 };
PARAM kcb = { -0.101, -0.338, 0.439, 0.5019608 };
PARAM kcr = { 0.439, -0.399, -0.040, 0.5019608 };
TEMP at, p0, p1, avg, out;
MOV at, fragment.texcoord[0];
SUB at.x, at.x, half.x;
TEX p0, at, texture[0], RECT;
ADD at.x, at.x, half.x;
ADD at.x, at.x, half.x;
TEX p1, at, texture[0], RECT;
ADD avg, p0, p1;
MUL avg, avg, 0.5;
DP3 out.g, p0, ky;
ADD out.g, out.g, ky.w;
DP3 out.a, p1, ky;
ADD out.a, out.a, ky.w;
DP3 out.b, avg, kcb;
ADD out.b, out.b, kcb.w;
DP3 out.r, avg, kcr;
ADD out.r, out.r, kcr.w;
MOV result.color, out;
END
