/*
 * Records what a loader does when it searches for sounds and reads them through this wrapper.
 * FindFiles adds an entry to searches and points current_ at it; while the wrapped search runs,
 * reads made from its callback are judged, measured and added to that entry. Outside a search
 * current_ is kNoSearch and reads pass straight through, unrecorded. Find gives the results of a
 * search once it has run.
 */
#include "sound_reading.hpp"

#include "audio/sound_bank.hpp"
#include "module_view.hpp"
#include "report_text.hpp"

namespace tessaline {

uint32_t SoundReadingPlatform::ReadProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* buffer,
                                                 uint32_t size, const char* path) {
  return inner_.ReadProfileString(section, key, defaultValue, buffer, size, path);
}

void SoundReadingPlatform::FindFiles(const std::string& search,
                                     const std::function<void(const char* name)>& onName) {
  // Added before anything is found, so a search that matches nothing still has an entry with found
  // at 0, while Find gives nullptr for one that was not run.
  searches.push_back(Search{search, 0, {}});
  current_ = searches.size() - 1;
  SoundBank* bank = nullptr;
  for (const auto& [watched, b] : banks_) {
    if (watched == search) bank = b;
  }
  inner_.FindFiles(search, [&](const char* name) {
    ++searches[current_].found;
    // If fileData grows across onName, the loader has taken the file it just read.
    size_t before = bank != nullptr ? bank->fileData.size() : 0;
    onName(name);
    std::vector<Read>& reads = searches[current_].reads;
    if (bank != nullptr && bank->fileData.size() > before && !reads.empty()) {
      reads.back().kept = true;
      // Swapping releases the memory, which clear() need not do. The emptied element stays, so the
      // bank's count of files is unchanged.
      std::vector<uint8_t>().swap(bank->fileData.back());
    }
  });
  current_ = kNoSearch;
}

bool SoundReadingPlatform::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  if (current_ == kNoSearch) return inner_.ReadWholeFile(path, out);
  // Takes the limited path so that this read is noted too; a file over the cap gives false.
  return ReadFileAtMost(path, kMaxSoundFileBytes, out) == FileRead::ok;
}

FileRead SoundReadingPlatform::ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                              std::vector<uint8_t>& out) {
  if (current_ == kNoSearch) return inner_.ReadFileAtMost(path, maxBytes, out);
  Read read;
  read.name = BaseName(path);
  // The loader's own limit alone: a loader that read without one would show here.
  read.limit = maxBytes;
  read.result = inner_.ReadFileAtMost(path, read.limit, out);
  read.size = out.size();
  if (read.result == FileRead::missing) {
    // A missing result is split by cause: a path too long, or a file whose stamp can be had
    // although it did not open. With neither flag set, it is not there.
    read.tooLong = path.size() > kModulePathLimit;
    read.denied = !read.tooLong && inner_.FileStampOf(path, nullptr, nullptr);
  }
  if (read.result == FileRead::tooLarge) inner_.FileStampOf(path, &read.size, nullptr);
  if (read.result == FileRead::ok && !out.empty()) {
    read.judged = true;
    read.take = Take{read.name, ProbeAudioFile(out.data(), out.size()), {}};
    // Measuring needs the decoded samples, so they are freed only after it.
    read.take.measure = MeasureTake(read.take.info, out.data(), out.size());
    std::vector<float>().swap(read.take.info.samples);
  }
  searches[current_].reads.push_back(std::move(read));
  return searches[current_].reads.back().result;
}

bool SoundReadingPlatform::FileStampOf(const std::string& path, uint64_t* size,
                                       uint64_t* writeTime) {
  return inner_.FileStampOf(path, size, writeTime);
}

const SoundReadingPlatform::Search* SoundReadingPlatform::Find(const std::string& search) const {
  for (const Search& s : searches) {
    // The first entry wins if a search ran twice. The pointer holds until the next FindFiles,
    // which may move the entries.
    if (s.search == search) return &s;
  }
  return nullptr;
}

FileRead Probe(Platform& platform, const std::string& path) {
  std::vector<uint8_t> none;
  return platform.ReadFileAtMost(path, 0, none);
}

bool IsRegularFile(Platform& platform, const std::string& path) {
  FileRead result = Probe(platform, path);
  return result == FileRead::ok || result == FileRead::tooLarge;
}

}  // namespace tessaline
