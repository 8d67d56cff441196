// The platform the module's own loader reads the sounds through when the doctor runs it: it
// notes every search and sound-file read, and judges each file as it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/sound/audio_file.hpp"
#include "platform/os.hpp"
#include "sound_report.hpp"

namespace tessaline {

struct SoundBank;

// A file the audio library will play, with what the game will make of it.
struct Take {
  std::string name;
  AudioFileInfo info;  // its samples dropped once measured
  SoundMeasure measure;
};

// Forwards to the platform it wraps and notes the searches and sound-file reads the module's
// own loader makes, judging each sound file the moment it is read so that no more than one
// file's samples are ever held. A sound file is read as the module reads it, up to the
// limit the module's loader asks for.
class SoundReadingPlatform : public Platform {
 public:
  struct Read {
    std::string name;
    FileRead result = FileRead::ok;
    uint64_t size = 0;   // bytes read, or the file's size when it was not read
    uint64_t limit = 0;  // the most the read would take
    bool judged = false;
    bool kept = false;     // the module's loader took its bytes into the bank
    bool denied = false;   // there, but it cannot be opened
    bool tooLong = false;  // its path is past what the module's file calls take
    Take take;
  };
  struct Search {
    std::string search;
    size_t found = 0;
    std::vector<Read> reads;
  };

  explicit SoundReadingPlatform(Platform& inner) : inner_(inner) {}

  uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, uint32_t size, const char* path) override;
  // The bank the module's loader fills from each search: once a file is judged and taken,
  // its bytes are let go, so that the doctor holds one file's bytes at a time whatever the
  // number of takes (the module holds them all until the library has them).
  void WatchBank(const std::string& search, SoundBank& bank) { banks_.push_back({search, &bank}); }

  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override;
  bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) override;
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override;
  bool FileStampOf(const std::string& path, uint64_t* size, uint64_t* writeTime) override;

  const Search* Find(const std::string& search) const;

  std::vector<Search> searches;

 private:
  static constexpr size_t kNoSearch = static_cast<size_t>(-1);

  Platform& inner_;
  size_t current_ = kNoSearch;
  std::vector<std::pair<std::string, SoundBank*>> banks_;
};

// Asks only the type and size: ok for an empty regular file, tooLarge for any other one.
FileRead Probe(Platform& platform, const std::string& path);

bool IsRegularFile(Platform& platform, const std::string& path);

}  // namespace tessaline
