/*
 * Plays sounds on paper: loading decodes bytes to one channel, playing only records a voice with
 * its start, end, rate, volume and pan, and the stereo mix and the event list are worked out from
 * those records afterwards. Times are seconds handed in by the caller. Expected sounds must be
 * announced before their bytes are loaded, because loading is where they are matched. A channel
 * remembers its voice as an index into voices_, which is how a later grant of that channel can cut
 * the voice short. Failing calls return 0 and put the reason in *error.
 */
#include "render_bass/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/sound/audio_decode.hpp"

namespace tessaline::render {

namespace {

using namespace fake;

// Silence kept after the last voice ends; with no voices the mix is just this long.
constexpr double kTailSeconds = 0.25;

// What the library makes of a file's bytes: the real library's acceptance, so that a pack
// previews as the game will play it. The sound is taken mixed down to one channel.
struct Decoded {
  // Starts as refused, so the branches of Decode that only fill in why still end in a refusal.
  LoadOutcome outcome = LoadOutcome::kRefused;
  std::string why;
  uint32_t rate = 0;
  std::vector<float> frames;
};

// Interleaved frames of channels as one channel, the mean of them, as the judge mixes.
std::vector<float> MixDown(const std::vector<float>& interleaved, size_t channels) {
  // The channel count must not be 0, which Decode checks first. The division drops an incomplete
  // last frame.
  std::vector<float> mono(interleaved.size() / channels);
  for (size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
    mono[i] = sum / static_cast<float>(channels);
  }
  return mono;
}

Decoded Decode(const uint8_t* bytes, size_t size) {
  Decoded d;
  AudioFileInfo info = ProbeAudioFile(bytes, size);
  switch (info.verdict) {
    case AudioVerdict::kPlayable:
      d.outcome = LoadOutcome::kLoaded;
      d.rate = info.sampleRate;
      d.frames = std::move(info.samples);
      break;
    case AudioVerdict::kPlayableOpaque: {
      // Ogg Vorbis decodes here; what does not (MP3) is a sample of no length, so that the
      // bank is still as in the game.
      tools::DecodedAudio decoded = tools::DecodeAudio(bytes, size);
      if (decoded.ok && decoded.channels > 0 && decoded.sampleRate > 0) {
        d.outcome = LoadOutcome::kLoaded;
        d.rate = static_cast<uint32_t>(decoded.sampleRate);
        d.frames = MixDown(decoded.samples, static_cast<size_t>(decoded.channels));
        break;
      }
      // The sample is accepted with no frames: it gets a handle and can be played, but adds
      // nothing to the mix.
      d.outcome = LoadOutcome::kUnheard;
      d.why = AudioFormatText(info) + ", which the preview cannot decode";
      if (!decoded.reason.empty()) d.why += " (" + decoded.reason + ")";
      d.rate = info.sampleRate > 0 ? info.sampleRate : kMixRate;
      break;
    }
    case AudioVerdict::kNoDecoder:
      d.why = std::string(AudioVerdictText(info.verdict)) + " (" + AudioFormatText(info) + ")";
      break;
    default:
      d.why = AudioVerdictText(info.verdict);
      break;
  }
  return d;
}

}  // namespace

// The 64-bit FNV-1a hash, wrapping at 64 bits. ExpectedSound's hash must be computed the same way,
// or MatchExpected finds nothing.
uint64_t SoundHash(const uint8_t* bytes, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

void Mixer::Expect(const ExpectedSound& sound) {
  try {
    // The two lists run in parallel: reports_[i] tells what became of expected_[i].
    expected_.push_back(sound);
    reports_.emplace_back();
  } catch (const std::bad_alloc&) {
  }
}

LoadReport Mixer::Report(size_t index) const {
  return index < reports_.size() ? reports_[index] : LoadReport{};
}

int Mixer::MatchExpected(const uint8_t* bytes, size_t size) {
  if (expected_.empty()) return -1;
  const uint64_t hash = SoundHash(bytes, size);
  for (size_t i = 0; i < expected_.size(); ++i) {
    // An entry that already has a result is passed over, so two expected sounds with identical
    // bytes are matched in turn: the first load takes the first, the second load the other.
    if (reports_[i].outcome == LoadOutcome::kNotOffered && expected_[i].size == size &&
        expected_[i].hash == hash) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int32_t Mixer::Init(int32_t* error) {
  if (library_.initialised) {
    *error = kErrorAlready;
    return 0;
  }
  library_.initialised = true;
  *error = kErrorNone;
  return 1;
}

uint32_t Mixer::LoadSample(int32_t mem, const void* file, uint64_t offset, uint32_t length,
                           uint32_t max, uint32_t flags, int32_t* error) {
  *error = library_.CheckLoad(mem, file, max);
  // Leaves before the bytes are touched, so a call with bad arguments is not counted as an
  // attempt.
  if (*error != kErrorNone) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(file) + offset;
  ++attempts_;
  try {
    int expected = MatchExpected(bytes, length);
    Decoded decoded = Decode(bytes, length);
    // Recorded before the refusal below, so that the report can say why an expected sound was
    // turned down.
    if (expected >= 0) reports_[expected] = LoadReport{decoded.outcome, decoded.why};
    if (decoded.outcome == LoadOutcome::kRefused) return *error = kErrorFormat, 0;
    FakeLibrary<Kept>::Sample sample;
    sample.rate = decoded.rate;
    sample.frameCount = static_cast<uint32_t>(decoded.frames.size());
    sample.max = max;
    sample.flags = flags;
    sample.payload.frames = std::move(decoded.frames);
    // Stays -1 for bytes nobody announced; Events then leaves category, slot and file unset.
    sample.payload.expected = expected;
    return library_.Add(std::move(sample));
  } catch (const std::bad_alloc&) {
    return *error = kErrorMemory, 0;
  }
}

uint32_t Mixer::GetChannel(uint32_t handle, double now, int32_t* error) {
  Granted granted = library_.GetChannel(handle, now);
  if (granted.overridden.sound >= 0) {
    // The sound taken over ends here.
    Voice& old = voices_[granted.overridden.sound];
    // Mix stops at this end. A voice running from 2.0 to 2.5 whose channel is taken at 2.2 now
    // lasts 0.2 s; the max keeps a duration from going negative.
    old.end = std::max(old.start, now);
    old.cut = true;
  }
  *error = granted.error;
  return granted.channel;
}

int32_t Mixer::SetAttribute(uint32_t handle, uint32_t attrib, float value, int32_t* error) {
  *error = library_.SetAttribute(handle, attrib, value);
  return *error == kErrorNone ? 1 : 0;
}

int32_t Mixer::Play(uint32_t handle, double now, const Tag& tag, int32_t* error) {
  FakeLibrary<Kept>::Sample* sample = nullptr;
  Channel* channel = library_.FindChannel(handle, &sample);
  if (channel == nullptr) return *error = kErrorHandle, 0;
  *error = kErrorNone;
  if (Playing(*channel, now)) return 1;  // without restart a playing sound simply goes on
  Voice voice;
  voice.sample = library_.HandleOf(*sample);
  // Volume and pan are fixed for the voice here, so later attribute changes do not reach it. A
  // negative or non-finite volume becomes silence and a non-finite pan the centre; volume has no
  // upper limit.
  voice.volume = std::max(0.0f, std::isfinite(channel->volume) ? channel->volume : 0.0f);
  voice.pan = std::isfinite(channel->pan) ? std::clamp(channel->pan, -1.0f, 1.0f) : 0.0f;
  try {
    voice.tag = tag;
    // Stored before the channel is started, so that running out of memory leaves the channel as it
    // was.
    voices_.push_back(std::move(voice));
  } catch (const std::bad_alloc&) {
    return *error = kErrorMemory, 0;
  }
  library_.Start(*channel, *sample, now, 1.0, false);
  channel->sound = static_cast<int32_t>(voices_.size() - 1);
  Voice& started = voices_.back();
  // Start sets the channel's times, so they can only be copied after it.
  started.start = channel->start;
  started.rate = PlaybackRate(*channel, *sample);
  started.end = channel->end;
  return 1;
}

void Mixer::MarkHostStep(double now, const Tag& tag) {
  try {
    hostSteps_.emplace_back(now, tag);
  } catch (const std::bad_alloc&) {
  }
}

std::vector<tools::TimelineEvent> Mixer::Events() const {
  std::vector<tools::TimelineEvent> events;
  for (const Voice& v : voices_) {
    tools::TimelineEvent e;
    e.start = v.start;
    e.duration = v.end - v.start;
    e.character = v.tag.character;
    e.ground = v.tag.ground;
    // The lookup is not tested for null: a sample must stay in the library as long as a voice
    // names it.
    const int expected = library_.Find(v.sample)->payload.expected;
    if (expected >= 0) {
      const ExpectedSound& named = expected_[expected];
      e.category = named.category;
      e.slot = named.slot;
      e.file = named.file;
    }
    e.volume = v.volume;
    e.pan = v.pan;
    e.frequency = static_cast<float>(v.rate);
    e.cut = v.cut;
    events.push_back(e);
  }
  for (const auto& [when, tag] : hostSteps_) {
    tools::TimelineEvent e;
    e.start = when;
    e.character = tag.character;
    e.ground = tag.ground;
    e.kind = "host";
    e.frequency = 0;
    events.push_back(e);
  }
  // Stable, so events with equal starts keep their order, voices before host steps.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  return events;
}

std::vector<float> Mixer::Mix() const {
  double end = 0;
  for (const Voice& v : voices_) end = std::max(end, v.end);
  size_t frames = static_cast<size_t>(std::ceil((end + kTailSeconds) * kMixRate));
  std::vector<float> out(frames * 2, 0.0f);
  for (const Voice& v : voices_) {
    const FakeLibrary<Kept>::Sample& s = *library_.Find(v.sample);

    // The centre plays both sides at full volume, and panning only lowers the far side: pan 0.5
    // gives left 0.5 and right 1.0 times the volume.
    float left = v.volume * std::min(1.0f, 1.0f - v.pan);
    float right = v.volume * std::min(1.0f, 1.0f + v.pan);
    size_t first = static_cast<size_t>(std::ceil(std::max(0.0, v.start) * kMixRate));
    size_t last = std::min(frames, static_cast<size_t>(std::ceil(v.end * kMixRate)));
    for (size_t n = first; n < last; ++n) {
      // Position in the sample, in its frames, at this output frame.
      double pos = (n / static_cast<double>(kMixRate) - v.start) * v.rate;
      if (pos < 0) continue;
      size_t i = static_cast<size_t>(pos);
      // Interpolation needs the following frame, so playback stops at the last one. A sample with
      // no frames stops at once. At half the mix rate, output frame 3 after the start has pos 1.5,
      // midway between frames 1 and 2.
      if (i + 1 >= s.frameCount) break;
      float frac = static_cast<float>(pos - i);
      const std::vector<float>& frames = s.payload.frames;
      float value = frames[i] + (frames[i + 1] - frames[i]) * frac;
      // Overlapping voices add up without a limit, so values may pass 1.0 until the encoder's gain
      // and clamp.
      out[n * 2] += value * left;
      out[n * 2 + 1] += value * right;
    }
  }
  return out;
}

double ListeningGainDb(double peak) {
  // Written as !(peak > 0) so that NaN is caught along with zero and negative peaks; these get 0
  // dB, no change. A peak of 0.5 gets about 6 dB more than a peak of 1.0.
  if (!(peak > 0) || !std::isfinite(peak)) return 0;
  return kListeningPeakDb - 20 * std::log10(peak);
}

std::vector<uint8_t> EncodeStereoWav(const std::vector<float>& interleaved, double gain,
                                     size_t* clipped) {
  std::vector<uint8_t> pcm(interleaved.size() * 2);
  size_t over = 0;
  for (size_t i = 0; i < interleaved.size(); ++i) {
    // The gain is a plain factor, not decibels, so ListeningGainDb's result has to be converted
    // first.
    float x = static_cast<float>(interleaved[i] * gain);
    // Counted before the clamp and per value, so a frame over on both sides counts twice.
    if (x > 1.0f || x < -1.0f) ++over;
    int16_t v = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
    pcm[2 * i] = static_cast<uint8_t>(v);
    // Low byte first, as WAV requires. The unsigned cast makes the shift work on the bit pattern:
    // -2 is 0xFFFE and is stored as FE FF.
    pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  if (clipped != nullptr) *clipped = over;
  WavFormat format;
  format.channels = 2;
  format.sampleRate = kMixRate;
  format.bitsPerSample = 16;
  format.blockAlign = 4;
  return BuildWav(format, pcm.data(), pcm.size());
}

}  // namespace tessaline::render
