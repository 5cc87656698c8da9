// The kvinfo bridge.
#include "core/KvInfo.h"

#include <memory>

#include "core/DllLoader.h"
#include "core/PixProfile.h"
#include "platform/module.h"

namespace {

constexpr uint32_t kBlockSize = sizeof(KvInfoBlock);
constexpr int32_t kHandlerOn = 1;

// Any address inside this module: a bare name is looked for beside it.
const char kKvInfoModuleAnchor = 0;

// Kept once installed, so the handler outlives every driver object.
platform::Module* g_exceptionHandlerLibrary = nullptr;

}  // namespace

void KvSaveBuffer(KvInfoBlock& block) {
  auto library = FindLoadedLibrary(kKvInfoLibrary);
  if (!library) return;
  auto save = library->Function<KvSaveBufferProc>("KvSaveBuffer");
  if (!save) return;
  block.size = kBlockSize;
  save(&block, kBlockSize);
}

void KvRestoreBuffer(KvInfoBlock& block) {
  auto library = FindLoadedLibrary(kKvInfoLibrary);
  if (!library) return;
  auto restore = library->Function<KvRestoreBufferProc>("KvRestoreBuffer");
  if (!restore) return;
  block = KvInfoBlock{};
  restore(&block, kBlockSize);
}

bool KvIsMultiStartChecked() {
  auto library = FindLoadedLibrary(kKvInfoLibrary);
  if (!library) return true;
  auto checked = library->Function<KvIsMultiStartCheckedProc>("KvIsMultiStartChecked");
  return checked ? checked() != 0 : true;
}

void InstallExceptionHandler(const CPixProfile& profile) {
  if (profile.GetProfileInt("Options", "ExceptionHandler", 0) == 0) return;
  auto library = platform::Module::LoadByName(kKvInfoLibrary, &kKvInfoModuleAnchor);
  if (!library) return;
  auto install = library->Function<KvSetExceptionHandlerProc>("KvSetExceptionHandler");
  if (!install) return;  // the library goes again with its handle
  install(kHandlerOn, kHandlerOn, kHandlerOn);
  if (!g_exceptionHandlerLibrary) g_exceptionHandlerLibrary = library.release();
}
