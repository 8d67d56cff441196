// Ogg Vorbis streams through Debian's stb_vorbis, compiled in, with the limits a hostile
// stream needs: whether a stream plays, and its samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoded_audio.hpp"

namespace tessaline::tools {

// Whether an Ogg Vorbis stream plays: its headers parse and its first audio decodes.
enum class VorbisCheck { kDecodes, kCutShort, kDoesNotDecode };
VorbisCheck CheckOggVorbis(const uint8_t* stream, size_t size);

// The samples of an Ogg Vorbis stream, every channel kept.
DecodedAudio DecodeVorbis(const uint8_t* stream, size_t size);

}  // namespace tessaline::tools
