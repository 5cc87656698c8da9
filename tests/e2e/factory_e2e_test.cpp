// The factory dialog and the imprinter check run as the people at the line
// run them, a script in their place: the motor check on a broken motor,
// the keypad's close, the hand-over of the scanner to another program (a
// second service tool that writes the serial number) and back, and Check
// Imprinter on a fitted imprinter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace factory_e2e_test {

namespace fs = std::filesystem;

using e2etool::kIsisscan;
using e2etool::kService;
using e2etool::kTool;
using e2etool::Outcome;
using e2etool::ShotTaken;
const std::string kEnvironment = e2etool::kNoDisplay + "VX_DELAY_SCALE=0.05 ";
const char* kProfile = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\";
const std::string kFactory = e2etool::Rot13("jboaryg");

// The password dialog answered with `code`, up to the window it opens.
std::string Login(const std::string& code, const std::string& window) {
  return "wait Password\ntype 1019 " + code + "\nclick 1\nwait " + window + "\n";
}

Outcome RunTool(const std::string& script, const std::string& environment = "", const fs::path& shots = {}) {
  return e2etool::RunToolScript(script, "VX_DELAY_SCALE=0.05 " + environment,
                                e2etool::ScreenshotsArgument(shots));
}

// The motor check on a broken main motor names the fault in its box and
// still marks the check as made; Enter and Escape leave the dialog open,
// keypad 9 closes it and ends the program.
TEST(FactoryE2e, TheMotorCheckOnABrokenMotorNamesTheFaultAndKeypadNineCloses) {
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "Image\\0000 hwfault=main-motor\n");
  const Outcome r = RunTool(Login(kFactory, "RuvaTool") +
                            "hidden 1315\nkey Numpad2\n"
                            "wait 2200ATool\nexpect 65535 Scanner hardware problem. - Main Motor Error\nclick 1\n"
                            "wait RuvaTool\nshown 1315\nhidden 1314\n"
                            "key Enter\nkey Escape\nwait RuvaTool\nshown 1315\nkey Numpad9\n");
  EXPECT_EQ(r.status, 0) << r.out;
}

// Select App (keypad 7) chooses the other program as "handover.exe"; it is
// started as "handover": a second service tool, logged in by the key file
// beside its link, that writes the serial number through Check Device. The
// factory dialog then has the scanner again and shows the new number, and
// its motor check runs on it; the program stays chosen for Go to
// Application.
TEST(FactoryE2e, TheHandOverRunsTheChosenProgramAndTakesTheScannerBack) {
  const fs::path inner = platform::VxHome() / "line";
  fs::create_directories(inner);
  fs::create_symlink(kTool, inner / "2200Tool");
  vxtest::WriteFile(inner / "2200tool.key", kService + "\n");
  fs::permissions(inner / "2200tool.key", fs::perms::owner_read | fs::perms::owner_write);
  vxtest::WriteFile(inner / "serial.script",
                    "wait 2200Tool\nclick 1031\nwait Check Device\ntype 1320 FACTORY-0042\nclick 1321\n"
                    "expect 1320 FACTORY-0042\nclick 8\nwait 2200Tool\nkey Escape\n");
  const fs::path program = inner / "handover";
  vxtest::WriteFile(program, "#!/bin/sh\nexec '" + (inner / "2200Tool").string() + "' --script '" +
                                 (inner / "serial.script").string() + "' > '" + (inner / "run.log").string() +
                                 "' 2>&1\n");
  fs::permissions(program, fs::perms::owner_all);
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login(kFactory, "RuvaTool") +
                                "key Numpad7\nuntil 1119 Serial No : FACTORY-0042\nwait RuvaTool\n"
                                "key Numpad2\nuntil 1315\nwait RuvaTool\nshot factory\n"
                                "key Numpad9\n",
                            "VX_UI_FILES='" + program.string() + ".exe' ", shots);
  EXPECT_EQ(r.status, 0) << r.out << vxtest::ReadFile(inner / "run.log");
  EXPECT_TRUE(ShotTaken(shots, "factory"));
  EXPECT_EQ(e2etool::SerialOfIsisscan("VX_DELAY_SCALE=0.05"), "FACTORY-0042");
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, std::string(kProfile) + "Factory", false, k),
            platform::RegStatus::Ok);
  platform::RegValue selected;
  ASSERT_EQ(k.GetValue("Selected Application", selected), platform::RegStatus::Ok);
  EXPECT_EQ(selected.data, platform::RegValue::FromString(program.string()).data);
}

// The imprinter check opens from Check Device's hidden button (its
// command): the head fitted or not, its 16 V supply off either way, and
// the discharge command taken without a word.
TEST(FactoryE2e, CheckImprinterShowsTheHeadAndItsSupply) {
  const std::pair<const char*, const char*> cases[] = {{"off", "Detected"}, {"absent", "Not Detected"}};
  for (const auto& [imprinter, head] : cases) {
    vxtest::WriteFile(platform::VxHome() / "devices.conf", std::string("Image\\0000 imprinter=") + imprinter + "\n");
    const fs::path shots = platform::VxHome() / "shots" / imprinter;
    const Outcome r = RunTool(Login(kService, "2200Tool") +
                                  "click 1031\nwait Check Device\ncommand 1115\nwait Check Imprinter\n"
                                  "expect 1118 " + head + "\nexpect 1119 OFF\nclick 1117\nwait Check Imprinter\n"
                                  "shot check_imprinter\nclick 8\nwait Check Device\nclick 8\nwait 2200Tool\n"
                                  "key Escape\n",
                              "", shots);
    EXPECT_EQ(r.status, 0) << imprinter << r.out;
    EXPECT_TRUE(ShotTaken(shots, "check_imprinter")) << imprinter;
  }
}

}  // namespace factory_e2e_test
