// Loading the sounds, as start-up and a reload both do it: the files read into banks, then,
// once there is a library, made samples. The log is told what was left on the way.
#pragma once

#include <array>
#include <functional>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"

namespace tessaline {

struct HandlerState;

struct BankSetLoad {
  bool sampled = false;  // bind gave a library and the takes are samples
  bool ready = false;    // sampled, and BanksReady
};

// Reads every file of the sounds folders into banks and damage (empty banks), tells the log
// the files not read, then asks bind for the library: null leaves the files held, as they
// are until a library exists; otherwise every take becomes a sample and the log is told the
// files the library refused. Start-up waits for the player and binds in bind; a reload's
// bind gives the library already bound.
BankSetLoad LoadBankSet(HandlerState& engine, std::array<CategoryBanks, kCategoryCount>& banks,
                        SoundBank& damage, const std::function<const AudioLibrary*()>& bind);

}  // namespace tessaline
