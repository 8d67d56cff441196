#include "audio/audio_library.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/doubles/standin_control.hpp"
#include "events/handler_state.hpp"

namespace tessaline::test {
namespace {

// The control functions are themselves looked up among the library's exports. This relies on the
// system handing out the same loaded module for the same name, so that the test and the binder
// share one log. If loading fails, the default Control comes back, which is why callers check
// Reset before using it.
standin::Control StandIn(const char* name) {
  standin::Control control;
  void* library = SystemPlatform().LoadSharedLibrary(name);
  EXPECT_NE(library, nullptr) << name << " must be built beside the test program";
  if (library == nullptr) return control;
  EXPECT_TRUE(standin::BindControl(
      control, [&](const char* symbol) { return SystemPlatform().FindSymbol(library, symbol); }));
  return control;
}

std::vector<standin::Record> Log(const standin::Control& control) {
  std::vector<standin::Record> records(control.LogCount());
  for (uint32_t i = 0; i < records.size(); ++i) control.LogRecord(i, &records[i]);
  return records;
}

// Same order as kBassExportNames, because the result is compared element by element with Exports.
// The casts to void* let function pointers of different types share one vector.
std::vector<void*> Pointers(const AudioLibrary& audio) {
  return {reinterpret_cast<void*>(audio.BASS_Init),
          reinterpret_cast<void*>(audio.BASS_SampleLoad),
          reinterpret_cast<void*>(audio.BASS_SampleGetChannel),
          reinterpret_cast<void*>(audio.BASS_ChannelSetAttribute),
          reinterpret_cast<void*>(audio.BASS_ChannelPlay),
          reinterpret_cast<void*>(audio.BASS_ErrorGetCode)};
}

// Asks the system directly, past any FilteringPlatform, so it shows what the library really
// exports. A name the library lacks leaves a null in its place, keeping the positions aligned.
std::vector<void*> Exports(const char* name) {
  void* library = SystemPlatform().LoadSharedLibrary(name);
  std::vector<void*> found;
  for (const char* symbol : kBassExportNames) {
    found.push_back(SystemPlatform().FindSymbol(library, symbol));
  }
  return found;
}

// Answers what the real platform finds, except for one export name it hides; records what
// was asked for.
class FilteringPlatform : public Platform {
 public:
  void* LoadSharedLibrary(const char* name) override {
    loads.push_back(name);
    return Platform::LoadSharedLibrary(name);
  }
  void* FindSymbol(void* library, const char* name) override {
    // Noted before the hiding check, so a hidden name still counts as looked up.
    lookups.push_back(name);
    if (hidden == name) return nullptr;
    return Platform::FindSymbol(library, name);
  }
  std::string ExportTableDamageOf(void* library) override {
    return damage.empty() ? Platform::ExportTableDamageOf(library) : damage;
  }
  std::string hidden;
  std::string damage;  // what the export table check answers instead of the real one
  std::vector<std::string> loads, lookups;
};

class AudioLibraryBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    control = StandIn("bass.dll");
    ASSERT_NE(control.Reset, nullptr);
    control.Reset();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and Reset is null then.
    if (control.Reset != nullptr) control.Reset();
  }
  standin::Control control;
};

TEST_F(AudioLibraryBinding, BindsAndInitialisesTheDefaultDevice) {
  FilteringPlatform platform;
  HandlerState engine(1, &platform);
  ASSERT_TRUE(BindAudioLibrary(engine));

  EXPECT_EQ(platform.loads, std::vector<std::string>{"bass.dll"});
  // Compares the order of the lookups as well as the names.
  EXPECT_EQ(platform.lookups,
            (std::vector<std::string>{"BASS_Init", "BASS_SampleLoad", "BASS_SampleGetChannel",
                                      "BASS_ChannelSetAttribute", "BASS_ChannelPlay",
                                      "BASS_ErrorGetCode"}));
  EXPECT_EQ(Pointers(engine.audio), Exports("bass.dll"));

  std::vector<standin::Record> log = Log(control);
  ASSERT_EQ(log.size(), 1u) << "success asks for no error code";
  EXPECT_EQ(log[0].call, standin::kCallInit);
  // The log field is compared as signed because BASS takes device -1 as the default one.
  EXPECT_EQ(static_cast<int32_t>(log[0].handle), -1);
  EXPECT_EQ(log[0].arg, 44100u);
  EXPECT_EQ(log[0].arg2, 0u);
}

TEST_F(AudioLibraryBinding, InitRefusalCountsOnlyWhenAlreadyInitialised) {
  struct Case {
    int32_t initResult, initError;
    bool bound;
    std::vector<uint32_t> calls;
  };
  // A result of 1 from the init call settles the matter without asking for an error code. A result
  // of 0 leads to one query, and only error 14 still counts as bound; 0 with error 0 is a failure
  // too.
  const Case cases[] = {
      {1, 0, true, {standin::kCallInit}},
      {0, 14, true, {standin::kCallInit, standin::kCallErrorGetCode}},
      {0, 3, false, {standin::kCallInit, standin::kCallErrorGetCode}},
      {0, 0, false, {standin::kCallInit, standin::kCallErrorGetCode}},
      {0, 13, false, {standin::kCallInit, standin::kCallErrorGetCode}},
  };
  for (const Case& c : cases) {
    control.Reset();
    control.Configure(c.initResult, c.initError);
    HandlerState engine(1);
    EXPECT_EQ(BindAudioLibrary(engine).usable(), c.bound) << c.initResult << "/" << c.initError;
    std::vector<uint32_t> calls;
    for (const standin::Record& r : Log(control)) calls.push_back(r.call);
    EXPECT_EQ(calls, c.calls) << c.initResult << "/" << c.initError;
    // Whatever the outcome, the resolved pointers stay stored.
    EXPECT_EQ(Pointers(engine.audio), Exports("bass.dll"));
  }
}

TEST_F(AudioLibraryBinding, LibraryWithoutPlayFailsAndStaysLoaded) {
  standin::Control noPlay = StandIn("bass_noplay.dll");
  ASSERT_NE(noPlay.Reset, nullptr);
  noPlay.Reset();
  HandlerState engine(1);
  EXPECT_FALSE(BindAudioLibrary(engine, "bass_noplay.dll"));
  EXPECT_EQ(engine.audio.BASS_ChannelPlay, nullptr);
  std::vector<void*> expected = Exports("bass_noplay.dll");
  EXPECT_EQ(expected[4], nullptr);
  EXPECT_EQ(Pointers(engine.audio), expected);
  EXPECT_EQ(noPlay.LogCount(), 0u) << "a library lacking a name is not initialised";
  // The stored pointers still lead into the loaded library.
  EXPECT_EQ(engine.audio.BASS_ErrorGetCode(), 0);
  // The single record is the direct call just above, which shows that the pointer leads into this
  // library and not into bass.dll.
  EXPECT_EQ(noPlay.LogCount(), 1u);
  // The fixture resets only the control of bass.dll, so this one is reset here.
  noPlay.Reset();
}

TEST_F(AudioLibraryBinding, AnyOneMissingNameFailsWithTheOthersStored) {
  std::vector<void*> all = Exports("bass.dll");
  for (int missing = 0; missing < 6; ++missing) {
    // A new platform for each name, so that the lookup count below starts from zero.
    FilteringPlatform platform;
    platform.hidden = kBassExportNames[missing];
    HandlerState engine(1, &platform);
    EXPECT_FALSE(BindAudioLibrary(engine)) << platform.hidden;
    std::vector<void*> expected = all;
    expected[missing] = nullptr;
    EXPECT_EQ(Pointers(engine.audio), expected) << platform.hidden;
    EXPECT_EQ(platform.lookups.size(), 6u) << "every name is still resolved";
  }
  EXPECT_EQ(control.LogCount(), 0u) << "no call reaches an incomplete library";
}

// A library whose export table reaches outside its image is left as a missing one: no name
// is looked up in it (the system's lookup would fault), nothing is called, and why is kept.
TEST_F(AudioLibraryBinding, DamagedExportTableIsLeftAsMissing) {
  FilteringPlatform platform;
  platform.damage = "its table of 6 name ordinals lies outside the image";
  HandlerState engine(1, &platform);
  AudioBinding binding = BindAudioLibrary(engine);
  EXPECT_FALSE(binding);
  EXPECT_EQ(binding.result, AudioBindResult::damagedExports);
  EXPECT_EQ(binding.damage, platform.damage);
  EXPECT_TRUE(platform.lookups.empty());
  EXPECT_EQ(Pointers(engine.audio), std::vector<void*>(6, nullptr));
  EXPECT_EQ(control.LogCount(), 0u);
}

// The real check on the libraries the system loaded: the stand-in passes; under Windows its
// copies with a damaged table (made by damage_exports.py) are refused with their reason.
TEST_F(AudioLibraryBinding, TheSystemsLibrariesAreCheckedBeforeAnyLookup) {
  EXPECT_EQ(SystemPlatform().ExportTableDamageOf(SystemPlatform().LoadSharedLibrary("bass.dll")),
            "");
#if defined(_WIN32)
  struct Case {
    const char* library;
    const char* reason;
  };
  const Case cases[] = {
      {"bass_badordinals.dll", "name ordinals (at 0x7FFFFFF0) lies outside the image"},
      {"bass_nofunctions.dll", "past its 0 functions"},
  };
  for (const Case& c : cases) {
    HandlerState engine(1);
    AudioBinding binding = BindAudioLibrary(engine, c.library);
    EXPECT_EQ(binding.result, AudioBindResult::damagedExports) << c.library;
    // The reasons are fragments of the full message, hence a search and not an equality.
    EXPECT_NE(binding.damage.find(c.reason), std::string::npos)
        << c.library << ": " << binding.damage;
    EXPECT_EQ(Pointers(engine.audio), std::vector<void*>(6, nullptr)) << c.library;
  }
#endif
}

TEST_F(AudioLibraryBinding, MissingLibraryFails) {
  HandlerState engine(1);
  EXPECT_FALSE(BindAudioLibrary(engine, "no_such_audio_library.dll"));
  // With no library to search, all six pointers keep their null.
  EXPECT_EQ(Pointers(engine.audio), std::vector<void*>(6, nullptr));
}

}  // namespace
}  // namespace tessaline::test
