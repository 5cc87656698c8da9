// The panel library's settings functions over a store in memory, so that
// a test can tell values that went through the library from those in the
// settings file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "extlibs/export.h"

namespace {

constexpr const char* kStoreName = "panel memory";

std::mutex g_lock;
std::map<std::string, std::string> g_store;  // "<section>\n<key>" in lower case

std::string Lower(const char* text) {
  std::string s = text ? text : "";
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string StoreKey(const char* section, const char* key) {
  return Lower(section) + "\n" + Lower(key);
}

uint32_t CopyOut(const std::string& value, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace

VX_EXTLIB_EXPORT uint32_t GetPixProfileName(char* buffer, uint32_t size) {
  return CopyOut(kStoreName, buffer, size);
}

VX_EXTLIB_EXPORT int32_t GetPixProfileInt(const char* section, const char* key, int32_t def) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_store.find(StoreKey(section, key));
  if (it == g_store.end() || it->second.empty()) return def;
  return static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
}

VX_EXTLIB_EXPORT uint32_t GetPixProfileString(const char* section, const char* key,
                                              const char* def, char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_store.find(StoreKey(section, key));
  return CopyOut(it != g_store.end() ? it->second : std::string(def ? def : ""), buffer, size);
}

VX_EXTLIB_EXPORT int32_t WritePixProfileString(const char* section, const char* key,
                                               const char* value) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!key) {
    const std::string prefix = Lower(section) + "\n";
    std::erase_if(g_store, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  } else if (!value) {
    g_store.erase(StoreKey(section, key));
  } else {
    g_store[StoreKey(section, key)] = value;
  }
  return 1;
}

// Each request the driver sends is kept in the store: section "NotifyPanel",
// key the request, "<window>:<value>" of the last one and its count under
// "<request>.count".
VX_EXTLIB_EXPORT int32_t NotifyPanel(uintptr_t window, int32_t request, int32_t value,
                                     intptr_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string key = std::to_string(request);
  g_store[StoreKey("NotifyPanel", key.c_str())] =
      std::to_string(window) + ":" + std::to_string(value);
  std::string& count = g_store[StoreKey("NotifyPanel", (key + ".count").c_str())];
  count = std::to_string(std::strtol(count.c_str(), nullptr, 10) + 1);
  return 0;
}
