// The service tool's Firm Load run as a service person runs it, a script
// in the person's place: a good file with its progress pictured and its
// revision read by a new process, the restart of Auto Reset, bad files
// that leave the flash alone, a record outside the flash, and a flash
// that fails midway.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace firmware_load_e2e_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using e2etool::kAdministrator;
using e2etool::kIsisscan;
using e2etool::kService;
using e2etool::kTool;
using e2etool::Login;
using e2etool::Outcome;
using e2etool::kNoDisplay;
// The trailing backslash matters: SetProfile appends the section name straight onto this string.
const char* kProfile = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\";

// A firmware image as the scanner runs it: header, then body.
Bytes Image(const char* revision, size_t bodySize) {
  Bytes body(bodySize);
  // 29 * 256 is a multiple of 256, so i * 29 alone would repeat every 256 bytes and make all 1 KB
  // blocks identical. Adding i >> 10 makes neighbouring 1 KB blocks differ, so a block written to
  // the wrong place changes the content.
  for (size_t i = 0; i < bodySize; ++i) body[i] = static_cast<uint8_t>(i * 29 + (i >> 10));
  // The header is 32 bytes: the magic at 0, the revision at 8, the body size at 12 and the CRC at
  // 16. The rest stays 0xFF. The revision must have at least four characters, as exactly four are
  // copied without a terminator.
  Bytes image(32, 0xFF);
  const char magic[] = "VX2200FW";
  std::copy(magic, magic + 8, image.begin());
  std::copy(revision, revision + 4, image.begin() + 8);
  // The CRC covers the body only, not the header.
  const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), body.data(), uInt(body.size())));
  for (int i = 0; i < 4; ++i) {
    // Both numbers are stored with the high byte first: a body of 0x10000 bytes gives 00 01 00 00.
    image[12 + i] = uint8_t(bodySize >> (24 - 8 * i));
    image[16 + i] = uint8_t(crc >> (24 - 8 * i));
  }
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// One S3 record: the count byte, a 32-bit address, the data and a checksum. The count covers the
// four address bytes, the data and the checksum, hence n + 5: 32 data bytes give 0x25. It has to
// fit two hex digits, so n may be at most 250.
std::string Record(uint32_t address, const uint8_t* bytes, size_t n) {
  char hex[3];
  unsigned sum = unsigned(n + 5);
  std::snprintf(hex, sizeof hex, "%02X", unsigned(n + 5));
  std::string line = std::string("S3") + hex;
  for (int i = 3; i >= 0; --i) {
    sum += (address >> (8 * i)) & 0xFF;
    std::snprintf(hex, sizeof hex, "%02X", (address >> (8 * i)) & 0xFF);
    line += hex;
  }
  for (size_t i = 0; i < n; ++i) {
    sum += bytes[i];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    line += hex;
  }
  // The checksum is the ones' complement of the low byte of the sum over count, address and data.
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
  return line + hex + "\n";
}

// Cuts the bytes into records of 32, the last one shorter when they don't divide evenly: a
// 5032-byte image gives 157 full records and one of 8 bytes. Empty input gives empty text.
std::string SRecords(uint32_t address, const Bytes& bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 32)
    text += Record(address + uint32_t(at), bytes.data() + at, std::min<size_t>(32, bytes.size() - at));
  return text;
}

// The S7 record that ends a file. Its checksum follows the same rule as in Record: the sum is 05,
// and its complement is FA.
const std::string kEnd = "S70500000000FA\n";

fs::path FirmwareFile(const std::string& name, const std::string& text) {
  const fs::path path = platform::VxHome() / name;
  vxtest::WriteFile(path, text);
  return path;
}

// The tool with the file dialog answered by `file`; its waits at a quarter
// of real time, so that the script sees the loader's last texts before the
// dialog closes.
Outcome RunTool(const std::string& script, const fs::path& file, const std::string& more = "") {
  return e2etool::RunToolScript(script, "VX_DELAY_SCALE=0.25 VX_UI_FILES='" + file.string() + "'", more);
}

// Asks a separate isisscan process, so the answer doesn't come from the service tool's own state.
// If the label is missing, the whole output is returned, which makes the caller's failed
// comparison show what was printed.
std::string Revision() {
  std::string info;
  EXPECT_EQ(vxtest::RunCommand(kNoDisplay + "'" + kIsisscan + "' --info 2>&1", &info), 0) << info;
  const size_t at = info.find("Firmware:");
  if (at == std::string::npos) return info;
  std::string revision = info.substr(info.find_first_not_of(' ', at + 9));
  return revision.substr(0, revision.find('\n'));
}

// A log that doesn't exist reads as empty, so an empty result means that no erase or write was
// recorded.
std::string FlashLog() {
  const fs::path log = platform::FolderPath(platform::Folder::Devices) / "Image_0000.flash";
  return fs::exists(log) ? vxtest::ReadFile(log) : std::string();
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the calling
// test carries on.
void SetProfile(const std::string& section, const std::string& key, uint32_t value) {
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kProfile + section, true, k), platform::RegStatus::Ok);
  ASSERT_EQ(k.SetDword(key, value), platform::RegStatus::Ok);
}

TEST(FirmwareLoadE2e, AGoodFileLoadsWithItsProgressPicturedAndANewProcessRunsIt) {
  ASSERT_EQ(Revision(), "0.02");
  // With its header the image is 65568 bytes, 32 more than 64 KB, so it runs over into 0x10010000.
  // That is why a second erase is expected below and why the progress ends at 131072, twice 65536.
  const fs::path file = FirmwareFile("good.mot", "S00600004844521B\n" + SRecords(0x10000000, Image("1.23", 0x10000)) + kEnd);
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login(kService) +
                                "click 1025\nwait Firm Load\nhidden 1002\n"
                                "until 1044 Compare data completed.\n"
                                "expect 1043 Write data completed.\nexpect 1042 131072 / 131072\n"
                                "expect 1045 131072 / 131072\nshot firm-load\n"
                                "wait 2200Tool\nkey Escape\n",
                            file, e2etool::ScreenshotsArgument(shots));
  ASSERT_EQ(r.status, 0) << r.out;
  std::string pictures;
  if (fs::exists(shots))
    for (const auto& entry : fs::directory_iterator(shots)) pictures += entry.path().filename().string() + " ";
  // The script's name "firm-load" appears in the file name as "firm_load" with something in front,
  // so the names are searched for the ending instead of compared whole.
  EXPECT_NE(pictures.find("-firm_load.png"), std::string::npos) << pictures << r.out;
  const std::string log = FlashLog();
  // Position 0 means that the log starts with this erase and the first 1024-byte write, in that
  // order.
  EXPECT_EQ(log.find("erase 0x10000000\nwrite 0x10000000 1024\n"), 0u) << log;
  EXPECT_NE(log.find("erase 0x10010000\n"), std::string::npos);
  EXPECT_EQ(Revision(), "1.23");
}

TEST(FirmwareLoadE2e, WithAutoResetTheInformationLineShowsTheNewRevisionAfterTheRestart) {
  SetProfile("Firm Load", "AutoReset", 1);
  const fs::path file = FirmwareFile("good.mot", SRecords(0x10000000, Image("1.24", 5000)) + kEnd);
  const Outcome r = RunTool(Login(kAdministrator) +
                                "contains 1119 VX-2200A        0.02\n"
                                "click 1025\nwait Firm Load\nchecked 1002\n"
                                "wait 2200Tool\nuntil 1119 VX-2200A        1.24\nkey Escape\n",
                            file);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Revision(), "1.24");
}

TEST(FirmwareLoadE2e, ABadFileFailsBeforeAnyEraseAndTheOldRevisionStays) {
  const std::string good = SRecords(0x10000000, Image("1.25", 3000));
  std::string checksum = good, digit = good;
  // A full record takes 79 characters with its newline, so the search from 200 finds the fourth
  // record, at 237. Damage there comes after three good records.
  const size_t line = good.find("S3", 200);
  checksum[good.find('\n', line) - 1] ^= 0x01;
  // Offset 30 lies in the data, which starts at 12, after "S3", the count and the address.
  digit[line + 30] = 'Z';
  const std::pair<const char*, std::string> files[] = {
      {"wrong checksum", checksum + kEnd}, {"not a digit", digit + kEnd}, {"cut short", good.substr(0, good.size() / 2)}};
  for (const auto& [what, text] : files) {
    SCOPED_TRACE(what);
    const fs::path file = FirmwareFile("bad.mot", text);
    const Outcome r = RunTool(Login(kService) +
                                  "click 1025\nwait Zentool\nexpect 65535 Failure Loading\nkey Enter\n"
                                  "wait 2200Tool\nkey Escape\n",
                              file);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(FlashLog(), "");
    EXPECT_EQ(Revision(), "0.02");
  }
}

TEST(FirmwareLoadE2e, ARecordOutsideTheFlashIsSkippedAndLoggedTheRestLoads) {
  SetProfile("General", "WRITELOG", 1);
  // The 40 stray bytes make two records, of 32 and 8 bytes. The log message is expected to give
  // their sum, not the number of records.
  const fs::path file = FirmwareFile(
      "stray.mot", SRecords(0x10000000, Image("1.26", 4000)) + SRecords(0x30000000, Bytes(40, 0x77)) + kEnd);
  const Outcome r = RunTool(Login(kService) + "click 1025\nwait Firm Load\nwait 2200Tool\nkey Escape\n", file);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string toolLog = vxtest::ReadFile(platform::FolderPath(platform::Folder::Temp) / "RuvaTool.log");
  EXPECT_NE(toolLog.find("S-records outside every flash block skipped: 40 bytes"), std::string::npos) << toolLog;
  EXPECT_EQ(Revision(), "1.26");
}

TEST(FirmwareLoadE2e, AFlashFailingMidwayShowsItsErrorLeavesTheBootProgramAndALaterLoadSucceeds) {
  const fs::path conf = platform::VxHome() / "devices.conf";
  vxtest::WriteFile(conf, "Image\\0000 flashfail=3\n");
  const fs::path file = FirmwareFile("good.mot", SRecords(0x10000000, Image("1.27", 6000)) + kEnd);
  const Outcome failed = RunTool(Login(kService) +
                                     "click 1025\nwait 2200ATool\n"
                                     "contains 65535 Load a firmware file again.\nkey Enter\n"
                                     "wait 2200Tool\nkey Escape\n",
                                 file);
  EXPECT_EQ(failed.status, 0) << failed.out;
  // Compared whole, unlike in the test of the good file: with flashfail=3 the log holds two
  // operations and nothing after them.
  EXPECT_EQ(FlashLog(), "erase 0x10000000\nwrite 0x10000000 1024\n");
  // Takes the fault out of the device's settings before the second run, which loads the same file.
  vxtest::WriteFile(conf, "Image\\0000\n");
  // What is left will not start: a new process finds the boot program,
  // which the information line names without a serial number; a load
  // without the fault works.
  const Outcome again = RunTool(Login(kService) +
                                    "expect 1119 TORVI   VX-2200A        B0.1\n"
                                    "click 1025\nwait Firm Load\nwait 2200Tool\nkey Escape\n",
                                file);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Revision(), "1.27");
}

}  // namespace firmware_load_e2e_test
