// rundll: calls an entry point of a library as the system's rundll32 does,
// with a hidden window of its own as the entry's window.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/module.h"
#include "ui/gui.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace {

constexpr const char* kUsage =
    "Usage: rundll [--script FILE [--screenshots DIR]] LIBRARY,ENTRY [TEXT]\n"
    "Call the entry point ENTRY of LIBRARY as rundll32 does: with a hidden\n"
    "window, the library and TEXT (the rest of the line). LIBRARY is a bare\n"
    "name (\"VX220SVC.dll\"), looked for in the staged libraries' folders, or an\n"
    "absolute path.\n"
    "\n"
    "  --script FILE       play FILE's lines as the person at the windows the\n"
    "                      entry point opens\n"
    "  --screenshots DIR   with --script: save each window once painted, and\n"
    "                      each shot, as PNG files in DIR\n"
    "\n"
    "Exit status: 0 when the entry point returned (and the script passed), 1\n"
    "when the library or its entry cannot be had or the script failed, 2 for a\n"
    "usage error.\n";

// The entry points' form (the library's own header gives the same type).
typedef int (*EntryPoint)(uintptr_t window, void* instance, const char* text, int show);
constexpr int kShowNormal = 1;

// An empty problem prints the usage text alone. The result is the exit status for main to return.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "rundll: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// An absolute path is loaded as it is, and a bare name goes through the search by name. A relative
// path such as "sub/x.dll" is refused, as it fits neither. On a null result the caller prints what
// was put in why.
std::unique_ptr<platform::Module> Load(const std::string& library, std::string& why) {
  const std::filesystem::path path(library);
  if (path.is_absolute()) return platform::Module::LoadPath(path, &why);
  if (library.find('/') != std::string::npos) {
    why = "a library is a bare name or an absolute path";
    return nullptr;
  }
  return platform::Module::LoadByName(library, reinterpret_cast<const void*>(&Usage), &why);
}

}  // namespace

int main(int argc, char** argv) {
  ui::ScriptOptions scriptOptions;
  std::optional<std::string> call;
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options count only until LIBRARY,ENTRY has been seen. From then on even "--script" is part
    // of the entry's text, which is why each of these branches tests !call first.
    if (!call && (arg == "--script" || arg == "--screenshots")) {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      (arg == "--script" ? scriptOptions.script : scriptOptions.screenshots) = argv[++i];
    } else if (!call && (arg == "--help" || arg == "-h")) {
      return Usage("");
    } else if (!call && arg.rfind("--", 0) == 0) {
      // Must come after the known options and before the call is taken, so that a mistyped option
      // is not mistaken for a library.
      return Usage("unknown option " + arg);
    } else if (!call) {
      call = arg;
    } else {
      // The rest of the line is the entry's text, as rundll32 passes it.
      if (!text.empty()) text += ' ';
      text += arg;
    }
  }
  if (!call) return Usage("LIBRARY,ENTRY is missing");
  if (!scriptOptions.screenshots.empty() && scriptOptions.script.empty())
    return Usage("--screenshots needs --script");
  // The first comma splits the call, and both sides must be non-empty. In "VX220SVC.dll,Run" it is
  // at 12, giving a library of 12 characters and the entry "Run". A further comma would stay in
  // the entry's name.
  const size_t comma = call->find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == call->size())
    return Usage("not LIBRARY,ENTRY: " + *call);
  const std::string library = call->substr(0, comma);
  const std::string entryName = call->substr(comma + 1);

  std::string why;
  // Held until main returns, because the entry's code lives in this library and must stay loaded
  // through the call and the window's end.
  std::unique_ptr<platform::Module> module = Load(library, why);
  if (!module) {
    std::fprintf(stderr, "rundll: Error loading %s: %s\n", library.c_str(), why.c_str());
    return 1;
  }
  const EntryPoint entry = module->Function<EntryPoint>(entryName.c_str());
  if (!entry) {
    std::fprintf(stderr, "rundll: Error in %s: Missing entry: %s\n", library.c_str(), entryName.c_str());
    return 1;
  }

  ui::ScriptSession script("rundll", stderr);
  // Without --script nothing is prepared here, and the Prepared() checks below decide whether the
  // script is played and finished. A script that cannot be prepared ends the run before the entry
  // is called.
  if (!scriptOptions.script.empty() && !script.Prepare(scriptOptions)) return 1;
  ui::WindowSpec spec;
  spec.text = "rundll";
  spec.visible = false;
  const ui::WindowId window = ui::CreateWindow(0, spec);
  // The script has to be set going before the call: control does not come back here until the
  // entry returns, and by then its windows have had their turn.
  if (script.Prepared()) script.Play();
  // The entry's own result is dropped. The exit status comes from the script alone, or is 0 when
  // there is none.
  entry(window, module.get(), text.c_str(), kShowNormal);
  const int status = script.Prepared() ? script.Finish(false) : 0;
  ui::DestroyWindow(window);
  // The window toolkit ends before the library goes.
  ui::StopGui();
  return status;
}
