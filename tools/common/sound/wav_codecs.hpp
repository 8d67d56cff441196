// The recordings import reads beyond what the audio library plays: WAV holding IMA ADPCM,
// µ-law or A-law, and RF64 (the WAV header for files past 4 GiB, which some recorders always
// write) holding any of these or PCM or float. The judge of sound files still says what the
// library makes of such a file; only import turns them into takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_decode.hpp"

namespace tessaline::tools {

// What import decodes: these codecs first, then everything DecodeAudio takes. FLAC and MP3
// are refused with the way that works ("export it as WAV or Ogg").
DecodedAudio DecodeRecording(const uint8_t* data, size_t size);

}  // namespace tessaline::tools
