// The emulated VX-2200A: answers command blocks as the scanner does and
// keeps its non-volatile store in a file shared between processes.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/sheet.h"

namespace devsim {

// The data phase of a command, seen from the host.
enum class Direction { None, ToDevice, FromDevice };

// The status a command ends with. Disconnected is not a device status: the
// transport lost the device, no sense data exist.
enum class Status : int {
  Good = 0x00,
  CheckCondition = 0x02,
  Busy = 0x08,
  Disconnected = -1,
};

struct Result {
  Status status = Status::Good;
  uint32_t transferred = 0;  // bytes moved in the data phase
};

// Conditions a test can force on the device.
enum class Fault {
  NotReady,      // until cleared: every command but INQUIRY and REQUEST SENSE fails
  NoPaper,       // until cleared: the feeder is empty
  Jam,           // once: the next sheet fed jams
  DoubleFeed,    // once: the next sheet fed is a double feed
  PowerOnReset,  // at once: the device restarts; the next command sees unit attention
  Disconnect,    // until cleared: every command fails in the transport
  WeakLed,       // until cleared: one colour's LEDs of one side give a share of their light
  DeadChannel,   // until cleared: one colour's channel of one side reads its dark level only
};

// Which lamp a WeakLed or DeadChannel fault hits, and how weak a weak LED
// is. Both rows of the colour's LEDs on that side are hit; in a grey scan,
// which lights all colours at once, the colour's share of the light is.
struct LampFault {
  int side = 0;          // 0 front, 1 back
  int colour = 1;        // 0 red, 1 green, 2 blue
  double share = 0.25;   // of the light a weak LED still gives
};

// Panel keys a test can press; the device reports each press once.
enum class PanelKey { Start, Stop, ManualFeed, CountOnly, NewFile };

// A part of the mechanism that a test can break for good: the commands
// that drive it fail with a hardware error, and RECEIVE DIAGNOSTIC RESULTS
// names the part.
enum class HardwareFault { None, MainMotor, PickupMotor, FlatbedMotor, Ultrasonic };

// What the operator can hold at the scanner: the panel's four keys, the
// cover (held open) and the registration and feed sensors (covered by
// hand); Idle holds nothing.
enum class PanelElement { Idle, Start, Stop, Down, Up, Door, Regist, Feed };
// One element held for `ms` real milliseconds.
struct OperatorStep {
  PanelElement element = PanelElement::Idle;
  uint32_t ms = 0;
  bool operator==(const OperatorStep&) const = default;
};

// The ultrasonic double-feed sensor: sound, a weak level, or too much noise.
enum class UssCondition { Sound, Weak, Noisy };
// The imprinter: not fitted, or fitted with its 16 V supply switched off.
enum class ImprinterState { Absent, Off };

// The program the device runs: its firmware, or the boot program that only
// identifies itself, answers the flash commands and restarts.
enum class Program { Normal, Boot };

// One unit of the device as the sub-device information names it: a name of
// at most 16 characters and a version of at most 8.
struct UnitInfo {
  std::string name;
  std::string version;
};
// The units the VX-2200A reports when nothing else is configured.
std::vector<UnitInfo> ModelUnits();

// A motor as last commanded since power-on: a stopped motor has its word
// and mode 0.
struct MotorDrive {
  bool running = false;
  uint16_t word = 0;  // the feed and pickup motors' speed; the flatbed's on word (1)
  uint8_t mode = 0;   // bits as the command sent them
  bool operator==(const MotorDrive&) const = default;
};

// The mechanism's outputs as the service tool's commands left them; a
// restart of the device stops and clears them all.
struct MechanismState {
  MotorDrive feedMotor;
  MotorDrive pickupMotor;                    // its 3-byte drive
  std::array<uint8_t, 8> pickupSpeedTest{};  // the 8-byte speed test, as last sent
  bool pickupSpeedTestRunning = false;       // started (0x11) and not stopped since
  MotorDrive flatbedMotor;                   // its 3-byte form
  uint8_t switchByte = 0;                    // flapper 0x04, shutter 0x02, clutch 0x01
  uint8_t ledOutputs = 0;                    // front 0x40 0x20 0x10, back 0x04 0x02 0x01
  bool ledFlag = false;
  bool powerLedBlinking = false;
  bool adMonitor = false;  // the AD monitor mode, switched on by the service tool
};

class Device {
 public:
  // Opens the device `name` with its store $VX_HOME/devices/<name>.nvs,
  // creating a new store (with its own serial number) when there is none.
  // A damaged store is moved aside, never overwritten, and the open fails
  // with a message in *error that names both files.
  static std::unique_ptr<Device> Open(std::string_view name, std::string* error = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Runs one command block. The data buffer holds `length` bytes; the device
  // never reads or writes beyond it. A CHECK CONDITION keeps its sense data
  // for the next REQUEST SENSE.
  Result Execute(const uint8_t* cdb, size_t cdbLength, Direction direction, uint8_t* data,
                 size_t length);

  // Where the feeder takes its sheets from when VX_FEEDER names nothing:
  // a Feeder spec (sheet.h), "" for the built-in sheets. A different spec
  // puts a fresh hopper in; the same one again changes nothing.
  void SetFeederSource(const std::string& spec);
  // How a folder's sheets lie in the path (skew, place across, turn). A
  // different placement puts a fresh hopper in.
  void SetFeederPlacement(const FolderPlacement& placement);
  // The sheet of each hopper fill, counted from 1, that jams once when it
  // is fed (0: none), as a device that always catches on one sheet would.
  void SetJamAtSheet(uint32_t sheet);
  // The sheet of each hopper fill, counted from 1, that the feeder takes in
  // together with the sheet below it, once (0: none): the scanner stops
  // with a double feed and the operator puts both back on the hopper.
  // Caught by one detector, the double sheet stops the scanner only while
  // the scan-mode page has that detector on; else it goes through as one.
  void SetDoubleFeedAtSheet(uint32_t sheet) { SetDoubleFeedAtSheet(sheet, DoubleFeedCatch::Always); }
  void SetDoubleFeedAtSheet(uint32_t sheet, DoubleFeedCatch caughtBy);
  // The sheet of each hopper fill, counted from 1, during whose feed the
  // operator presses the panel's stop key (0: never).
  void SetStopAtSheet(uint32_t sheet);
  // The firmware revision the standard inquiry reports, whatever the image
  // in the flash: four characters ("1.07"); empty: the running image's
  // again; false, the revision unchanged, for any other length.
  bool SetFirmwareRevision(std::string_view revision);
  // The Nth flash erase or write of this process, counted from 1 over
  // every opening of the device, fails with a hardware error and changes
  // nothing (0: none). Setting another N starts the count again.
  void SetFlashFailAt(uint32_t operation);
  // The revision the standard inquiry reports now ("B0.1" in the boot
  // program).
  std::string RunningRevision();
  // The sheet of each hopper fill, counted from 1, during whose feed the
  // operator presses the panel's separation (new file) key (0: never).
  void SetNewFileAtSheet(uint32_t sheet);
  // How often the operator fills the hopper again, with the same sheets,
  // once a feed has found it empty (0: never). The feed that finds it
  // empty fails for want of paper; the next look finds the new fill.
  void SetRefills(uint32_t count);
  // Whether the operator presses the panel's separation (new file) key
  // with each refill: the scanner reports the press once it sees the new
  // fill.
  void SetNewFileWithRefill(bool press);

  void InjectFault(Fault fault);
  // WeakLed and DeadChannel on a lamp of the test's choice (the others
  // ignore `lamp`). Clearing either fault mends every lamp it hit.
  void InjectFault(Fault fault, const LampFault& lamp);
  void ClearFault(Fault fault);
  // A key press raises the device's event (SetPanelEventHandler). The start
  // key carries the job the panel shows (0: none chosen) in byte 3 of the
  // panel page that reports it.
  void PressKey(PanelKey key);
  // The operator chooses job `job` on the panel (it shows that digit; 0 for
  // none) and presses the start key. With heldReads above 1 the key stays
  // down for that many reads of the panel page, the one reporting the press
  // included; else the press is latched until the page is read once.
  void PressStart(uint8_t job, uint32_t heldReads = 0);
  // The next reads of the panel page (data type 0x84) return these 8-byte
  // pages in order, as they stand, whatever the keys did: pages that no
  // operator can make (bits 0 and 1 of byte 0, a start press without a
  // job). The panel's own state answers again after the last.
  void ScriptPanelPages(std::vector<std::array<uint8_t, 8>> pages);
  // Called after each key press, on the pressing thread and with no lock of
  // the device held: the device's event to whoever watches it (the Still
  // Image layer). An empty function removes it.
  void SetPanelEventHandler(std::function<void(PanelKey)> handler);

  // The operator holds `element` until the next hold (Idle lets go). The
  // sensor state reports what is held; a held start or stop key is also
  // reported once in the panel page, as a press.
  void Hold(PanelElement element);
  // Each time the panel is set to blink, the operator holds these elements
  // in turn, each for its time, and then lets go; turning the blinking off
  // ends the turn. An empty list: the operator does not react.
  void SetOperatorSteps(std::vector<OperatorStep> steps);
  // The operator holds two sheets in the ultrasonic sensor's gap (or takes
  // them out).
  void HoldDoubleSheet(bool held);
  void SetUssCondition(UssCondition condition);
  void SetImprinter(ImprinterState state);

  void SetHardwareFault(HardwareFault fault);
  // The analog front end the device is built with: 0 today's (the signal
  // grows as (3g + 656) / (351 - g), 400/156 units per offset code), 1
  // the first generation (626 / (335 - g), 2.19 units per offset code).
  void SetFrontEnd(int generation);

  // A registration error of the mechanism: the paper reaches the reading
  // line `mm` later than the device's timing expects (earlier when
  // negative), so a document's frame finds its leading edge that much
  // further in, until the registration values make up for it.
  void SetRegistrationError(double mm);
  // Dirt on the document sensor: its readings stand `steps` AD steps
  // higher, with paper and without.
  void SetDocumentSensorDirt(uint32_t steps);

  // The program the device starts in when it powers up. A device powers
  // up when a process opens it first: the normal program runs the whole
  // firmware image in its flash (reporting the image's revision), and a
  // damaged image keeps the boot program. A restart chooses the program
  // again (into the normal one only with a whole image); opened again in
  // the process that restarted it, the device keeps that choice.
  void SetPowerUpProgram(Program program);
  Program CurrentProgram();
  // The restart a command asked for (into the program given), once: the
  // device has already reset its volatile state; the transport takes it
  // off its bus for the restart's time and brings it back.
  std::optional<Program> TakeRestart();

  // The units the sub-device information reports, in their order; names
  // and versions longer than their fields are cut.
  void SetUnits(std::vector<UnitInfo> units);

  // What the motors, switches and lamps were last told.
  MechanismState Mechanism();

  // The serial number text of the counter page, as stored.
  std::string SerialNumber();
  // The seed of the sensor's fixed pattern, fixed when the store was made.
  uint64_t PatternSeed();
  // Writes device memory (flash) directly, as the factory does; false
  // outside the memory or when the store cannot be written.
  bool WriteMemory(uint32_t address, const uint8_t* bytes, size_t count);

  const std::filesystem::path& StorePath() const;
  // The last problem with the store (damage found, a write that failed);
  // empty when there was none.
  std::string StoreProblem() const;

 private:
  struct Impl;
  explicit Device(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace devsim
