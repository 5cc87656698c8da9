// The process's application object.
#include "ui/application.h"

#include <atomic>

#include "ui/messagebox.h"

namespace ui {

namespace {
std::atomic<Application*> current{nullptr};
}  // namespace

Application::Application(std::string name) : name_(std::move(name)) {
  // Only the first object becomes the current one; a further object made during its life changes
  // nothing.
  Application* none = nullptr;
  current.compare_exchange_strong(none, this);
}

Application::~Application() {
  // Clears the pointer only if it names this object. The exchange overwrites its first argument on
  // failure, hence the local copy.
  Application* self = this;
  current.compare_exchange_strong(self, nullptr);
}

Application* Application::Current() { return current.load(); }

std::string Application::ProfileKey() const {
  if (registryKey_.empty()) return {};
  return "Software\\" + registryKey_ + "\\" + name_;
}

std::string DefaultBoxCaption() {
  const Application* app = Application::Current();
  return app && !app->name().empty() ? app->name() : std::string(kDefaultCaption);
}

}  // namespace ui
