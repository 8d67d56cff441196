#include "vorbis.hpp"

#include <cstring>
#include <memory>
#include <vector>

#include "byte_order.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace tessaline::tools {

namespace {

// stb_vorbis takes all its memory from this one block, so that a hostile stream cannot make
// it allocate without limit; real encoders' setups need a few hundred kilobytes.
constexpr int kVorbisMemoryBytes = 4 << 20;

// The comment header, checked before stb_vorbis sees it: that decoder trusts its vendor
// length and comment count, and writes outside its memory or reads through a null list when
// they are absurd. A header of more than this many bytes is refused; real ones hold a few
// hundred.
constexpr size_t kMaxCommentHeaderBytes = 512 << 10;

enum class HeaderCheck { kSound, kCutShort, kRefused };

// The second packet of the stream (the comment header), put together from its pages.
HeaderCheck CommentPacket(const uint8_t* stream, size_t size, std::vector<uint8_t>& packet) {
  size_t pos = 0;
  int packetIndex = 0;  // of the packet the next segment belongs to
  while (size - pos >= 27 && std::memcmp(stream + pos, "OggS", 4) == 0) {
    size_t segments = stream[pos + 26];
    if (size - pos < 27 + segments) return HeaderCheck::kCutShort;
    size_t body = pos + 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
      size_t lacing = stream[pos + 27 + i];
      if (size - body < lacing) return HeaderCheck::kCutShort;
      if (packetIndex == 1) {
        packet.insert(packet.end(), stream + body, stream + body + lacing);
        if (packet.size() > kMaxCommentHeaderBytes) return HeaderCheck::kRefused;
      }
      body += lacing;
      if (lacing < 255 && ++packetIndex == 2) return HeaderCheck::kSound;
    }
    pos = body;
  }
  return size - pos < 27 ? HeaderCheck::kCutShort : HeaderCheck::kRefused;
}

// Every length in the comment header lies within the header.
HeaderCheck CheckCommentHeader(const uint8_t* stream, size_t size) {
  std::vector<uint8_t> packet;
  HeaderCheck found = CommentPacket(stream, size, packet);
  if (found != HeaderCheck::kSound) return found;
  if (packet.size() < 7 || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0) {
    return HeaderCheck::kRefused;
  }
  size_t at = 7;
  auto length = [&](uint64_t& out) {
    if (packet.size() - at < 4) return false;
    out = Le32(packet.data() + at);
    at += 4;
    return true;
  };
  uint64_t vendor = 0, count = 0;
  if (!length(vendor) || vendor > packet.size() - at) return HeaderCheck::kRefused;
  at += static_cast<size_t>(vendor);
  if (!length(count) || count > (packet.size() - at) / 4) return HeaderCheck::kRefused;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t comment = 0;
    if (!length(comment) || comment > packet.size() - at) return HeaderCheck::kRefused;
    at += static_cast<size_t>(comment);
  }
  return HeaderCheck::kSound;
}

struct VorbisStream {
  // One block per thread, made once: a pack's worth of files does not allocate it each time.
  // Streams never nest, so one block is enough.
  static char* Memory() {
    thread_local std::unique_ptr<char[]> block{new char[kVorbisMemoryBytes]};
    return block.get();
  }
  stb_vorbis* vorbis = nullptr;
  int error = 0;

  VorbisStream(const uint8_t* stream, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
      error = VORBIS_outofmem;
      return;
    }
    switch (CheckCommentHeader(stream, size)) {
      case HeaderCheck::kSound:
        break;
      case HeaderCheck::kCutShort:
        error = VORBIS_unexpected_eof;
        return;
      case HeaderCheck::kRefused:
        error = VORBIS_invalid_setup;
        return;
    }
    stb_vorbis_alloc alloc{Memory(), kVorbisMemoryBytes};
    vorbis = stb_vorbis_open_memory(stream, static_cast<int>(size), &error, &alloc);
  }
  ~VorbisStream() {
    if (vorbis != nullptr) stb_vorbis_close(vorbis);
  }
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;
};

// Where the walk of the Ogg pages stops: at the end of the bytes, past it (a page cut
// short), or before it (at bytes that are no page).
enum class PageWalk { kEndsAtEnd, kCutShort, kStopsBefore };

PageWalk WalkPages(const uint8_t* stream, size_t size) {
  size_t pos = 0;
  while (size - pos >= 27 && std::memcmp(stream + pos, "OggS", 4) == 0) {
    size_t segments = stream[pos + 26];
    if (size - pos < 27 + segments) return PageWalk::kCutShort;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += stream[pos + 27 + i];
    if (size - pos - 27 - segments < body) return PageWalk::kCutShort;
    pos += 27 + segments + body;
  }
  if (pos == size) return PageWalk::kEndsAtEnd;
  return size - pos < 27 ? PageWalk::kCutShort : PageWalk::kStopsBefore;
}

// stb_vorbis reads zeros past the end of its bytes, so a file cut short shows as a bad setup
// or a missing page; the pages themselves tell which it is.
bool CutShort(int error, const uint8_t* stream, size_t size) {
  if (error == VORBIS_unexpected_eof || error == VORBIS_need_more_data) return true;
  PageWalk walk = WalkPages(stream, size);
  return walk == PageWalk::kCutShort ||
         (walk == PageWalk::kEndsAtEnd && error == VORBIS_missing_capture_pattern);
}

}  // namespace

VorbisCheck CheckOggVorbis(const uint8_t* stream, size_t size) {
  VorbisStream s(stream, size);
  if (s.vorbis == nullptr) {
    return CutShort(s.error, stream, size) ? VorbisCheck::kCutShort : VorbisCheck::kDoesNotDecode;
  }
  // Opening decoded the first block, which only primes the overlap; the next ones give sound.
  for (int packet = 0; packet < 4; ++packet) {
    int channels = 0;
    float** frame = nullptr;
    if (stb_vorbis_get_frame_float(s.vorbis, &channels, &frame) > 0) return VorbisCheck::kDecodes;
  }
  int error = stb_vorbis_get_error(s.vorbis);
  return error == VORBIS__no_error || CutShort(error, stream, size) ? VorbisCheck::kCutShort
                                                                    : VorbisCheck::kDoesNotDecode;
}

DecodedAudio DecodeVorbis(const uint8_t* stream, size_t size) {
  VorbisStream s(stream, size);
  if (s.vorbis == nullptr) {
    return RefusedAudio(
        CutShort(s.error, stream, size) ? "truncated" : "the Ogg Vorbis stream does not decode",
        "Ogg Vorbis");
  }
  stb_vorbis_info info = stb_vorbis_get_info(s.vorbis);
  DecodedAudio out;
  out.format = "Ogg Vorbis";
  out.sampleRate = static_cast<int>(info.sample_rate);
  out.channels = info.channels;
  if (out.channels <= 0 || out.sampleRate <= 0)
    return RefusedAudio("no channels or rate 0", out.format);
  if (info.sample_rate > kMaxSampleRateHz) return RefusedAudio("a sample rate no recording has");
  for (;;) {
    int channels = 0;
    float** frame = nullptr;
    int n = stb_vorbis_get_frame_float(s.vorbis, &channels, &frame);
    if (n <= 0) break;
    if (channels != out.channels) return RefusedAudio("the channel count changes", out.format);
    size_t wanted = out.samples.size() + static_cast<size_t>(n) * channels;
    if (wanted > kMaxDecodedSamples) {
      return RefusedAudio("too long: over six minutes of sound; cut it into shorter files",
                          out.format);
    }
    out.samples.reserve(wanted);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) out.samples.push_back(frame[c][i]);
    }
  }
  if (out.samples.empty()) return RefusedAudio("truncated: no audio", out.format);
  out.ok = true;
  return out;
}

}  // namespace tessaline::tools
