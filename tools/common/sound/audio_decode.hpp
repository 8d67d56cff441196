// Sound files decoded to their samples, every channel kept: what import turns into takes and
// what the tools measure. One bounded decoder for every format the file judge accepts, on
// Linux and in the static Windows tools alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoded_audio.hpp"
#include "vorbis.hpp"

namespace tessaline::tools {

DecodedAudio DecodeAudio(const uint8_t* data, size_t size);

}  // namespace tessaline::tools
