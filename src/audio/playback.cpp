#include "audio/playback.hpp"

#include <cmath>
#include <mutex>

namespace tessaline {

namespace {

// Clamp written so that NaN lands on lo: the settings are read unvalidated (atof accepts
// "nan" and "inf") and host memory may hold anything, and a NaN must not pass a clamp.
inline float ClampOrLow(float x, float lo, float hi) {
  if (x > hi) return hi;
  if (x > lo) return x;
  return lo;
}

}  // namespace

uint8_t PlayBankSound(const SoundOutput& output, const EngineSettings& settings, HostGame& host,
                      SoundBank& bank, float baseVolume, uint32_t character,
                      SoundDecision* decision) {
  if (bank.takes.empty()) return kOutcomeNoSounds;

  uint8_t cameraIndex = host.ReadU8(kActiveCameraIndexAddress);
  uint32_t slotOffset = kCameraSlotStride * (cameraIndex <= 2 ? cameraIndex : 2u);
  HostVec3 camera = ReadVec3(host, kCameraPositionXAddress + slotOffset);
  HostVec3 source = CharacterSourcePosition(host, character);

  float dx = source.x - camera.x;
  float dy = source.y - camera.y;
  float dz = source.z - camera.z;
  // A single-precision root is the double root narrowed: both are correctly rounded.
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  float range = settings.PedRange;
  if (d > range) return kOutcomeBeyondRange;

  // With a range of 0 a source exactly at the camera gives 0/0 here; ClampOrLow makes that
  // (and any NaN range) a fade of 0, so such a sound is inaudible like one at the range edge.
  float fade = ClampOrLow((range - d) / (range * 0.25f), 0.0f, 1.0f);
  float roll = 1.0f / ((d - 3.0f > 0.0f ? d - 3.0f : 0.0f) / 5.0f + 1.0f);
  float dv = fade * roll * baseVolume;

  float fx = host.ReadF32(kCameraFrontXAddress + slotOffset);
  float fy = host.ReadF32(kCameraFrontYAddress + slotOffset);
  float frontLength = std::sqrt(fx * fx + fy * fy);
  float pan = 0.0f;
  if (frontLength > 0.001f && d > 0.5f) {
    float side = (fy * dx - fx * dy) / (frontLength * d);
    // A NaN side (an infinite camera front) pans to the centre.
    pan = side != side ? 0.0f : 0.7f * ClampOrLow(side, -1.0f, 1.0f);
  }

  float effects =
      ClampOrLow(static_cast<float>(host.ReadU8(kEffectsVolumeAddress)) * 0.015625f, 0.0f, 1.0f);
  float v = (effects * settings.Volume) * dv;
  // Written as "not above" so that a NaN volume plays nothing.
  if (!(v > 0.001f)) return kOutcomeTooQuiet;

  // A failing mutex must not throw into the host: the sound is simply not played.
  try {
    output.playbackLock.lock();
  } catch (...) {
    return kOutcomeNoChannel;
  }
  std::lock_guard<std::mutex> hold(output.playbackLock, std::adopt_lock);

  size_t n = bank.takes.size();
  size_t chosen = 0;
  if (n >= 2) {
    uint32_t k = DrawIndex(output.random, static_cast<uint32_t>(n - 1));
    int32_t last = bank.lastIndex;
    chosen = (last == -1 || k < static_cast<uint32_t>(last)) ? k : k + 1u;
    bank.lastIndex = static_cast<int32_t>(chosen);
  }

  const AudioLibrary& audio = output.audio;
  uint32_t channel = audio.BASS_SampleGetChannel(bank.takes[chosen].sample, 0);
  if (channel == 0) {
    if (output.refusedChannels != nullptr) {
      output.refusedChannels->fetch_add(1, std::memory_order_relaxed);
    }
    return kOutcomeNoChannel;
  }

  float gain = DrawReal(output.random, 1.0f - settings.VolumeVariation, 1.0f);
  // A NaN product (NaN variation, or 0 x an infinite volume) is set as silence.
  float volume = ClampOrLow(gain * v, 0.0f, 1.0f);
  audio.BASS_ChannelSetAttribute(channel, kBassAttribVol, volume);
  audio.BASS_ChannelSetAttribute(channel, kBassAttribPan, pan);

  float pitch =
      DrawReal(output.random, 1.0f - settings.PitchVariation, 1.0f + settings.PitchVariation);
  float frequency = pitch * static_cast<float>(kPlayRate);
  // A rate that is not finite, or not above 0 (a PitchVariation of 1 or more can draw one),
  // is left unset: the channel keeps the sample's own rate.
  bool rateSet = std::isfinite(frequency) && frequency > 0.0f;
  if (rateSet) audio.BASS_ChannelSetAttribute(channel, kBassAttribFreq, frequency);
  audio.BASS_ChannelPlay(channel, 0);
  if (decision != nullptr) {
    decision->volume = volume;
    decision->pan = pan;
    decision->frequency = rateSet ? frequency : 0.0f;
    decision->file = bank.takes[chosen].name;
  }
  return kOutcomePlayed;
}

}  // namespace tessaline
