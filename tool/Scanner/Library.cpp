// One loaded module.
#include "Scanner/Library.h"

#include "platform/version.h"

namespace {
// Exists for its address alone, which lies in the module this code is linked into.
void Anchor() {}
}  // namespace

bool CLibrary::Load(const std::string& name) {
  m_module = platform::Module::LoadByName(name, reinterpret_cast<const void*>(&Anchor));
  return m_module != nullptr;
}

std::string CLibrary::GetVersionText(const char* name) const {
  if (!m_module) return {};
  char text[260] = {};
  // The path comes from the loaded module, so the text describes the file really in use.
  if (!platform::ReadFileVersionString(m_module->Path().c_str(), name, text, sizeof text)) return {};
  return text;
}
