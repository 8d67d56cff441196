// Debian's stb_vorbis, compiled once here for every tool (the header carries the code).
#include <stb_vorbis.h>
