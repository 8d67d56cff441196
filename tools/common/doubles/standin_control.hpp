// The project's own stand-in for the audio library: what it records and how a test or a
// tool drives it. The library exports the six audio entry points and, beside them, the
// StandIn_* control functions below (undecorated names, the same calling convention).
//
// Behaviour:
// - BASS_Init answers what StandIn_Configure set (default 1). It counts as initialised
//   afterwards unless it answered 0 with an error other than 14 (already initialised).
// - BASS_SampleLoad takes memory only (mem != 0): the length bytes at file + offset must be
//   a PCM RIFF/WAVE file (8 or 16 bit, mono or stereo); the sound data is copied, so the
//   caller may free its buffer at once. max must be 1..65535. Handles count up from
//   0x10001; 0 and an error on refusal.
// - BASS_SampleGetChannel gives a new handle (counting up from 0x1000001) for one of the
//   sample's max playback slots: a free slot first (never used, never played, or its sound
//   finished), else, with flag 0x20000, the slot that started playing first is overridden
//   (its old handle dies); else 0. A sound lasts frameCount / frequency, measured from its
//   BASS_ChannelPlay with the frequency in force then (the sample's own rate unless a
//   finite positive attribute 1 was set).
// - BASS_ChannelSetAttribute stores attribute 1, 2 or 3 on a live channel, whatever the
//   value; other attributes and dead handles answer 0.
// - BASS_ChannelPlay starts a live channel (restart or not); 0 for a dead handle.
// - BASS_ErrorGetCode answers the error of the last call (process-wide, not per thread).
// - Every call, BASS_ErrorGetCode included, is appended to the log (at most kLogLimit
//   records). When the environment variable STANDIN_BASS_LOG names a file at the first
//   call (or the first call after StandIn_Reset), each record is also appended to that file as one
//   text line, the same text StandIn_LogEntry gives:
//     Init device=-1 freq=44100 flags=0x0 -> 1 error=0
//     SampleLoad mem=1 length=4140 max=4 flags=0x20000 -> 65537 error=0
//     SampleLoad mem=1 length=12 max=4 flags=0x20000 -> 0 error=5 (not a RIFF/WAVE file)
//     SampleGetChannel sample=65537 onlyNew=0 -> 16777217 error=0 overrides=16777216
//     ChannelSetAttribute channel=16777217 attrib=2 value=0.5 bits=0x3f000000 -> 1 error=0
//     ChannelPlay channel=16777217 restart=0 -> 1 error=0
//     ErrorGetCode -> 14
//     SampleFree sample=65537 -> 1 error=0
//   ("overrides=" only when a playing channel was taken over.)
//   STANDIN_BASS_LOG_LIMIT, read at the same moment, keeps at most that many records (for a
//   long run whose memory must stay flat); StandIn_CallCount(call) counts every call of a
//   kind all the same.
// - BASS_SampleFree frees a sample: its handle and its channels' handles die (error 3 after).
// The variant bass_noplay.dll is the same library without BASS_ChannelPlay, and
// bass_nofree.dll the same without BASS_SampleFree.
#pragma once

#include <cstdint>

#include "fake_audio.hpp"

#define STANDIN_STDCALL TESSALINE_STDCALL

namespace tessaline::standin {

// The error codes, the call kinds and the Record of the log are the fake libraries' own.
using namespace fake;

struct SampleInfo {
  uint32_t channels, sampleRate, bitsPerSample;
  uint32_t dataSize, frameCount;
  uint32_t max, flags;
  uint32_t checksum;  // FNV-1a of the copy the library holds, computed when asked
};

struct ChannelInfo {
  uint32_t sample;
  float volume, pan, frequency;  // stored attributes (defaults 1, 0, the sample's rate)
  int32_t live;                  // the handle is still valid
  int32_t playing;               // started and not yet finished at the current clock
  double startedMs;              // clock at BASS_ChannelPlay, -1 before
};

// Control entry points, by name.
using ResetFn = void(STANDIN_STDCALL*)();                                  // "StandIn_Reset"
using ConfigureFn = void(STANDIN_STDCALL*)(int32_t, int32_t);              // "StandIn_Configure"
using SetClockFn = void(STANDIN_STDCALL*)(int64_t);                        // "StandIn_SetClock"
using LogCountFn = uint32_t(STANDIN_STDCALL*)();                           // "StandIn_LogCount"
using LogRecordFn = int32_t(STANDIN_STDCALL*)(uint32_t, Record*);          // "StandIn_LogRecord"
using LogEntryFn = uint32_t(STANDIN_STDCALL*)(uint32_t, char*, uint32_t);  // "StandIn_LogEntry"
using SampleInfoFn = int32_t(STANDIN_STDCALL*)(uint32_t, SampleInfo*);     // "StandIn_SampleInfo"
using ChannelInfoFn = int32_t(STANDIN_STDCALL*)(uint32_t, ChannelInfo*);   // "StandIn_ChannelInfo"
using CallCountFn = uint32_t(STANDIN_STDCALL*)(uint32_t);                  // "StandIn_CallCount"

// StandIn_Reset: forgets every sample, channel and record and the configuration; the
//   library counts as not initialised; the clock is the real one again.
// StandIn_Configure(initResult, initError): what BASS_Init answers, and the error it leaves
//   when it answers 0.
// StandIn_SetClock(ms): ms >= 0 fixes the clock the playing times are measured by at ms;
//   a negative value returns to the real monotonic clock.
// StandIn_LogCount: records so far. StandIn_LogRecord(i, out): 1 and the record, or 0.
// StandIn_LogEntry(i, buffer, size): the record's text line without a line end, cut to
//   size - 1 characters and terminated; returns the full length (0: no such record).
// StandIn_SampleInfo / StandIn_ChannelInfo: 1 and the state of a sample or channel
//   handle, or 0 when the library never gave it out.

// The control table of a loaded stand-in, filled through any symbol lookup
// (lookup(name) -> void*). True when every name was found.
struct Control {
  ResetFn Reset = nullptr;
  ConfigureFn Configure = nullptr;
  SetClockFn SetClock = nullptr;
  LogCountFn LogCount = nullptr;
  LogRecordFn LogRecord = nullptr;
  LogEntryFn LogEntry = nullptr;
  SampleInfoFn SampleInfo = nullptr;
  ChannelInfoFn ChannelInfo = nullptr;
};

template <typename Lookup>
bool BindControl(Control& control, Lookup lookup) {
  control.Reset = reinterpret_cast<ResetFn>(lookup("StandIn_Reset"));
  control.Configure = reinterpret_cast<ConfigureFn>(lookup("StandIn_Configure"));
  control.SetClock = reinterpret_cast<SetClockFn>(lookup("StandIn_SetClock"));
  control.LogCount = reinterpret_cast<LogCountFn>(lookup("StandIn_LogCount"));
  control.LogRecord = reinterpret_cast<LogRecordFn>(lookup("StandIn_LogRecord"));
  control.LogEntry = reinterpret_cast<LogEntryFn>(lookup("StandIn_LogEntry"));
  control.SampleInfo = reinterpret_cast<SampleInfoFn>(lookup("StandIn_SampleInfo"));
  control.ChannelInfo = reinterpret_cast<ChannelInfoFn>(lookup("StandIn_ChannelInfo"));
  return control.Reset && control.Configure && control.SetClock && control.LogCount &&
         control.LogRecord && control.LogEntry && control.SampleInfo && control.ChannelInfo;
}

}  // namespace tessaline::standin
