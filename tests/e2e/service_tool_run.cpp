#include "service_tool_run.h"

#include <filesystem>

#include "platform/folders.h"
#include "test_support.h"

namespace e2etool {

std::string Login(const std::string& code) { return "wait Password\ntype 1019 " + code + "\nclick 1\nwait 2200Tool\n"; }

Outcome RunToolScript(const std::string& script, const std::string& environment, const std::string& arguments,
                      const std::string& program) {
  const std::filesystem::path file = platform::VxHome() / "tool.script";
  vxtest::WriteFile(file, script);
  Outcome r;
  r.status = vxtest::RunCommand(kNoDisplay + environment + " '" + program + "' --script '" + file.string() + "' " +
                                    arguments + " 2>&1",
                                &r.out);
  return r;
}

}  // namespace e2etool
