// The stand-in audio library: the recorder checking every call as the real library would,
// behind the audio exports (fake_audio_exports.cpp) and the StandIn_* control functions
// (standin_control.hpp has the behaviour).
#include "common/doubles/fake_recorder.hpp"
#include "common/doubles/standin_control.hpp"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C"  // names and decoration come from the .def file
#else
// Default visibility keeps these symbols exported even when the library is built with hidden
// visibility.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tessaline::fake {
namespace {

// Used both for the first construction and for every StandIn_Reset, so a reset recorder still
// takes its logging setting from the environment.
RecorderOptions StandInOptions() {
  RecorderOptions options;
  options.logFromEnvironment = true;
  return options;
}

Recorder& StandIn() {
  // Built on the first call from any export, with initialisation that is thread-safe under C++11
  // rules.
  static Recorder recorder(StandInOptions());
  return recorder;
}

}  // namespace

// Hands out the same recorder that the StandIn_* functions use, so a call made through this
// interface and a later count or log query meet in one object.
FakeAudio& Exported() {
  return StandIn();
}

}  // namespace tessaline::fake

using namespace tessaline::fake;

STANDIN_EXPORT void STANDIN_STDCALL StandIn_Reset() {
  StandIn().Reset(StandInOptions());
}

STANDIN_EXPORT void STANDIN_STDCALL StandIn_Configure(int32_t initResult, int32_t initError) {
  StandIn().Configure(initResult, initError);
}

STANDIN_EXPORT void STANDIN_STDCALL StandIn_SetClock(int64_t ms) {
  StandIn().SetClock(ms);
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_CallCount(uint32_t call) {
  return static_cast<uint32_t>(StandIn().CallCount(call));
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_LogCount() {
  return StandIn().RecordCount();
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_LogRecord(uint32_t index, Record* out) {
  // The bool becomes a plain 1 or 0, so callers across the C boundary need no C++ bool.
  return StandIn().RecordAt(index, out) ? 1 : 0;
}

// Returns 0 both when no record is found at index and when formatting throws; otherwise the result
// is whatever CopyCut returns.
STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_LogEntry(uint32_t index, char* buffer,
                                                         uint32_t size) {
  Record r{};
  if (!StandIn().RecordAt(index, &r)) return 0;
  // An exception must not leave a C-linkage export, whose caller may be unable to unwind it.
  try {
    return CopyCut(FormatRecord(r), buffer, size);
  } catch (...) {
    return 0;
  }
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_SampleInfo(uint32_t handle,
                                                          tessaline::standin::SampleInfo* out) {
  return StandIn().SampleState(handle, out) ? 1 : 0;
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_ChannelInfo(uint32_t handle,
                                                           tessaline::standin::ChannelInfo* out) {
  return StandIn().ChannelState(handle, out) ? 1 : 0;
}
