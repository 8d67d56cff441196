// import_fixture OUT.ogg: an Ogg Vorbis recording of one tone, for import's checks under Wine.
#include <cstdio>
#include <fstream>

#include "common/doubles/audio_fixtures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: import_fixture OUT.ogg\n");
    return 2;
  }
  std::vector<uint8_t> bytes = tessaline::BuildOggVorbisFile(2, 48000);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
