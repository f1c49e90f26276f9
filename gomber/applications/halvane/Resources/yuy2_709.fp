!!ARBfp1.0
# Two view pixels half an output pixel either side of the texel's centre
# become one 'yuvs' pair (Y0 Cb Y1 Cr in memory: B, G, R, A of the texel).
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
DP3 out.b, p0, ky;
ADD out.b, out.b, ky.w;
DP3 out.r, p1, ky;
ADD out.r, out.r, ky.w;
DP3 out.g, avg, kcb;
ADD out.g, out.g, kcb.w;
DP3 out.a, avg, kcr;
ADD out.a, out.a, kcr.w;
MOV result.color, out;
END
