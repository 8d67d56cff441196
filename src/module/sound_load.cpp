/*
 * The files are read into the banks before bind is called, so a bind that waits delays only the
 * making of samples; files left unread and files refused are noted separately, each right after
 * its step.
 */
#include "module/sound_load.hpp"

#include <vector>

#include "events/handler_state.hpp"
#include "module/facts.hpp"
#include "module/runtime_state.hpp"

namespace tessaline {

BankSetLoad LoadBankSet(HandlerState& engine, std::array<CategoryBanks, kCategoryCount>& banks,
                        SoundBank& damage, const std::function<const AudioLibrary*()>& bind) {
  RuntimeState* state = RuntimeOf(engine);
  BankLoad load{*engine.platform, engine.modDir, state != nullptr ? &state->names : nullptr, 0, {}};
  LoadBanksInto(load, banks, damage);
  NoteUnreadFiles(engine, load);
  BankSetLoad result;
  const AudioLibrary* audio = bind();
  // Both flags stay false, while the banks keep what was read.
  if (audio == nullptr) return result;
  // Only the log asks the library why it refused a file.
  std::vector<RefusedSoundFile> refused;
  CreateSamplesOf(*audio, banks, damage, state != nullptr ? &refused : nullptr);
  NoteRefusedFiles(engine, refused);
  result.sampled = true;
  result.ready = BanksReady(banks);
  return result;
}

}  // namespace tessaline
