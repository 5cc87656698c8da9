// One loaded module, its exports and its version texts.
#pragma once

#include <memory>
#include <string>

#include "platform/module.h"

class CLibrary {
 public:
  virtual ~CLibrary() = default;
  // Loads by bare name; the handle stays empty on failure.
  bool Load(const std::string& name);
  void Free() { m_module.reset(); }
  void* GetProc(const char* name) const { return m_module ? m_module->Symbol(name) : nullptr; }
  std::string GetPath() const { return m_module ? m_module->Path().string() : std::string(); }
  std::string GetFileVersion() const { return GetVersionText("FileVersion"); }
  std::string GetVersionText(const char* name) const;
  bool IsLoaded() const { return m_module != nullptr; }
  void Attach(std::unique_ptr<platform::Module> module) {
    if (!m_module) m_module = std::move(module);
  }
  std::unique_ptr<platform::Module> Detach() { return std::move(m_module); }

 private:
  std::unique_ptr<platform::Module> m_module;
};
