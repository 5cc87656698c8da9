// What the device holds for scanning: its windows, scan-mode pages and
// host tables, the hopper, and the page whose raw lines are in flight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"
#include "devsim/sheet.h"
#include "frame_render.h"
#include "optics.h"
#include "sense.h"

namespace devsim {

class Engine;
class Command;

namespace sense {
constexpr SenseCode kCommandSequence{0x5, 0x2C, 0x00};
}  // namespace sense

// The contact sensor: three chips of T steps each, per side.
constexpr uint32_t kSensorSteps300 = 936;
constexpr uint32_t kSensorSteps600 = 1872;
// The full sensor width in 1/600 inch: three chips of 1872 steps.
constexpr uint32_t kSensorWidth600 = 3 * kSensorSteps600;

// Window identifiers as the SCAN list and SET WINDOW name them.
constexpr uint8_t kFrontWindow = 0x00;
constexpr uint8_t kBackWindow = 0x01;
constexpr uint8_t kFixedLitWindow = 0xFD;  // lit frame of the adjustment's fixed length
constexpr uint8_t kLitWindow = 0xFE;       // white reference, lamps on
constexpr uint8_t kDarkWindow = 0xFF;      // lamps off

constexpr size_t kWindowHeaderSize = 8;
constexpr size_t kWindowDescriptorSize = 44;
constexpr size_t kScanModeHeaderSize = 4;
constexpr size_t kScanModePageSize = 16;  // code, length and 14 parameter bytes
constexpr uint8_t kScanModeParameterLength = 14;

constexpr uint8_t kAddOnPage = 0x30;
constexpr uint8_t kReadControlPage = 0x32;
constexpr uint8_t kDropOutPage = 0x36;
constexpr uint8_t kPage3A = 0x3A;

using WindowDescriptor = std::array<uint8_t, kWindowDescriptorSize>;
using ScanModePage = std::array<uint8_t, kScanModePageSize>;

// A window descriptor's fields as the device reads them.
struct WindowFields {
  uint8_t id = 0;
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  uint32_t left = 0;
  // From the paper's most forward point: negative starts the frame on the
  // paper path before it, positive that far into the paper.
  int32_t top = 0;
  uint32_t width = 0, length = 0;  // in 1/divisor inch
  uint8_t composition = 0;
  uint8_t bits = 0;
};
WindowFields DecodeWindow(const WindowDescriptor& d);

// Pixels across the whole sensor at a resolution of 300 or 600.
uint32_t SensorPixels(uint16_t xResolution);

// A length on the paper in window units.
uint32_t MillimetresToUnits(double mm, uint16_t divisor);

// True when the device can scan the window with this unit divisor.
bool WindowScannable(const WindowFields& w, uint16_t divisor);

// What the device measured of the page it scanned last: the results of
// data type 0x80 and CHECK SCAN SIZE come from here.
struct PageRecord {
  SheetTruth truth;
  bool duplex = false;
  bool backOnly = false;
  bool measured = false;         // the paper has passed the sensor
  uint16_t divisor = 1200;       // window units per inch at the scan
  uint16_t yResolution = 300;
  uint32_t windowLeft = 0;       // window units
  uint32_t windowWidth = 0;
  uint32_t windowLength = 0;     // 0: as long as the paper
  uint32_t scannedLength = 0;    // window units actually delivered
  std::map<uint32_t, uint32_t> resultReads;  // reads of each result so far
};

// Places a sheet along the path for a frame: the paper sensor sees the
// sheet's most forward point (a skewed sheet's leading corner), and the
// frame starts `top` window units from it. Sets truth->leadMm to where the
// paper then lies in the frame; its place across and its skew stay.
void PlaceForFrame(SheetTruth* truth, int32_t top, uint16_t divisor);

// Where the paper of a page lay, in window units from the sensor's left
// end (as that side sees it) and from the start of the scan. Paper that
// passed before the frame started is not in it: a frame that starts inside
// the paper sees it from top 0, shorter by what it missed.
struct PaperPlace {
  uint32_t left = 0, top = 0, width = 0, length = 0;
};
PaperPlace PaperOnSide(const PageRecord& r, bool back);

// One frame of raw lines the host reads with READ data type 0x00.
struct Frame {
  Target target = Target::Document;
  RawFormat format;
  // Placed for the frame; shared with its render. Both go when the frame
  // ends: the sheet has then left the path.
  std::shared_ptr<const Sheet> sheet;
  // Its plain squares, found as its lines are first rendered and kept for
  // every render of the frame; they hold the sheet, and go with it.
  std::shared_ptr<const SheetTiles> tiles;
  bool backOnly = false;  // one side, read by the back chips
  uint32_t lines = 0;
  uint64_t bytes = 0;
  uint64_t delivered = 0;
  bool ended = false;
  // The lines rendered ahead of the READs; made again when the settings
  // they were rendered with change.
  std::unique_ptr<FrameRender> render;
};

enum class BatchPhase {
  Idle,      // no SCAN since power-on, or the paper was unloaded
  Scanning,  // a SCAN was accepted; frames are read
  Ended,     // the last frame of the batch has been read or the batch stopped
};

// The configuration memory (SERVICE area 0x80): settings, then from
// kUltrasonicWaveAt what the ultrasonic double-feed sensor received at the
// last feed.
constexpr size_t kUltrasonicWaveAt = 255;
constexpr size_t kUltrasonicWaveSize = 1024;
constexpr size_t kConfigMemorySize = kUltrasonicWaveAt + kUltrasonicWaveSize;

// The volatile part: a power-on reset starts it afresh.
struct ScanState {
  std::map<uint8_t, WindowDescriptor> windows;
  std::map<uint8_t, ScanModePage> scanModePages = DefaultScanModePages();
  std::map<uint8_t, std::vector<uint8_t>> sendTables;  // SEND type 3, by transfer identification
  std::array<uint8_t, kConfigMemorySize> configMemory{};  // SERVICE area 0x80
  // Mechanism and monitor settings, by sub-command and length: the forms
  // of one sub-command that differ in length drive different parts.
  std::map<std::pair<uint8_t, uint32_t>, std::vector<uint8_t>> serviceRegisters;

  BatchPhase phase = BatchPhase::Idle;
  std::vector<uint8_t> windowList;  // of the SCAN that started the batch
  uint32_t framesThisScan = 0;
  std::optional<Sheet> loadedSheet;  // fed, not yet scanned
  // Fed by the service feed into the measuring position and held there,
  // never scanned, until an eject: the lit adjustment windows read it.
  std::shared_ptr<const Sheet> heldSheet;
  std::optional<Frame> frame;
  std::optional<PageRecord> lastPage;

  static std::map<uint8_t, ScanModePage> DefaultScanModePages();
};

// The feeder's hopper and the reading head, which outlive a power-on
// reset: paper stays where it is when the device restarts.
struct Hopper {
  std::string deviceName;
  std::string configuredSpec;  // from the device's configuration
  FolderPlacement placement;   // of folder sheets, from the configuration
  std::unique_ptr<Feeder> feeder;
  bool made = false;  // the feeder was asked for once (it may have failed)
  std::string feederProblem;  // why it failed, until a feed has reported it
  std::unique_ptr<Optics> optics;
  // The sheet of each hopper fill (from 1) that jams once, and the one that
  // double-feeds once, 0 for none; the sheets fed from the current fill and
  // whether its jam and its double feed have happened.
  uint32_t jamAtSheet = 0;
  uint32_t doubleFeedAtSheet = 0;
  DoubleFeedCatch doubleFeedCatch = DoubleFeedCatch::Always;
  uint32_t stopAtSheet = 0;  // the sheet whose feed sees the stop key pressed
  // The sheet whose feed sees the panel's separation (new file) key pressed.
  uint32_t newFileAtSheet = 0;
  // How often the operator fills the hopper again once a feed found it
  // empty; each fill holds the configured sheets anew.
  uint32_t refillsLeft = 0;
  // Whether the operator presses the separation key with each refill, and
  // a refill whose press is still to come: it comes when the scanner first
  // sees the new fill.
  bool newFileWithRefill = false;
  bool refillPressPending = false;
  uint32_t fedFromFill = 0;
  bool jammed = false;
  bool doubleFed = false;
};

// The ultrasonic sensor's received wave as a sheet passes it, into the
// configuration memory: one sheet lets through more than two with air
// between them.
void RecordUltrasonicWave(ScanState& s, bool doubleSheet);
// The mechanism's outputs as the service commands left them.
MechanismState ReadMechanism(const Engine& e);

// Feeds the next sheet into the scan position: faults, counters and the
// record of what was fed. False (and the command failed) when no sheet
// came.
bool FeedSheet(Engine& e, Command& cmd);
// What the paper sensor sees: a sheet in the hopper.
bool HopperHasPaper(Engine& e);
// Whether sheets lie on the hopper, without the look's side effects (a
// refill, its key press): what the hopper's paper sensor sees.
bool HopperHoldsSheets(Engine& e);
// Starts the batch of a SCAN whose window list was checked.
void StartScan(Engine& e, Command& cmd, const std::vector<uint8_t>& list);
// READ data type 0x00: the next `length` bytes of the frame in flight.
void ReadFrame(Engine& e, Command& cmd, uint32_t length);
// Paper out of the path and the batch over.
void EndBatch(Engine& e, BatchPhase phase);
// A fed sheet that leaves the path without being scanned: recorded in the
// log of fed sheets as the front window in force would have framed it.
void DropLoadedSheet(Engine& e);
// The service feed: the next sheet into the measuring position, held
// there (a sheet held before leaves first). False (and the command failed)
// when no sheet came.
bool FeedIntoMeasuringPosition(Engine& e, Command& cmd);
// The held sheet, if any, leaves the path: recorded as a dropped sheet is.
void ReleaseHeldSheet(Engine& e);

}  // namespace devsim
