// A program's application object: its name, which is the default caption
// of its message boxes and the name of its profile key, the registry key
// its profile lives under, and its main window. One at a time per process.
#pragma once

#include <string>

#include "ui/window.h"

namespace ui {

class Application {
 public:
  explicit Application(std::string name);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application running now; null when there is none.
  static Application* Current();

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The profile then lives under HKCU in Software\<company key>\<name>.
  void SetRegistryKey(const std::string& companyKey) { registryKey_ = companyKey; }
  const std::string& registryKey() const { return registryKey_; }
  // "Software\<company key>\<name>"; empty before SetRegistryKey.
  std::string ProfileKey() const;

  WindowId mainWindow() const { return mainWindow_; }
  void SetMainWindow(WindowId window) { mainWindow_ = window; }

 private:
  std::string name_;
  std::string registryKey_;
  WindowId mainWindow_ = 0;
};

// The caption of a box that was given none: the running application's
// name, else kDefaultCaption.
std::string DefaultBoxCaption();

}  // namespace ui
