// The two service pages of data type 0x8C: the counter page (qualifier 0)
// and the setting page (qualifier 1), kept byte for byte as sent.
#include <cstring>

#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kServiceData = 0x8C;
constexpr uint32_t kCounterPage = 0;
constexpr uint32_t kSettingPage = 1;

std::array<uint8_t, kServicePageSize>* Page(Engine& e, uint32_t qualifier) {
  if (qualifier == kCounterPage) return &e.nv.counterPage;
  if (qualifier == kSettingPage) return &e.nv.settingPage;
  return nullptr;
}

void ReadServicePage(Engine& e, Command& cmd, uint32_t qualifier, uint32_t length) {
  auto* page = Page(e, qualifier);
  if (!page) return cmd.Fail(sense::kInvalidFieldInCdb);
  cmd.ReturnBlock(page->data(), page->size(), length);
}

// A page goes whole or not at all.
void SendServicePage(Engine& e, Command& cmd, uint32_t qualifier, uint32_t length) {
  auto* page = Page(e, qualifier);
  if (!page || length != kServicePageSize) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(kServicePageSize);
  if (!p) return;
  std::memcpy(page->data(), p, kServicePageSize);
  e.StoreChanged();
}

}  // namespace

void AddServicePages(CommandTable& t) {
  t.reads[kServiceData] = ReadServicePage;
  t.sends[kServiceData] = SendServicePage;
}

}  // namespace devsim
