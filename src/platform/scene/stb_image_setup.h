// How the app builds stb_image, the picture decoder: every file that calls it includes this header,
// and stb_image.cpp holds its code.
#pragma once

// A header may claim any size, and the decoders allocate for the claimed size before reading a
// pixel: an 80-byte GIF that says 20000 x 20000 asks for gigabytes. No picture the app draws comes
// near 8192 pixels a side (textures of that size are the most a phone's GPU is sure to take), so
// larger ones are refused, by the header check as much as by the decoders.
#define STBI_MAX_DIMENSIONS 8192
// The PNM header reader of this stb_image overflows a signed int on a long run of digits
// (undefined behaviour, found by fuzzing), and no picture of the app is a PNM file, so that format
// is left out.
#define STBI_NO_PNM
#include <stb/stb_image.h>
