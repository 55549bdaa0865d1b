// stb's PNG writer, compiled once for a target that has no Debian libstb (the cross builds).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
