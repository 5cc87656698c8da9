// The tool's command set: each operation copies its template, patches the
// bytes that vary and runs it through the scanner's routing.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"
#include "sti/device_pages.h"

namespace {

// The window block: descriptor length 44 and mode 0x10 unless set.
constexpr uint8_t kWindowDescriptorLength = 0x2C;
// Window positions and sizes are sent in 1/1200 inch, whatever the scan resolution.
constexpr uint32_t kUnitsPerInch = 1200;

// The switch byte last sent, shared by every dialog and worker.
std::atomic<uint32_t> g_switchLock{0};  // guards g_switchShadow: 0 free, 1 taken
// Holds the whole byte because the command replaces all eight switches at once. It changes after a
// successful send, under the lock.
uint8_t g_switchShadow = 0;

// Limits the polling in WaitPanelReady, which adds no pause of its own between reads.
constexpr int kPanelReads = 100;

// A window the device would refuse is refused here, before it is sent.
[[noreturn]] void RefuseWindow() {
  // Fixed-format sense data with key 5, illegal request, so that callers handle this refusal just
  // like one reported by the device.
  uint8_t sense[sti::kSenseDataSize] = {0x70, 0, 0x05};
  sense[sti::kSenseAscOffset] = 0x26;  // invalid field in parameter list
  // Command errors are thrown as pointers, and the handler that ends one must delete it.
  throw new CCmdError(sense, sti::kSenseDataSize);
}

// Converts pixels to window units: 2550 pixels at 300 per inch become 2550 * 1200 / 300 = 10200.
// The product is taken in 64 bits because it would pass 32 bits from about 1.79 million pixels.
// The resolution must not be zero, and fractions are dropped.
int32_t Units(int32_t value, uint16_t resolution) {
  return static_cast<int32_t>(int64_t{value} * kUnitsPerInch / resolution);
}

}  // namespace

void CScanner::SendRow(const CommandRow& row) { Exec(Cdb(row)); }

void CScanner::TestUnitReady() { SendRow(rows::kTestUnitReady); }

// Drops command errors, so the caller cannot tell a ready device from a busy one. Exceptions of
// other types still pass through.
void CScanner::TestUnitReadyNoThrow() {
  try {
    TestUnitReady();
  } catch (CCmdError* e) {
    delete e;
  }
}

void CScanner::Inquiry(CMsgBuffer& buffer, uint32_t length) {
  CCDB cdb = Cdb(rows::kInquiry);
  // The command has one byte for the length, so it must not exceed 255; 256 would ask for zero
  // bytes.
  cdb.SetByte(4, static_cast<uint8_t>(length));
  buffer.SetSize(0);
  buffer.SetSize(length);
  ExecIn(cdb, buffer);
}

// The page starts at byte 4, behind the four-byte mode header. A refusal is dropped and the caller
// gets no sign that the units were not taken.
void CScanner::ModeSelectUnits(uint16_t units) {
  CMsgBuffer page(12);
  page.SetByte(4, 0x03);  // measurement units page
  page.SetByte(5, 0x06);
  page.SetWord(8, units);
  try {
    ExecOut(Cdb(rows::kModeSelect), page);
  } catch (CCmdError* e) {
    delete e;
  }
}

// Sends one window identifier per side, and command byte 4 carries their number, which is also the
// data length.
void CScanner::Scan(bool twoSides, int32_t code) {
  CCDB cdb = Cdb(rows::kScan);
  const uint32_t n = twoSides ? 2 : 1;
  cdb.SetByte(4, static_cast<uint8_t>(n));
  CMsgBuffer ids(n);
  // Tested before the low byte is used, since 511 would otherwise send 0xFF and 253 would send
  // 0xFD.
  if (code == 253 || code == 510 || code == 511) {
    ids.Fill(0xFE);
  } else if (code == 255) {
    ids.Fill(0xFF);
  } else if ((code & 0xFF) == 0) {
    // A code with a low byte of zero, such as 0 or 256, names the windows by side: 0, then 1 when
    // two sides are scanned.
    for (uint32_t i = 0; i < n; ++i) ids.SetByte(i, static_cast<uint8_t>(i));
  } else {
    ids.Fill(static_cast<uint8_t>(code));
  }
  ExecOut(cdb, ids);
}

void CScanner::SetWindow(uint8_t windowId, const tagSETTING* given) {
  // Without a given record, the scanner's own settings are sent.
  const tagSETTING& r = given ? *given : Record();
  CCDB_SetWindowData block(nullptr, 0);
  block.SetSize(kWindowBlockLength);
  block.SetByte(7, kWindowDescriptorLength);
  block.SetByte(37, 0x10);
  block.SetByte(8, windowId);
  block.SetWord(10, r.xResolution);
  block.SetWord(12, r.yResolution);
  block.SetByte(34, static_cast<uint8_t>(r.bitsPerPixel));
  // Image composition in the SCSI window descriptor: 2 is multi-level grey, 5 is multi-level
  // colour. The choice rests on the sample count alone, not on the bit depth.
  block.SetByte(33, r.samplesPerPixel == 1 ? 2 : 5);
  block.SetByte(50, rawWindow ? 8 : 0);
  block.SetByte(37, r.windowMode);
  // Read back from the block so that the conversions use the 16-bit values really being sent. Zero
  // must be refused before Units divides by it.
  const uint16_t x = block.GetWord(10), y = block.GetWord(12);
  if (x == 0 || y == 0) RefuseWindow();
  // Horizontal measures use the x resolution and vertical ones the y resolution, which may differ.
  block.SetLong(22, static_cast<uint32_t>(Units(r.width, x)));
  block.SetLong(26, static_cast<uint32_t>(Units(r.length, y)));
  block.SetLong(14, static_cast<uint32_t>(Units(r.left, x)));
  block.SetLong(18, static_cast<uint32_t>(Units(r.top, y)));
  CCDB_SetWindow cdb(rows::kSetWindow.bytes, rows::kSetWindow.length);
  ExecOut(cdb, block);
}

// The buffer's size on entry is the number of bytes asked for, and on return it is the number
// received. The page flag is cleared first, so a read that fails for another reason does not leave
// an old end of page standing.
void CScanner::ReadImageData(CMsgBuffer& buffer) {
  m_endOfPage = 0;
  CCDB_Read cdb(rows::kReadImage.bytes, rows::kReadImage.length);
  cdb.SetTriple(6, buffer.GetSize());
  try {
    ExecIn(cdb, buffer);
  } catch (CCmdError* e) {
    // A short read ends the page: the residue is what the device did not
    // have. One larger than the buffer cannot be, and is passed on.
    if (!e->IsIncorrectLength() || e->GetInformation() > buffer.GetSize()) throw;
    // With 65536 bytes asked for and a residue of 1536, the buffer shrinks to 64000. A residue
    // equal to the request leaves an empty buffer, which still ends the page.
    buffer.SetSize(buffer.GetSize() - e->GetInformation());
    m_endOfPage = 1;
    delete e;
  }
}

std::unique_ptr<CMsgBuffer> CScanner::ReadImageBlock() {
  auto block = std::make_unique<CMsgBuffer>(kImageBlockLength);
  ReadImageData(*block);
  return block;
}

// The end is tested after posting, so the short last block reaches the queue too, even when it is
// empty. If a read throws, the blocks already posted stay in the queue.
void CScanner::ReadImageToQueue(CMessageQueue& queue) {
  do {
    queue.Post(ReadImageBlock());
  } while (!IsEndOfPage());
}

char CScanner::ReadPanelData() {
  CMsgBuffer block(kPanelBlockLength);
  CCDB_Read cdb(rows::kReadPanel.bytes, rows::kReadPanel.length);
  ExecIn(cdb, block);
  const uint8_t digit = block.GetByte(3);
  // The device sends the digit as a number, so 7 becomes '7'. Values above 9 become '0' and cannot
  // be told from a real zero.
  return digit <= 9 ? static_cast<char>('0' + digit) : '0';
}

// Ready means that the bytes of the panel block add up to zero. The result 0 covers both running
// out of reads and a command error, which ends the wait at once without another try.
int CScanner::WaitPanelReady() {
  try {
    for (int i = 0; i < kPanelReads; ++i) {
      CMsgBuffer block(kPanelBlockLength);
      CCDB_Read cdb(rows::kReadPanel.bytes, rows::kReadPanel.length);
      cdb.SetTriple(6, kPanelBlockLength);
      ExecIn(cdb, block);
      if (block.Sum() == 0) return 1;
    }
  } catch (CCmdError* e) {
    delete e;
  }
  return 0;
}

void CScanner::BlinkPowerLed(bool on) {
  CMsgBuffer block(kPanelBlockLength);
  block.SetByte(2, on ? 2 : 0);
  ExecOut(Cdb(rows::kSendPanel), block);
}

void CScanner::SetPanelDisplay(bool on, char character) {
  CMsgBuffer block(kPanelBlockLength);
  block.SetByte(2, on ? 2 : 0);
  // Sent as a number, the reverse of ReadPanelData: '7' goes out as 7, and a character that is not
  // a digit goes out as 0.
  block.SetByte(3, character >= '0' && character <= '9' ? character - '0' : 0);
  ExecOut(Cdb(rows::kSendPanel), block);
  // Set after the command, so a failed send leaves the remembered state unchanged.
  m_panelBlink = on ? 1 : 0;
}

void CScanner::ObjectPosition(int function) {
  CCDB cdb = Cdb(rows::kObjectPosition);
  // The function takes the low three bits of the byte; 9 would be sent as 1.
  cdb.SetByte(1, static_cast<uint8_t>(function & 7));
  Exec(cdb);
}

// For callers that want a result instead of an exception: 1 when the command went through, 0 on a
// command error.
int CScanner::TryObjectPosition(int function) {
  try {
    ObjectPosition(function);
    return 1;
  } catch (CCmdError* e) {
    delete e;
    return 0;
  }
}

namespace {
// Builds the part common to the scan mode pages: the page code at byte 4, behind a four-byte
// header, then 0x0E for the fourteen bytes that follow. Callers patch their own fields afterwards.
CPageData ScanModePage(uint8_t page, uint8_t byte7) {
  CPageData p(nullptr, 0);
  p.SetSize(kScanModePageLength);
  p.SetByte(4, page);
  p.SetByte(5, 0x0E);
  p.SetByte(7, byte7);
  return p;
}
}  // namespace

void CScanner::DefineScanMode() {
  CPageData page = ScanModePage(0x32, 0x01);
  if (duplex) page.SetByte(6, 2);
  uint8_t b10 = page.GetByte(10);
  if (fullLength) b10 |= 0x20;
  // Bit 0x10 follows windowMode in both directions, while bit 0x20 above is only ever added. Full
  // length with window mode 0x20 therefore contributes 0x30.
  b10 = windowMode == 0x20 ? (b10 | 0x10) : (b10 & ~0x10);
  page.SetByte(10, b10);
  CCDB cdb = Cdb(rows::kDefineScanMode);
  cdb.SetByte(4, kScanModePageLength);
  ExecOut(cdb, page);
}

// Reads the page, clears bit 0x40 of byte 10 and writes it back. If the read fails nothing is
// written, and an error in either command is dropped.
void CScanner::UpdateScanMode() {
  try {
    CCDB_DefineScanModeData page(nullptr, 0);
    page.SetSize(kScanModePageLength);
    ExecIn(Cdb(rows::kGetScanMode), page);
    // The page goes back as the device keeps it, but for the one bit.
    page.SetByte(10, page.GetByte(10) & ~0x40);
    CCDB cdb = Cdb(rows::kDefineScanMode);
    cdb.SetByte(4, kScanModePageLength);
    ExecOut(cdb, page);
  } catch (CCmdError* e) {
    delete e;
  }
}

void CScanner::DefineDropOutScanMode() {
  CPageData page = ScanModePage(0x36, 0x03);
  page.SetByte(7, static_cast<uint8_t>(edgeEmphasis));
  page.SetByte(11, frontDropOutColor);
  page.SetByte(12, backDropOutColor);
  page.SetByte(13, frontEmphasisColor);
  page.SetByte(14, backEmphasisColor);
  // Embossing puts 64 in place of the emphasis colour here, separately for each side, while bytes
  // 13 and 14 keep the colour itself.
  page.SetByte(17, frontEmbossFlag ? 64 : frontEmphasisColor);
  page.SetByte(18, backEmbossFlag ? 64 : backEmphasisColor);
  CCDB cdb = Cdb(rows::kDefineScanMode);
  cdb.SetByte(4, kScanModePageLength);
  ExecOut(cdb, page);
}

void CScanner::DefineAddonScanMode(int flag) {
  CPageData page = ScanModePage(0x30, 0x00);
  // addonFlag reaches the device only when flag is 0; otherwise the byte stays as ScanModePage
  // left it.
  if (flag == 0) page.SetByte(6, addonFlag ? 1 : 0);
  CCDB cdb = Cdb(rows::kDefineScanMode);
  cdb.SetByte(4, kScanModePageLength);
  ExecOut(cdb, page);
}

void CScanner::DefineImprinterScanMode() {
  CCDB_DefineImprinterScanModeData page(nullptr, 0);
  page.SetSize(kImprinterPageLength);
  page.SetByte(4, 0x34);
  page.SetByte(5, 0x54);
  // Bounded by the array, so text that fills it without a terminator is still read correctly. The
  // terminator is not copied.
  const size_t n = strnlen(imprinterText, sizeof imprinterText);
  std::memcpy(page.GetData() + 6, imprinterText, n);
  // The text begins at byte 6, which leaves it 66 bytes. Longer text would have its bytes at 72
  // and 73 overwritten by this position.
  page.SetWord(72, static_cast<uint16_t>(imprinterPosition));
  if (imprinterOn) page.SetByte(74, 0x20);
  if (imprinterOption) page.SetByte(86, 3);
  CCDB cdb = Cdb(rows::kDefineScanMode);
  cdb.SetByte(4, kImprinterPageLength);
  ExecOut(cdb, page);
}

// The buffer's size decides how much is read, so the caller must set it first. The address takes
// command bytes 2 to 5 and the length bytes 6 to 8, which limits one transfer to 24 bits.
void CScanner::ReadMemory(uint32_t address, CMsgBuffer& buffer) {
  CCDB cdb = Cdb(rows::kReadMemory);
  cdb.SetLong(2, address);
  cdb.SetTriple(6, buffer.GetSize());
  ExecIn(cdb, buffer);
}

void CScanner::WriteMemory(uint32_t address, const CMsgBuffer& buffer) {
  CCDB cdb = Cdb(rows::kWriteMemory);
  cdb.SetLong(2, address);
  cdb.SetTriple(6, buffer.GetSize());
  ExecOut(cdb, buffer);
}

// This and the next five methods size a temporary buffer to the value's width, and that size
// becomes the transfer length.
uint8_t CScanner::ReadMemoryByte(uint32_t address) {
  CMsgBuffer b(1);
  ReadMemory(address, b);
  return b.GetByte(0);
}

uint16_t CScanner::ReadMemoryWord(uint32_t address) {
  CMsgBuffer b(2);
  ReadMemory(address, b);
  return b.GetWord(0);
}

uint32_t CScanner::ReadMemoryLong(uint32_t address) {
  CMsgBuffer b(4);
  ReadMemory(address, b);
  return b.GetLong(0);
}

void CScanner::WriteMemoryByte(uint32_t address, uint8_t value) {
  CMsgBuffer b(1);
  b.SetByte(0, value);
  WriteMemory(address, b);
}

void CScanner::WriteMemoryWord(uint32_t address, uint16_t value) {
  CMsgBuffer b(2);
  b.SetWord(0, value);
  WriteMemory(address, b);
}

void CScanner::WriteMemoryLong(uint32_t address, uint32_t value) {
  CMsgBuffer b(4);
  b.SetLong(0, value);
  WriteMemory(address, b);
}

// Reading and writing share one command row; the direction of the data phase tells them apart.
// Offset and count are 24-bit fields.
void CScanner::ReadConfigMemory(uint8_t area, uint32_t offset, void* buffer, uint32_t count) {
  CCDB cdb = Cdb(rows::kConfigMemory);
  cdb.SetByte(2, area);
  cdb.SetTriple(3, offset);
  cdb.SetTriple(6, count);
  CMsgBuffer data(count);
  ExecIn(cdb, data);
  // Copied after the command has succeeded, so an error leaves the caller's bytes untouched. With
  // a zero count the copy is skipped, and the pointer may then be null.
  if (count) std::memcpy(buffer, data.GetData(), count);
}

void CScanner::WriteConfigMemory(uint8_t area, uint32_t offset, const void* buffer, uint32_t count) {
  CCDB cdb = Cdb(rows::kConfigMemory);
  cdb.SetByte(2, area);
  cdb.SetTriple(3, offset);
  cdb.SetTriple(6, count);
  ExecOut(cdb, buffer, count);
}

void CScanner::ReadDfdParameters(CMsgBuffer& buffer) {
  buffer.SetSize(0);
  buffer.SetSize(64);
  ExecIn(Cdb(rows::kReadDfd), buffer);
}

void CScanner::WriteDfdParameters(const CMsgBuffer& buffer) {
  CMsgBuffer block(64);
  // The device gets 64 bytes whatever the caller's size: a longer buffer is cut, and a shorter one
  // fills just the start of the block.
  std::memcpy(block.GetData(), buffer.GetData(), std::min<uint32_t>(64, buffer.GetSize()));
  ExecOut(Cdb(rows::kWriteDfd), block);
}

// Sends a whole new block with four words set, not a change to the current one. To keep the
// device's other parameters, read them with ReadDfdParameters, alter them and use
// WriteDfdParameters.
void CScanner::SetDfdParameters(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  CMsgBuffer block(64);
  block.SetWord(0, a);
  block.SetWord(2, b);
  block.SetWord(4, c);
  block.SetWord(6, d);
  ExecOut(Cdb(rows::kWriteDfd), block);
}

void CScanner::ReadAnalogData(CMsgBuffer& buffer) {
  buffer.SetSize(0);
  buffer.SetSize(128);
  ExecIn(Cdb(rows::kReadAnalog), buffer);
}

// Off is the same command as on, with neither speed nor flags set in its three bytes.
void CScanner::MainMotorOff() { ExecOut(Cdb(rows::kMainMotor), CMsgBuffer(3)); }

void CScanner::MainMotorOn(uint16_t speed, bool flagA, bool flagB) {
  CMsgBuffer data(3);
  data.SetWord(0, speed);
  // flagA is bit 1 and flagB is bit 0, so both together send 3.
  data.SetByte(2, (flagA ? 2 : 0) | (flagB ? 1 : 0));
  ExecOut(Cdb(rows::kMainMotor), data);
}

void CScanner::ReadSensorState(CMsgBuffer& buffer) {
  CCDB cdb = Cdb(rows::kSensorState);
  cdb.SetTriple(6, 4);
  buffer.SetSize(0);
  buffer.SetSize(4);
  ExecIn(cdb, buffer);
}

// Each call sets all the lines, and an output passed as false goes off even if an earlier call put
// it on. The bits are not contiguous: o3 is 0x10 but o4 is 0x04, so o1 with o4 sends 0x44.
void CScanner::SetDconOutputs(bool o1, bool o2, bool o3, bool o4, bool o5, bool o6, bool last) {
  CMsgBuffer data(5);
  data.SetByte(0, (o1 ? 0x40 : 0) | (o2 ? 0x20 : 0) | (o3 ? 0x10 : 0) | (o4 ? 0x04 : 0) | (o5 ? 0x02 : 0) |
                      (o6 ? 0x01 : 0));
  data.SetByte(2, last ? 1 : 0);
  ExecOut(Cdb(rows::kOutputLines), data);
}

void CScanner::ReadAdConverter(CMsgBuffer& buffer) {
  buffer.SetSize(0);
  buffer.SetSize(16);
  ExecIn(Cdb(rows::kAdConverter), buffer);
}

// The empty buffer is enough, as ReadAdConverter sizes it to 16 bytes before byte 3 is taken.
uint8_t CScanner::ReadAdByte3() {
  CMsgBuffer b;
  ReadAdConverter(b);
  return b.GetByte(3);
}

void CScanner::PickMotorSpeed(uint8_t kind, uint16_t a, uint16_t b, int c) {
  CMsgBuffer data(8);
  data.SetByte(0, kind);
  data.SetWord(2, a);
  data.SetWord(4, b);
  // Inverted: a c of zero sends 1, and other values send 0.
  data.SetByte(7, c == 0 ? 1 : 0);
  ExecOut(Cdb(rows::kPickSpeedTest), data);
}

void CScanner::DrivePickMotor(uint16_t speed, bool flagA, bool flagB) {
  CMsgBuffer data(3);
  data.SetWord(0, speed);
  data.SetByte(2, (flagA ? 2 : 0) | (flagB ? 1 : 0));
  ExecOut(Cdb(rows::kPickMotor), data);
}

void CScanner::PickMotorOff() { ExecOut(Cdb(rows::kPickMotor), CMsgBuffer(3)); }

// Changes the masked switches and resends the others as last sent. From 0x05, mask 0x02 on sends
// 0x07, and mask 0x04 off then sends 0x03.
void CScanner::Switch(uint8_t mask, bool on) {
  // Held across the command as well, or two threads could start from the same old byte and the
  // later one would undo the earlier. The lock is not recursive, so Switch must not be entered
  // again while the command runs.
  while (g_switchLock.exchange(1, std::memory_order_acquire) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint8_t next = on ? (g_switchShadow | mask) : (g_switchShadow & ~mask);
  try {
    CMsgBuffer data(1);
    data.SetByte(0, next);
    ExecOut(Cdb(rows::kSwitchByte), data);
  } catch (...) {
    // Without this release on failure, every later call would wait forever. The shadow keeps the
    // old byte, as the new one was not confirmed.
    g_switchLock.store(0, std::memory_order_release);
    throw;
  }
  g_switchShadow = next;
  g_switchLock.store(0, std::memory_order_release);
}

void CScanner::FlatbedMotorOn(bool a, bool b) {
  CMsgBuffer data(3);
  data.SetWord(0, 1);
  // The flag order is the reverse of the other motor commands: the first flag is bit 0, the second
  // bit 1.
  data.SetByte(2, (a ? 1 : 0) | (b ? 2 : 0));
  ExecOut(Cdb(rows::kFlatbedMotor), data);
}

void CScanner::FlatbedMotorOff() { ExecOut(Cdb(rows::kFlatbedMotor), CMsgBuffer(3)); }

void CScanner::EnableAdMonitor(bool on) {
  CMsgBuffer data(1);
  data.SetByte(0, on ? 1 : 0);
  ExecOut(Cdb(rows::kAdMonitor), data);
}

void CScanner::GetImprinterState(ImprinterState& state) {
  CMsgBuffer data(10);
  ExecIn(Cdb(rows::kImprinterState), data);
  // Both signals are active low: a cleared bit gives true. The state is left alone if the command
  // throws.
  state.first = (data.GetByte(3) & 0x20) == 0;
  state.second = (data.GetByte(2) & 0x80) == 0;
}

void CScanner::SetCheckMode(uint8_t value) {
  CMsgBuffer data(1);
  // The top bit is masked off, so 0x85 is sent as 0x05.
  data.SetByte(0, value & 0x7F);
  ExecOut(Cdb(rows::kCheckMode), data);
}

void CScanner::InitializeDevice() { SendRow(rows::kInitialize); }

void CScanner::ReadDeviceInfo() {
  GetStatus();  // asked first, as the device's first users did; the answer is not used
  CMsgBuffer data(kVitalProductLength);
  ExecIn(Cdb(rows::kVitalProductData), data);
  // Filled after the inquiry succeeds; if it throws, the earlier values remain.
  basicXResolution = data.GetWord(5);
  basicYResolution = data.GetWord(7);
  maxWidth = static_cast<int32_t>(data.GetLong(20));
  maxLength = static_cast<int32_t>(data.GetLong(24));
  functionByte = data.GetByte(29);
}

uint32_t CScanner::GetSdramSize() {
  CCDB cdb = Cdb(rows::kVitalProductData);
  // Same inquiry as ReadDeviceInfo, but with its own length in the command, which must reach past
  // the four bytes at offset 34.
  cdb.SetByte(4, kSdramInquiryLength);
  CMsgBuffer data(kSdramInquiryLength);
  ExecIn(cdb, data);
  return data.GetLong(34);
}

void CScanner::Boot() { SendRow(rows::kBoot); }
void CScanner::ChangeBootMode() { SendRow(rows::kChangeBootMode); }
void CScanner::Reselect() { SendRow(rows::kReselect); }

uint16_t CScanner::GetDocumentSensorValue() {
  CMsgBuffer data(2);
  ExecIn(Cdb(rows::kGetDocSensor), data);
  return data.GetWord(0);
}

void CScanner::SetDocumentSensorValue(uint16_t v) {
  CMsgBuffer data(2);
  data.SetWord(0, v);
  ExecOut(Cdb(rows::kSetDocSensor), data);
}

void CScanner::SetDocumentSensorInitial(uint16_t v) {
  CMsgBuffer data(2);
  data.SetWord(0, v);
  ExecOut(Cdb(rows::kSetDocSensorInitial), data);
}

uint8_t CScanner::GetSpeedMode() {
  CMsgBuffer data(1);
  ExecIn(Cdb(rows::kGetSpeedMode), data);
  return data.GetByte(0);
}

void CScanner::SetSpeedMode(uint8_t v) {
  CMsgBuffer data(1);
  data.SetByte(0, v);
  ExecOut(Cdb(rows::kSetSpeedMode), data);
}

void CScanner::GetResistData(uint16_t& a, uint16_t& b) {
  CMsgBuffer data(4);
  ExecIn(Cdb(rows::kGetResist), data);
  a = data.GetWord(0);
  b = data.GetWord(2);
}

void CScanner::SetResistData(uint16_t a, uint16_t b) {
  // The log gives b before a, the reverse of their order in the data. It is written before the
  // command, so it also records attempts that fail.
  WriteToolLog("Set Resist Data = %d - %d\n", b, a);
  CMsgBuffer data(4);
  data.SetWord(0, a);
  data.SetWord(2, b);
  ExecOut(Cdb(rows::kSetResist), data);
}

void CScanner::GetImprinterResistData(int16_t& a, int16_t& b) {
  CCDB cdb = Cdb(rows::kGetResist);
  // This word turns the resist command to the imprinter's pair of values. SetImprinterResistData
  // must set the same word.
  cdb.SetWord(4, 1);
  CMsgBuffer data(4);
  ExecIn(cdb, data);
  // The pair is signed here, unlike in GetResistData: 0xFFFF is returned as -1.
  a = static_cast<int16_t>(data.GetWord(0));
  b = static_cast<int16_t>(data.GetWord(2));
}

void CScanner::SetImprinterResistData(int16_t a, int16_t b) {
  WriteToolLog("Set Imprinter Resist Data = %d - %d\n", b, a);
  CCDB cdb = Cdb(rows::kSetResist);
  cdb.SetWord(4, 1);
  CMsgBuffer data(4);
  data.SetWord(0, static_cast<uint16_t>(a));
  data.SetWord(2, static_cast<uint16_t>(b));
  ExecOut(cdb, data);
}

uint8_t CScanner::ReadConfigByte50() {
  uint8_t v = 0;
  ReadConfigMemory(0x80, 0x50, &v, 1);
  return v;
}

void CScanner::WriteConfigByte51(uint8_t v) { WriteConfigMemory(0x80, 0x51, &v, 1); }

// Returns 1 when the unit answers with data, and 0 when the answer sums to zero or the command
// fails. In both of those cases name and version keep their former contents.
int CScanner::GetSubDeviceInfo(uint16_t unit, std::string& name, std::string& version) {
  try {
    CCDB cdb = Cdb(rows::kSubDeviceInfo);
    cdb.SetWord(4, unit);
    CMsgBuffer data(24);
    ExecIn(cdb, data);
    if (data.Sum() == 0) return 0;
    const char* p = reinterpret_cast<const char*>(data.GetData());
    // A field that is full has no terminator, so each length is bounded: 16 bytes for the name,
    // then 8 for the version.
    name.assign(p, strnlen(p, 16));
    version.assign(p + 16, strnlen(p + 16, 8));
    return 1;
  } catch (CCmdError* e) {
    delete e;
    return 0;
  }
}
