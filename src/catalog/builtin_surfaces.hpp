// The forty host surface names whose ground is built in rather than read from flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

// Hashes names as views, so a lookup never copies (or allocates for) the name it is given.
struct SurfaceNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

using SurfaceNameMap = std::unordered_map<std::string, uint8_t, SurfaceNameHash, std::equal_to<>>;

// Built once at static initialisation, before the engine; read only afterwards.
extern const SurfaceNameMap BuiltInSurfaceNames;

// The ground index (SoundCategoryTable) of a host surface name (exact match), or nothing
// when it is not built in.
std::optional<uint8_t> FindBuiltInSurface(std::string_view surfaceName);

}  // namespace tessaline
