// The application-check bridge.
#include "core/AppCheck.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/DllLoader.h"
#include "core/DriverMembers.h"
#include "platform/module.h"

namespace {

constexpr int32_t kNoLibrary = -1;
constexpr uint32_t kCallingProcess = 0;

// The first handle of the flag calls, kept for the life of the process:
// once told, the library keeps what it was told while the driver runs.
// Never destroyed, so that no unload runs after the loader's own state
// is gone at exit.
struct KeptLibrary {
  // Guards module.
  std::mutex lock;
  std::unique_ptr<platform::Module> module;
};

KeptLibrary& Kept() {
  static KeptLibrary* kept = new KeptLibrary;
  return *kept;
}

void KeepLoaded(std::unique_ptr<platform::Module> library) {
  KeptLibrary& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (!kept.module) kept.module = std::move(library);
}

template <class Proc>
int32_t CallFlag(const char* exportName, int32_t value) {
  std::unique_ptr<platform::Module> library = LoadSharedLibrary(kAppCheckLibrary);
  if (!library) return static_cast<int32_t>(LastLoadError().code);
  const auto call = library->Function<Proc>(exportName);
  // A missing export is reported with the number the loader gives one.
  const int32_t answer = call ? call(value) : ENOENT;
  KeepLoaded(std::move(library));
  return answer;
}

}  // namespace

int32_t CallGetApplicationInformation(ApplicationInformation& record) {
  std::memset(record.bytes, 0, sizeof record.bytes);
  std::memcpy(record.bytes, &ApplicationInformation::kSize, sizeof ApplicationInformation::kSize);
  std::unique_ptr<platform::Module> library = LoadSharedLibrary(kAppCheckLibrary);
  if (!library) return kNoLibrary;
  const auto get = library->Function<GetApplicationInformationProc>("GetApplicationInformationA");
  if (!get) return kNoLibrary;
  return get(kCallingProcess, record.bytes);
}

int32_t CallSetMultiStreamApp(int32_t value) {
  return CallFlag<SetMultiStreamAppProc>("SetMultiStreamApp", value);
}

int32_t CallSetBatchSepApp(int32_t value) {
  return CallFlag<SetBatchSepAppProc>("SetBatchSepApp", value);
}
