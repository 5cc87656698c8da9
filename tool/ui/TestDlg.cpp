// The test dialog.
#include "ui/TestDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "ui/LocDialog.h"
#include "ui/RegistDataDlg.h"
#include "ui/Resources.h"
#include "ui/SerialNumber.h"
#include "ui/TempDescriptorIDDlg.h"
#include "ui/WaitDeviceArrival.h"
#include "ui/WaitDialog.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace {

constexpr uint32_t kTestPagePauseMs = 4000;
constexpr uint32_t kTestPageAfterReselectMs = 6000;
constexpr uint32_t kTestPageBetweenTriesMs = 1000;
constexpr int kTestPageFirstCountdown = 9;

constexpr uint32_t kTestPageConnectBoot = kConnectBootGiven | kConnectBootMode;

constexpr uint32_t kTestPageInquiryLength = 36;
constexpr uint32_t kTestPageIdentityAt = 8;
// Vendor, product and revision take 8 + 16 + 4 = 28 bytes in standard inquiry data; from offset 8
// they end exactly at the 36 bytes asked for.
constexpr uint32_t kTestPageIdentityLength = 28;

constexpr uint8_t kTestPageConfigArea = 0x80;
constexpr uint32_t kTestPageWaveAt = 255;
constexpr uint32_t kTestPageWaveLength = 1024;
constexpr const char* kTestPageWaveFilter = "Dat File(*.dat)|*.dat|All Files(*.*)|*.*||";

// The program-wide memory of the power lamp's blinking.
std::atomic<bool> testPagePowerLedBlinking{false};

std::string testPageRangeMessage(uint32_t most) {
  return "Please enter an integer between 0 and " + std::to_string(most) + ".";
}

// Writes the bytes as the whole new content of `path`: into a file of its
// own name beside it first (nobody else opens it while it is written),
// which then takes the old one's place, so that an older, longer file
// leaves nothing behind and a failure midway leaves the old one whole.
// 0, or the error number of the step that failed.
int testPageReplaceFile(const std::string& path, const uint8_t* bytes, size_t count) {
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  // Renaming over a device or pipe would put a plain file in its place, so only a regular file is
  // replaced. EISDIR is the answer for every other kind, not just for folders.
  if (existed && !S_ISREG(old.st_mode)) return EISDIR;
  // The new file lies in the same folder because rename works only within one file system. mkstemp
  // needs the six X at the end and writes the chosen name into the string.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int error = 0;
  // The mask can only be read by setting it, so it is set to zero and put back at once.
  const mode_t umaskNow = ::umask(0);
  ::umask(umaskNow);
  // mkstemp makes a file that only its owner can open. It gets the old file's permissions, or for
  // a new file the usual ones: with a mask of 022, 0666 becomes 0644.
  if (::fchmod(fd, existed ? (old.st_mode & 07777) : (0666 & ~umaskNow)) != 0) error = errno;
  size_t done = 0;
  while (error == 0 && done < count) {
    // write may take only part of the bytes, so the loop goes on from done until all are out.
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error counts as EIO, as the loop would otherwise never
    // end.
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  // Closing can still report a failed write. An earlier error is kept, since it names the step
  // that failed first.
  if (::close(fd) != 0 && error == 0) error = errno;
  // The old file is replaced only when every step before has succeeded; otherwise the new one is
  // removed below.
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace

CTestDlg::CTestDlg(CScanner& scanner) : ui::Dialog(LocalizedTemplate(TestTemplate())), m_scanner(scanner) {}

bool CTestDlg::PowerLedBlinking() { return testPagePowerLedBlinking; }

void CTestDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  const ui::WindowId bytes = Item(kIdcTestBytesSpin), reads = Item(kIdcTestReadsSpin);
  // The ranges bind only the spin controls; a typed number is checked by EditNumber when it is
  // used.
  ui::SetRange(bytes, 0, static_cast<int>(kMostBytes));
  ui::SetBuddy(bytes, Item(kIdcTestBytes));
  ui::SetRange(reads, 0, static_cast<int>(kMostReads));
  ui::SetBuddy(reads, Item(kIdcTestReads));
  ui::SetWindowText(Item(kIdcTestBytes), "0");
  ui::SetWindowText(Item(kIdcTestReads), "0");
  // Asks the device while the dialog opens; a failure gives a box and the dialog still comes up.
  ShowSerialNumber();
}

bool CTestDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    // Reconnect uses the box text only when it does not pause, which is why the two pausing
    // buttons may pass null.
    case kIdcTestReselect4: Reconnect(false, true, nullptr); return true;
    case kIdcTestBoot4: Reconnect(true, true, nullptr); return true;
    case kIdcTestReselect: Reconnect(false, false, "reset"); return true;
    case kIdcTestBoot: Reconnect(true, false, "boot"); return true;
    case kIdcTestUnload: Unload(); return true;
    case kIdcTestResetProbe: ResetAndProbe(); return true;
    case kIdcTestUnitReady: TestUnitReady(); return true;
    case kIdcTestInquiry: Inquiry(); return true;
    case kIdcTestReadBuffer: OnReadBuffer(); return true;
    case kIdcTestDescriptorId: {
      // What is typed there is not used here.
      CTempDescriptorIDDlg dialog;
      dialog.RunModal(window());
      return true;
    }
    case kIdcTestRegistData: {
      CRegistDataDlg dialog(m_scanner);
      dialog.RunModal(window());
      return true;
    }
    case kIdcTestBlinkPowerLed: BlinkPowerLed(); return true;
    case kIdcTestDfdWave: OnDfdWave(); return true;
    case kIdcTestSerialGet: ShowSerialNumber(); return true;
    case kIdcTestSerialSet: WriteSerialNumber(); return true;
    case kIdcTestSequence: RunTestInWaitDialog(); return true;
    case kIdcTestClose: EndModal(ui::kIdOk); return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}

// Takes ownership of the caught error and frees it after the box.
void CTestDlg::ErrorBox(CCmdError* e) {
  std::unique_ptr<CCmdError> error(e);
  ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{});
}

// Reselect or boot, the transport closed, then a pause or a box before the
// connection starts again; a boot reconnects without asking the identity,
// so the scanner object stays in boot mode.
void CTestDlg::Reconnect(bool boot, bool pause, const char* box) {
  try {
    // The command needs the open transport, so it goes out before Close. An error here skips the
    // closing and the new connection.
    boot ? m_scanner.Boot() : m_scanner.Reselect();
    m_scanner.Close();
    if (pause) platform::SleepScaled(kTestPagePauseMs);
    else ui::ShowMessageBox(window(), box, std::nullopt, ui::MessageBoxStyle{});
    m_scanner.Connect(boot ? kTestPageConnectBoot : 0);
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::Unload() {
  try {
    m_scanner.Close();
    // The transport stays closed for as long as this box is open; answering it connects again.
    ui::ShowMessageBox(window(), "Unloaded", std::nullopt, ui::MessageBoxStyle{});
    m_scanner.Connect(0);
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::ResetAndProbe() {
  try {
    CWaitDeviceArrival wait(m_scanner);
    wait.RunModal(window());
    // The connection is tried however the waiting dialog ended, as its result is not looked at.
    m_scanner.Connect(0);
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::TestUnitReady() {
  // Cleared first, so that an "OK" from an earlier click does not stay beside a failure.
  ui::SetWindowText(Item(kIdcTestUnitReadyResult), "");
  try {
    m_scanner.TestUnitReady();
    ui::SetWindowText(Item(kIdcTestUnitReadyResult), "OK");
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::Inquiry() {
  ui::SetWindowText(Item(kIdcTestInquiryResult), "");
  try {
    CMsgBuffer data;
    m_scanner.Inquiry(data, kTestPageInquiryLength);
    const char* identity = reinterpret_cast<const char*>(data.GetData() + kTestPageIdentityAt);
    // The identity need not end with a zero, so the search for one stops after 28 bytes.
    ui::SetWindowText(Item(kIdcTestInquiryResult), std::string(identity, strnlen(identity, kTestPageIdentityLength)));
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

// Accepts plain digits only: an empty text, a sign, a space or more than ten characters is refused
// with a box, and the focus goes back to the edit. No value means the user has already been told.
std::optional<uint32_t> CTestDlg::EditNumber(int id, uint32_t most) {
  const std::string text = ui::GetWindowText(Item(id));
  uint64_t value = 0;
  // The largest uint32_t, 4294967295, has ten digits, and ten digits always fit in value. A longer
  // text may wrap around in the loop but is already refused here.
  bool ok = !text.empty() && text.size() <= 10;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    else value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (ok && value <= most) return static_cast<uint32_t>(value);
  ui::ShowMessageBox(window(), testPageRangeMessage(most), std::nullopt,
                     ui::MessageBoxStyle{ui::Buttons::Ok, ui::Icon::Warning});
  ui::SetFocus(Item(id));
  return std::nullopt;
}

void CTestDlg::OnReadBuffer() {
  // A size the spin does not offer would only end in a failed allocation.
  const std::optional<uint32_t> count = EditNumber(kIdcTestReads, kMostReads);
  if (!count) return;
  const std::optional<uint32_t> size = EditNumber(kIdcTestBytes, kMostBytes);
  if (!size) return;
  const int64_t frequency = platform::PerformanceFrequency();
  // The frequency is the divisor below, so zero must not get past here.
  if (frequency <= 0) return;
  try {
    CMsgBuffer buffer(*size);
    const int64_t start = platform::PerformanceCounter();
    // Each round reads the same address into the same buffer; the time taken is that of all rounds
    // together.
    for (uint32_t i = 0; i < *count; ++i) m_scanner.ReadMemory(kReadAddress, buffer);
    const int64_t ticks = platform::PerformanceCounter() - start;
    // Whole seconds and the rest are converted apart so that ticks * 1000 cannot overflow. At
    // 10000000 ticks a second, 25000000 ticks give 2 * 1000 + 5000000 * 1000 / 10000000 = 2500 ms.
    const int64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    char caption[64];
    // Two numbers of ten digits make 41 characters and the closing zero, well within the 64.
    std::snprintf(caption, sizeof caption, "ReadBuffer %" PRIu32 "[Bytes] x %" PRIu32, *size, *count);
    const std::string text = ms >= 0 && ms <= std::numeric_limits<int32_t>::max()
                                 ? std::to_string(ms) + " [msec]"
                                 : std::string("Cannot display");
    ui::ShowMessageBox(window(), text, std::string(caption), ui::MessageBoxStyle{});
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::OnDfdWave() {
  // In boot mode the button does nothing, without a box.
  if (m_scanner.IsBootMode()) return;
  try {
    std::vector<uint8_t> wave(kTestPageWaveLength);
    // The data is read before a name is asked for, so a device error comes before the file dialog
    // and leaves no file behind.
    m_scanner.ReadConfigMemory(kTestPageConfigArea, kTestPageWaveAt, wave.data(), kTestPageWaveLength);
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Save;
    request.owner = window();
    request.filters = ui::ParseFileFilter(kTestPageWaveFilter);
    request.defaultExtension = "dat";
    const std::optional<std::string> path = ui::ShowFileDialog(request);
    if (!path) return;
    // A file that cannot be written is passed over, as the user asked for nothing else.
    if (const int error = testPageReplaceFile(*path, wave.data(), wave.size()))
      WriteToolLog("DFD Wave: %s could not be written: %s\n", path->c_str(), std::strerror(error));
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::BlinkPowerLed() {
  // The state is kept for the whole program rather than in the dialog, so a dialog opened again
  // goes on from where the last one left it.
  const bool blink = !testPagePowerLedBlinking;
  try {
    m_scanner.BlinkPowerLed(blink);
  } catch (CCmdError* e) {
    delete e;
  }
  // The state turns even after a failed command, so the next click sends the opposite request.
  testPagePowerLedBlinking = blink;
}

void CTestDlg::ShowSerialNumber() {
  try {
    ui::SetWindowText(Item(kIdcTestSerial), m_scanner.GetSerialNumber());
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

// The leading :: below picks the free function; inside the class the bare name would find this
// member instead.
void CTestDlg::WriteSerialNumber() {
  try {
    ::WriteSerialNumber(m_scanner, ui::GetWindowText(Item(kIdcTestSerial)));
  } catch (CCmdError* e) {
    ErrorBox(e);
  }
}

void CTestDlg::RunTestInWaitDialog() {
  CWaitDialog wait;
  wait.SetMessage(LocString("Wait..."), 0);
  // RunTestSequence is static and gets this dialog back through the argument, which must live
  // until Run is over.
  wait.Run(&CTestDlg::RunTestSequence, this);
}

// On the wait dialog's worker: the countdown goes to control 1138 through
// the window model, which takes its own lock.
int CTestDlg::RunTestSequence(void* argument) {
  // Returns 1 once connected and 0 when no try succeeded.
  auto* self = static_cast<CTestDlg*>(argument);
  CScanner& scanner = self->m_scanner;
  try {
    scanner.Reselect();
    scanner.Close();
    // Gives the scanner time after the reselect before the first try.
    platform::SleepScaled(kTestPageAfterReselectMs);
    // Counting from 9 to 0 makes ten tries with nine pauses of 1000 ms between them, and the
    // number shown is how many tries are left after this one.
    for (int n = kTestPageFirstCountdown; n >= 0; --n) {
      ui::SetWindowText(self->Item(kIdcTestCountdown), std::to_string(n));
      try {
        // Connect can also answer false without throwing; that counts as a failed try and, on the
        // last one, ends the sequence without a box.
        if (scanner.Connect(0)) return 1;
      } catch (CCmdError* e) {
        // Only the last try's error is passed on, to the outer catch, where ErrorBox shows and
        // frees it. The earlier ones are freed here and the loop goes on.
        if (n == 0) throw;
        delete e;
      }
      if (n > 0) platform::SleepScaled(kTestPageBetweenTriesMs);
    }
  } catch (CCmdError* e) {
    self->ErrorBox(e);
  }
  return 0;
}
