// The forty host surface names whose category is built in rather than read from flags.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

using SurfaceNameMap = std::unordered_map<std::string, const char*>;

// Built once at static initialisation, before the engine; read only afterwards.
extern const SurfaceNameMap BuiltInSurfaceNames;

// The category name for a host surface name (exact match), or null when it is not built in.
const char* FindBuiltInSurface(std::string_view surfaceName);

}  // namespace tessaline
