// Still Image: the list of imaging devices, a device's lock and its
// minidriver's escape calls, and device arrival and removal events. The
// devices are emulated VX-2200A scanners (devsim).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/device.h"
#include "devsim/sheet.h"
#include "sti/escape.h"

namespace devsim {
class Device;
}

namespace sti {

// Results of the calls below: 0 is success, every failure is negative.
enum class Result : int32_t {
  Ok = 0,
  Failed = -1,           // the system refused (a lock file that cannot be made, ...)
  InvalidArgument = -2,  // a null record, a field out of range
  BufferTooSmall = -3,   // an input or output record shorter than the code needs
  UnknownCode = -4,      // an escape code the minidriver does not answer
  Disconnected = -5,     // the device was removed or does not answer
  Timeout = -6,          // the lock was not free within the time-out
  NotLocked = -7,        // unlock without holding the lock
  NoDevice = -8,         // no listed device of that internal name
  NotFound = -9,         // no such value or registration
  AccessDenied = -10,    // the device was not created for that kind of call
  LibraryMissing = -11,  // Still Image is not installed (instance.h)
};
constexpr bool Succeeded(Result r) { return static_cast<int32_t>(r) >= 0; }

// What a created device may do: status escapes, commands, or both (the
// mode every program of the system asks for, and Create's without one).
enum class CreateMode : uint32_t {
  Status = 1,
  Data = 2,
  StatusAndData = 3,
};

// Longest internal name, description or local name, in characters, not
// counting the terminator: the records of the system hold 128 with it.
inline constexpr size_t kMaxNameLength = 127;

// The description every emulated VX-2200A reports, the text that the
// driver's and the tool's device matching look for.
inline constexpr const char* kModelDescription = "TORVI VX-2200A USB";

// The internal name of the one device listed when there is no devices.conf.
inline constexpr const char* kDefaultInternalName = "Image\\0000";

// A device's place on the ASPI bus: host adapter and target id.
struct AspiAddress {
  uint8_t adapter = 0;
  uint8_t target = 0;
  bool operator==(const AspiAddress&) const = default;
};
inline constexpr uint8_t kAspiAdapters = 8;  // adapter ids 0 to 7
inline constexpr uint8_t kAspiTargets = 7;   // target ids 0 to 6; 7 is the adapter's own

// How long a device's restart takes when devices.conf does not say.
inline constexpr uint32_t kDefaultRestartMs = 3000;

// One listed device: the device information record as far as its users
// read it.
struct DeviceInfo {
  std::string internalName;  // unique; the driver names the connection by its last 4 characters
  std::string description;   // model text, kModelDescription unless configured
  std::string localName;     // friendly name; the description unless configured
  std::filesystem::path feeder;  // folder of sheet images; empty for the built-in sheets
  uint32_t jamAtSheet = 0;       // the sheet that jams, from 1; 0 for none
  uint32_t doubleFeedAtSheet = 0;  // the sheet that double-feeds, from 1; 0 for none
  devsim::DoubleFeedCatch doubleFeedCatch = devsim::DoubleFeedCatch::Always;  // what notices it
  uint32_t stopAtSheet = 0;      // the sheet whose feed sees the panel's stop key; 0 for none
  uint32_t newFileAtSheet = 0;   // the sheet whose feed sees the separation key; 0 for none
  uint32_t refills = 0;          // fills of the hopper after it ran empty
  bool newFileWithRefill = false;  // the separation key is pressed with each refill
  devsim::FolderPlacement placement;  // how the feeder folder's sheets lie in the path
  // The service tool's keys: a part broken for good, the program the device
  // powers up in, how long a restart takes (ScaledDelay applies), and the
  // units it reports (the model's when not configured).
  devsim::HardwareFault hardwareFault = devsim::HardwareFault::None;
  bool bootProgram = false;
  uint32_t restartMs = kDefaultRestartMs;
  std::optional<std::vector<devsim::UnitInfo>> units;
  // A device on a SCSI adapter, reached through ASPI (sti/aspi.h), not
  // through Still Image: it is not in ListDevices.
  std::optional<AspiAddress> aspi;
  std::string firmware = "0.02";  // the revision the inquiry reports, four characters
  bool firmwareGiven = false;     // else the running image's revision is reported
  uint32_t flashFailAt = 0;       // the process's flash erase or write that fails, from 1; 0 none
  // The service tool's adjustment keys: the mechanism's registration error
  // in millimetres, the dirt on the document sensor in AD steps.
  double registrationErrorMm = 0;
  uint32_t documentSensorDirt = 0;
  // The adjustment's keys: the analog front end's generation (0 today's,
  // 1 the first), and lamp faults (weak LEDs, dead channels) that hold
  // from the device's opening on.
  int frontEnd = 0;
  std::vector<std::pair<devsim::Fault, devsim::LampFault>> lampFaults;
  // The checks' keys: what the operator holds in turn once the panel
  // blinks, the ultrasonic sensor's condition and the imprinter.
  std::vector<devsim::OperatorStep> operatorSteps;
  devsim::UssCondition uss = devsim::UssCondition::Sound;
  devsim::ImprinterState imprinter = devsim::ImprinterState::Absent;
};

// $VX_HOME/devices.conf. One device per line; blank lines and lines that
// begin with '#' are skipped:
//
//   <internal name> [feeder=<folder>] [description=<text>] [localname=<text>]
//                   [jam=<sheet>] [doublefeed=<sheet>] [stop=<sheet>]
//                   [doublefeedby=length|ultrasonic]
//                   [skew=<degrees>|skew=random:<max>:<seed>]
//                   [offset=<mm>] [turn=0|90|180|270]
//                   [hwfault=main-motor|pickup-motor|flatbed-motor|uss]
//                   [boot=0|1] [restart=<ms>] [units=<name>:<version>,...]
//                   [aspi=<adapter>:<target>] [firmware=<revision>]
//                   [flashfail=<operation>]
//                   [registration-error=<mm>] [docsensor=<steps>]
//                   [frontend=0|1] [weakled=<side>:<colour>:<share>]
//                   [deadchannel=<side>:<colour>]
//                   [operator=<element>:<ms>,...] [uss=weak|noisy]
//                   [imprinter=absent|off]
//
// doublefeedby names the detector that notices the double sheet: it stops
// the scanner only while the scan has that detector on, else it goes
// through as one sheet; without it every double sheet stops the scanner.
// skew, offset and turn say how the folder's sheets go in: skewed by a
// fixed angle or one drawn per sheet (at most 5 degrees), their centre
// offset mm right of the path's centre, turned clockwise.
// firmware is the revision the scanner reports, four printable characters
// ("1.07"), whatever the firmware image in its flash (without it, the
// image's: "0.02" as the device left the factory). flashfail=N makes the
// Nth flash erase or write of a process fail with a hardware error.
// A field holding blanks is written in double quotes ("..."); a backslash
// is an ordinary character. A relative feeder folder is taken from the
// folder of devices.conf. A line with an empty or over-long name, a name
// listed before, a setting whose value does not fit or an unclosed quote is
// left out and reported; an unknown setting is reported and passed over.
// hwfault breaks a part for good; boot=1 powers the device up in its boot
// program; restart is the time a restart keeps it away (3000 ms); units
// names the units the device reports (a name of 16 characters at most, a
// version of 8). aspi puts the device on that ASPI bus position (adapter 0
// to 7, target 0 to 6, one device each) instead of the Still Image list.
// registration-error makes the paper reach the reading line that many
// millimetres late (-10 to 10, tenths allowed), so a page's leading edge
// lies that much further into its frame until the registration values
// make up for it; docsensor raises the document sensor's readings by that
// many AD steps (0 to 200), as dirt on it does.
// frontend=1 builds the device with the first-generation analog front end
// (devsim::Device::SetFrontEnd). weakled and deadchannel put a lamp fault
// on a side (front, back) and colour (red, green, blue): a weak LED gives
// that share (0 to 1) of its light, a dead channel none; each may be given
// more than once.
// operator lists what the operator holds, each for that many real
// milliseconds (1 to 600000), in turn from each time the panel is set to
// blink: idle, start, stop, down, up (the panel's keys), door (the cover
// open), regist or feed (that sensor covered); at most 64 steps. uss makes
// the ultrasonic sensor's level weak or its noise high; imprinter=off fits
// an imprinter whose 16 V supply is off (absent, the default: none).
// When the file does not exist, one VX-2200A is listed under
// kDefaultInternalName; an existing file without devices lists none.
std::filesystem::path DevicesConfPath();

// The devices in the order of devices.conf, without those removed by
// SimulateRemoval or away for a restart, and without those on the ASPI bus
// (ListAspiDevices, sti/aspi.h). What was wrong with devices.conf goes to *problems, or,
// without it, to standard error once in the process, with its line number.
std::vector<DeviceInfo> ListDevices(std::vector<std::string>* problems = nullptr);

// The launch information: the internal name of the device for which the
// event service started this program, taken from kLaunchVariable; nothing
// when the program was started otherwise or the name is over-long.
inline constexpr const char* kLaunchVariable = "VX_STI_LAUNCH";
std::optional<std::string> LaunchDevice();

// An open device, created for status and data. Each object is one user:
// its lock keeps other objects, in this process or another, out.
class Device {
 public:
  // Opens the listed device `internalName` (exact comparison). Nothing, and
  // the reason in *result, when it is not listed, was removed or its
  // emulated device cannot be opened.
  static std::unique_ptr<Device> Create(std::string_view internalName, Result* result = nullptr);
  // The same in `mode`: a device created without CreateMode::Data answers
  // kEscapeCommand with Result::AccessDenied; the other escapes answer in
  // every mode. A mode outside the enumeration gives Result::InvalidArgument.
  static std::unique_ptr<Device> Create(std::string_view internalName, CreateMode mode,
                                        Result* result = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Takes the device lock, waiting up to timeoutMs (scaled by
  // platform::ScaledDelay; 0xFFFFFFFF waits forever); Result::Timeout when
  // another user keeps it that long. The thread holding the lock may take
  // it again; each take needs its own UnLockDevice.
  Result LockDevice(uint32_t timeoutMs);
  Result UnLockDevice();

  // One minidriver call (codes and records in sti/escape.h). *returned (when
  // given) receives the number of output bytes that carry an answer:
  //   kEscapeCommand: a flat request; returns kReplySize + data length for
  //     data from the device, else kReplySize. The reply's status is the
  //     command's outcome: kReplyCompleted; kReplyError with the sense
  //     bytes after a CHECK CONDITION (a REQUEST SENSE that follows is
  //     answered with the same sense data); kReplyNoDevice with
  //     Result::Disconnected when the device is gone.
  //   kEscapeGetState, kEscapeStatusWord: the 32-bit value goes to a 4-byte
  //     output; without output, into the first 4 bytes of the input (4-byte
  //     input form), or with input length 0 to the 32-bit word `in` points
  //     at.
  //   kEscapeSetState: the value from a 4-byte input or, with input length
  //     0, the input pointer's own value.
  //   kEscapeCommandTimeout: the time-out from a 4-byte input.
  // Short records, null records and unknown codes give a failure and
  // touch no byte outside the lengths given.
  Result Escape(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength,
                uint32_t* returned = nullptr);

  const DeviceInfo& Info() const;
  CreateMode Mode() const;
  // The last command time-out set by kEscapeCommandTimeout (0 at first).
  uint32_t CommandTimeout() const;
  // The last status notification code received (0 when none).
  uint16_t LastNotification() const;
  // The emulated device behind this one, shared by every Device of the same
  // internal name in the process, for faults and panel keys.
  devsim::Device& Emulator();

 private:
  friend std::unique_ptr<Device> OpenAspiDevice(AspiAddress at, Result* result);
  static std::unique_ptr<Device> Open(DeviceInfo info, CreateMode mode, Result* result);
  struct Impl;
  explicit Device(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Device arrival and removal. Handlers run on the thread that raised the
// event, never while a lock of this layer is held.
enum class DeviceEvent { Arrival, Removal };
using DeviceEventHandler = std::function<void(DeviceEvent, const std::string& internalName)>;
uint64_t SubscribeDeviceEvents(DeviceEventHandler handler);
void UnsubscribeDeviceEvents(uint64_t subscription);

// The device's event of a button: a press of the panel's start key on a
// device open in this process. Apart from arrival and removal, whose
// watchers restart on them. Handlers run on the pressing thread, never
// while a lock of this layer or of the device is held.
using ButtonEventHandler = std::function<void(const std::string& internalName)>;
uint64_t SubscribeButtonEvents(ButtonEventHandler handler);
void UnsubscribeButtonEvents(uint64_t subscription);

// Unplugs a device: it leaves the list, Create fails, and every escape of
// its open Devices fails with Result::Disconnected until SimulateArrival.
// Both raise their event (for this process) and answer false when the
// device is not configured or is already in that state.
bool SimulateRemoval(std::string_view internalName);
bool SimulateArrival(std::string_view internalName);

}  // namespace sti
