// The one translation unit that holds stb_image's code. It is its own file so that the sanitizer
// builds can compile it apart (see the top CMakeLists.txt).
#define STB_IMAGE_IMPLEMENTATION
#include "platform/scene/stb_image_setup.h"
