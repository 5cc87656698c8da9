// The scanner's start key through the Still Image event service: stisvc
// with the event plug-in, the job applications at its pipes (jobpipe), and
// the scan that the answered event starts, as an operator meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/eventlog.h"
#include "platform/pipe.h"
#include "test_support.h"

namespace button_event_e2e_test {

const std::string kBin = std::string(VX_STAGE_DIR) + "/bin/";

// The lines of the service's output that answer a press ("JOB {GUID}").
std::vector<std::string> Answers(const std::string& out) {
  std::vector<std::string> answers;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > 2 && line[1] == ' ' && line[2] == '{') answers.push_back(line);
  return answers;
}

TEST(ButtonEvents, JobsFromThePanelStartScansThroughTheJobApplications) {
  vxtest::ScratchDir dir;
  const std::string d = dir.path().string();
  // Every wait of the script has its own limit; a press waits for its
  // answer before the next one is made.
  const std::string script =
      "set -e; cd '" + d + "'; mkfifo presses\n"
      // The plug-in waits for the job reader as long as it would for an
      // operator: the reader asks every 50 ms, not within a scaled wait.
      "VX_DELAY_SCALE=1 '" + kBin + "stisvc' --on 'scan=isisscan --scan --out " + d + "/pages --dpi 100 --mode bw'"
      " < presses > out 2> err & svc=$!\n"
      "exec 3> presses\n"
      "answered() { for i in $(seq 600); do [ $(grep -c '^[0-9] {' out) -ge $1 ] && return 0; sleep 0.1; done; return 1; }\n"
      // The started scans write to the service's output too: one at a time.
      "scanned() { for i in $(seq 1200); do [ $(grep -c 'pages written' out) -ge $1 ] && return 0; sleep 0.1; done; return 1; }\n"
      "echo 3 >&3; answered 1\n"
      // The reader must not keep the presses' writing end open.
      "'" + kBin + "jobpipe' reader --answer 3=1,4=8 > reader 2>&1 3>&- & reader=$!\n"
      "for i in $(seq 600); do grep -q connected reader && break; sleep 0.1; done\n"
      "'" + kBin + "jobpipe' core lock\n"
      "echo 3 >&3; answered 2\n"
      "'" + kBin + "jobpipe' core unlock\n"
      "echo 3 >&3; answered 3; scanned 1\n"
      "'" + kBin + "jobpipe' core get-job > job\n"
      "for n in 4 5 6 7 8; do echo 3 >&3; answered $n; done\n"
      "echo 4 >&3; answered 9\n"
      "exec 3>&-; wait $svc; scanned 2\n"
      "kill $reader; wait $reader\n";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand(script + " 2>&1", &output), 0) << output << vxtest::ReadFile(dir.path() / "err");
  const std::string launcher = "{EA683DC1-98C6-434F-82A3-954B7C89DA38}";
  const std::string scan = "{F4AF591A-5F1A-4292-B0E0-5DD9FF7E6496}";
  const std::string none = "{00000000-0000-0000-0000-000000000000}";
  const std::vector<std::string> expected = {
      "3 " + launcher,  // no job reader yet
      "3 " + none,      // locked by the job-core application
      "3 " + scan,      // job 3 is function 1
      "3 " + none, "3 " + none, "3 " + none, "3 " + none, "3 " + none,  // the presses after a job
      "4 " + scan,      // job 4 has no function: scanned all the same
  };
  EXPECT_EQ(Answers(vxtest::ReadFile(dir.path() / "out")), expected);
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "job"), "3\n");
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "reader"), "connected\n");
  std::vector<uint32_t> ids;
  for (const platform::EventEntry& e : platform::ReadEventLog()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0xC00003FF, 0x40000460, 0x800004C4, 0x800004C4, 0x800004C4,
                                        0x800004C4, 0x800004C4, 0x40000461}));
  // The scan events started isisscan on the scanner that raised them.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "pages" / "sheet003-front.tif"));
}

// SIGTERM ends the service while its input is still open, and the plug-in
// with it: its pipes are gone.
TEST(ButtonEvents, TheServiceEndsOnSigterm) {
  vxtest::ScratchDir dir;
  const std::string d = dir.path().string();
  const std::string script =
      "set -e; cd '" + d + "'; mkfifo presses\n"
      "'" + kBin + "stisvc' < presses > out 2> err & svc=$!\n"
      "exec 3> presses\n"
      "echo 5 >&3\n"
      "for i in $(seq 600); do grep -q '^5 {' out && break; sleep 0.1; done\n"
      "kill -TERM $svc; wait $svc; echo \"status $?\"\n";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand(script, &output), 0) << output;
  EXPECT_EQ(output, "status 0\n");
  EXPECT_EQ(Answers(vxtest::ReadFile(dir.path() / "out")),
            std::vector<std::string>{"5 {EA683DC1-98C6-434F-82A3-954B7C89DA38}"});
  EXPECT_FALSE(std::filesystem::exists(platform::PipeSocketPath("VX-2200A Service Pipe for Qorvane")));
}

}  // namespace button_event_e2e_test
