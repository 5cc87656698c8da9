// The command engine's inside: one command in flight, the device's state
// and the tables that map operation codes and data types to handlers.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "devsim/device.h"
#include "scan_state.h"
#include "sense.h"
#include "sensor_model.h"
#include "store.h"

namespace devsim {

// One command block with its data phase, and what it ends with.
class Command {
 public:
  Command(const uint8_t* cdb, size_t cdbLength, Direction direction, uint8_t* data,
          size_t length)
      : cdb_(cdb), cdbLength_(cdbLength), direction_(direction), data_(data), length_(length) {}

  uint8_t Byte(size_t i) const { return i < cdbLength_ ? cdb_[i] : 0; }
  uint32_t Be16(size_t i) const { return (uint32_t{Byte(i)} << 8) | Byte(i + 1); }
  uint32_t Be24(size_t i) const { return (Be16(i) << 8) | Byte(i + 2); }
  uint32_t Be32(size_t i) const { return (Be16(i) << 16) | Be16(i + 2); }
  size_t CdbLength() const { return cdbLength_; }
  Direction DataDirection() const { return direction_; }
  size_t BufferLength() const { return length_; }

  // Ends the command with CHECK CONDITION and this sense.
  void Fail(SenseCode code);
  void Fail(const Sense& s);
  bool Failed() const { return status_ != Status::Good; }

  // Data to the host where the CDB gives an allocation length: at most
  // `allocation` bytes of the `size` available, and GOOD.
  void ReturnData(const uint8_t* bytes, size_t size, size_t allocation);
  // A READ of a block of fixed size: a shorter request gets its first
  // bytes; a longer one gets the whole block and ends with CHECK CONDITION,
  // the incorrect-length bit and the residue.
  void ReturnBlock(const uint8_t* bytes, size_t size, size_t transferLength);
  // The `count` bytes the host sends, which the CDB announced; null (and the
  // command failed) when the buffer does not hold them.
  const uint8_t* TakeData(size_t count);

  Status ResultStatus() const { return status_; }
  uint32_t Transferred() const { return transferred_; }
  const std::optional<Sense>& SenseData() const { return sense_; }
  // The host's buffer for `count` bytes of a READ; null (and the command
  // failed) when it cannot hold them. SetTransferred says how many went.
  uint8_t* ReadBuffer(size_t count);
  void SetTransferred(size_t n) { transferred_ = static_cast<uint32_t>(n); }
  void SetStatus(Status s) { status_ = s; }

 private:
  bool CheckReadBuffer(size_t count);

  const uint8_t* cdb_;
  size_t cdbLength_;
  Direction direction_;
  uint8_t* data_;
  size_t length_;
  Status status_ = Status::Good;
  uint32_t transferred_ = 0;
  std::optional<Sense> sense_;
};

// The device's work memory from address 0, as large as the image memory
// its model page reports. Power-off loses it; cells never written read 0.
constexpr uint32_t kWorkMemorySize = 0x8000000;  // 128 MiB
class WorkMemory {
 public:
  // Whether [address, address + count) lies within it.
  static bool Holds(uint32_t address, uint32_t count);
  void Read(uint32_t address, uint8_t* out, size_t count) const;
  void Write(uint32_t address, const uint8_t* bytes, size_t count);

 private:
  static constexpr uint32_t kPageSize = 4096;
  std::map<uint32_t, std::vector<uint8_t>> pages_;  // only the pages written
};

// What the device holds while powered; a power-on reset clears it.
struct VolatileState {
  uint8_t measurementUnit = 0;        // 0 inch
  uint16_t measurementDivisor = 1200;
  bool sheetLoaded = false;
  uint8_t lockedKeys[2] = {0, 0};
  std::array<uint8_t, 8> panelSettings{};  // as last sent; keys bits stay 0
  uint8_t pressedKeys[2] = {0, 0};         // latched until the panel is read
  uint8_t startJob = 0;                    // the job shown when start was pressed
  uint32_t startHeldReads = 0;             // further reads that see start still down
  std::deque<std::array<uint8_t, 8>> scriptedPanel;  // pages the next reads return
  uint32_t diagnosticCode = 0;             // 0: the last self test passed
  // When the panel was last set to blink (the operator's steps run from
  // then), and the step whose key press the panel page has reported.
  std::optional<std::chrono::steady_clock::time_point> blinkingSince;
  size_t stepReported = SIZE_MAX;
  uint32_t analogReadings = 0;  // the ultrasonic readings' small wander
  WorkMemory workMemory;
};

struct FaultState {
  bool notReady = false;
  bool noPaper = false;
  bool jamPending = false;
  bool doubleFeedPending = false;
  // A jam or double feed happened and its state was not cleared yet: the
  // operator has cleared the path by hand, the device still holds the state.
  bool paperErrorLeft = false;
  bool unitAttention = false;
  bool disconnected = false;
  LampFaults lamps;  // weak LEDs and dead channels; a reset leaves them
};

class Engine;
using Handler = void (*)(Engine&, Command&);
// A READ or SEND of one data type: the qualifier and the transfer length
// come from the CDB.
using TransferHandler = void (*)(Engine&, Command&, uint32_t qualifier, uint32_t length);

enum CommandFlags : unsigned {
  kAnswersAnyState = 1u << 0,  // answered while not ready or under unit attention
  kKeepsSense = 1u << 1,       // does not clear the kept sense data
  kAnswersReserved = 1u << 2,  // answered while another host holds the reservation
};

struct CommandSpec {
  Handler handler = nullptr;
  uint8_t cdbLength = 0;  // 6 or 10
  Direction direction = Direction::None;
  unsigned flags = 0;
};

struct CommandTable {
  std::array<CommandSpec, 256> commands{};
  std::map<uint8_t, TransferHandler> reads;  // READ(10) by data type code
  std::map<uint8_t, TransferHandler> sends;  // SEND(10) by data type code
};

// The handlers of every command, built once from the families below.
const CommandTable& Table();

// Each family of commands adds its handlers.
void AddGenericCommands(CommandTable& table);
void AddTransferCommands(CommandTable& table);
void AddServicePages(CommandTable& table);
void AddStatusPages(CommandTable& table);
void AddMemoryCommands(CommandTable& table);
void AddFeederCommands(CommandTable& table);
void AddWindowCommands(CommandTable& table);
void AddScanCommands(CommandTable& table);
void AddResultCommands(CommandTable& table);
void AddServiceToolCommands(CommandTable& table);

// The analog front end's registers per colour as the tool last wrote them
// (kColourRegistersAt's layout), the one per side of the adjust data where
// it wrote none.
std::array<uint8_t, kColourRegistersSize> ColourRegistersOf(const NvData& nv);

// What the service tool's adjustments read of the sensors and the front
// end (adjust_sensors.cpp).
constexpr size_t kAdChannels = 16;
constexpr size_t kDocumentSensorChannel = 2;
constexpr size_t kFrontEndRegisterCount = 32;
// One reading of the AD converter's channels; each reading differs a
// little, as live channels do.
std::array<uint8_t, kAdChannels> ReadAdChannels(Engine& e);
// What the paper sensor reports: its reading above the threshold the
// service tool set, whether there is paper or not.
bool PaperSensorSeesPaper(Engine& e, bool paperInHopper);
// The front end's registers, front side first (SERVICE area 0x10).
std::array<uint8_t, kFrontEndRegisterCount> FrontEndRegisters(const Engine& e);
// A read of the front end's port words in device memory; nothing when the
// range is not one of them.
std::optional<std::vector<uint8_t>> ReadFrontEndPort(const Engine& e, uint32_t address,
                                                     uint32_t length);
// The operator at the panel and the sensors the service tool watches
// (operator_panel.cpp): the 4-byte sensor state (SERVICE 0x52), the
// ultrasonic sensor's 128-byte analog block (0x29) and the imprinter's
// 10-byte state (0xD6).
std::array<uint8_t, 4> SensorState(Engine& e);
std::array<uint8_t, 128> AnalogBlock(Engine& e);
std::array<uint8_t, 10> ImprinterBlock(const Engine& e);
// The panel page is about to be read: a start or stop key the operator's
// steps hold now is reported once, as a press.
void ReportHeldKey(Engine& e);
// The panel page was sent: the operator's steps start when it turns the
// blinking on and end when it turns it off.
void PanelBlinkSent(Engine& e, bool blinking);

// How the registration values and the registration error move a document
// frame: the paper's lead into the frame, and the frame's end past the
// paper's trailing edge, in millimetres.
double RegistrationLeadShiftMm(const Engine& e);
double RegistrationTrailMm(const Engine& e);

// The device: state, store and reservation, as the handlers see them.
class Engine {
 public:
  Engine() = default;
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  NvData nv;
  VolatileState state;
  FaultState faults;
  std::optional<Sense> keptSense;
  ScanState scan;
  Hopper hopper;
  HardwareFault hardwareFault = HardwareFault::None;
  // The operator and the ultrasonic sensor and imprinter (operator_panel.cpp).
  PanelElement held = PanelElement::Idle;
  std::vector<OperatorStep> operatorSteps;
  bool doubleSheetHeld = false;
  UssCondition uss = UssCondition::Sound;
  ImprinterState imprinter = ImprinterState::Absent;
  // The program running, and the restart the last command asked for.
  Program program = Program::Normal;
  std::optional<Program> restart;
  std::vector<UnitInfo> units = ModelUnits();
  // The revision the standard inquiry reports (bytes 32-35): the running
  // image's, unless devices.conf names one.
  std::array<char, 4> firmwareRevision = {'0', '.', '0', '2'};
  std::optional<std::array<char, 4>> revisionOverride;
  // The flash erase or write of this process, counted from 1, that fails
  // with a hardware error (0: none), and the count so far, which every
  // instance of the device in the process shares.
  struct FlashFault {
    std::atomic<uint32_t> failAt{0};
    std::atomic<uint32_t> operations{0};
  };
  std::shared_ptr<FlashFault> flashFault;
  // Counts a flash erase or write; true when it is the one that fails.
  bool FlashOperationFails() {
    if (!flashFault) return false;
    const uint32_t n = ++flashFault->operations;
    return flashFault->failAt != 0 && n == flashFault->failAt;
  }
  // Facts of the mechanism a reset leaves: how far behind its timing the
  // paper reaches the reading line, the dirt on the document sensor (AD
  // steps it adds), and the AD converter's readings so far.
  double registrationErrorMm = 0;
  uint32_t documentSensorDirt = 0;
  uint64_t adReadings = 0;

  // A handler that changed `nv` says so; the store is written after the command.
  void StoreChanged() { storeChanged_ = true; }
  bool TakeStoreChanged() {
    bool c = storeChanged_;
    storeChanged_ = false;
    return c;
  }

  // The reservation: held through a lock file, so it reaches other processes.
  bool Reserve();  // false when another host holds it
  void Release();
  bool ReservedByOther() const;
  void SetReservationFile(std::filesystem::path f) { reservationFile_ = std::move(f); }

  void PowerOnReset();

 private:
  bool storeChanged_ = false;
  int reservationFd_ = -1;
  std::filesystem::path reservationFile_;
};

}  // namespace devsim
