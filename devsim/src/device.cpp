// The device as the transport sees it: checks common to every command,
// the store kept in step with other processes, and the faults of tests.
#include "devsim/device.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>

#include <unistd.h>

#include "engine.h"
#include "firmware_image.h"
#include "platform/folders.h"
#include "program.h"

namespace fs = std::filesystem;

namespace devsim {
namespace {

constexpr uint8_t kLunMask = 0xE0;
constexpr uint32_t kStoreFailureCode = 0x0E1;  // diagnostic code: non-volatile memory
constexpr size_t kPanelDigitOffset = 3;         // the job digit the panel shows, as last sent

// Names this process in the run folder's record of the program a restart
// chose: a device opened by another process was powered on anew.
const std::string& ProcessToken() {
  static const std::string token = [] {
    std::random_device random;
    return std::to_string(::getpid()) + "-" + std::to_string(random()) + std::to_string(random());
  }();
  return token;
}

// The flash erases and writes of this process, per device: the count the
// flashfail= key's operation is found by.
std::shared_ptr<Engine::FlashFault> FlashFaultOf(const std::string& name) {
  static std::mutex mutex;  // guards faults
  static std::map<std::string, std::shared_ptr<Engine::FlashFault>> faults;
  std::lock_guard<std::mutex> guard(mutex);
  auto& fault = faults[name];
  if (!fault) fault = std::make_shared<Engine::FlashFault>();
  return fault;
}

}  // namespace

const CommandTable& Table() {
  static const CommandTable table = [] {
    CommandTable t;
    AddGenericCommands(t);
    AddTransferCommands(t);
    AddServicePages(t);
    AddStatusPages(t);
    AddMemoryCommands(t);
    AddFeederCommands(t);
    AddWindowCommands(t);
    AddScanCommands(t);
    AddResultCommands(t);
    AddServiceToolCommands(t);
    return t;
  }();
  return table;
}

namespace {

// A device name becomes a file name: nothing in it may leave the folder.
std::string FileNameFor(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

// Problems with the store go to standard error, each text once.
void Report(const std::string& message) {
  // Guards the last text reported.
  static std::mutex mutex;
  static std::string last;
  std::lock_guard<std::mutex> guard(mutex);
  if (message == last) return;
  last = message;
  std::fprintf(stderr, "devsim: %s\n", message.c_str());
}

}  // namespace

struct Device::Impl {
  Impl(std::string deviceName, NvStore s)
      : name(std::move(deviceName)), factory(FactoryData(name)), store(std::move(s)) {}

  // With the lock held: the store as the file has it now. False when the
  // file could not be read back; the device then answers a hardware error.
  bool Refresh() {
    std::string found;
    NvStore::Load r = store.Refresh(&engine.nv, factory, &found);
    if (r == NvStore::Load::Ok || r == NvStore::Load::Created) return true;
    problem = found;
    Report(found);
    // Damage keeps the last good contents, which become the store again.
    if (r == NvStore::Load::Damaged) {
      std::string more;
      if (!store.Save(engine.nv, &more)) problem += "; " + more;
    }
    return false;
  }

  bool Save() {
    std::string found;
    if (store.Save(engine.nv, &found)) return true;
    problem = found;
    Report(found);
    return false;
  }

  void HardwareFailure(Command& cmd) {
    engine.state.diagnosticCode = kStoreFailureCode;
    cmd.Fail(sense::kHardware);
  }

  void Run(Command& cmd) {
    const uint8_t opcode = cmd.Byte(0);
    const CommandSpec& spec = Table().commands[opcode];
    if (cmd.CdbLength() == 0 || spec.handler == nullptr) return cmd.Fail(sense::kInvalidOpcode);
    if (engine.program == Program::Boot && !AnsweredInBootProgram(cmd)) {
      engine.keptSense.reset();
      return cmd.Fail(sense::kInvalidOpcode);
    }
    if (!(spec.flags & kKeepsSense)) engine.keptSense.reset();
    if (cmd.CdbLength() < spec.cdbLength) return cmd.Fail(sense::kInvalidFieldInCdb);
    if (cmd.Byte(1) & kLunMask) return cmd.Fail(sense::kLunNotSupported);
    if (!(spec.flags & kAnswersReserved) && engine.ReservedByOther())
      return cmd.SetStatus(Status::Busy);
    if (!(spec.flags & kAnswersAnyState)) {
      if (engine.faults.unitAttention) {
        engine.faults.unitAttention = false;
        return cmd.Fail(sense::kPowerOnReset);
      }
      if (engine.faults.notReady) return cmd.Fail(sense::kNotReady);
    }
    if (spec.direction != Direction::None && cmd.BufferLength() > 0 &&
        cmd.DataDirection() != spec.direction)
      return cmd.Fail(sense::kInvalidFieldInCdb);
    if (const uint32_t broken = BrokenPartCode(engine.hardwareFault, cmd)) {
      engine.state.diagnosticCode = broken;
      return cmd.Fail(sense::kMechanism);
    }
    spec.handler(engine, cmd);
  }

  // A restart the command asked for happens once it answered: the device
  // forgets what it held while powered and comes up in the program asked
  // for, which the run folder keeps for every process of this session.
  void Restart() {
    const Program next = *engine.restart;
    engine.restart.reset();
    engine.PowerOnReset();
    engine.program = next == Program::Normal ? ProgramOfImage() : Program::Boot;
    pendingRestart = next;
    restartedHere = true;
    RecordProgram();
  }

  // The normal program runs a whole image; a damaged one keeps the boot
  // program. The store is as the last command left it.
  Program ProgramOfImage() {
    const std::optional<Revision> revision = WholeFirmwareRevision(engine.nv);
    if (!revision) return Program::Boot;
    engine.firmwareRevision = *revision;
    return Program::Normal;
  }

  // Power-on: the program asked for at power-up, or the image's.
  void PowerOn() {
    const Program ofImage = ProgramOfImage();
    engine.program = powerUpBoot ? Program::Boot : ofImage;
  }

  void RecordProgram() {
    std::ofstream(programFile, std::ios::trunc)
        << (engine.program == Program::Boot ? "boot " : "normal ") << ProcessToken() << "\n";
  }

  void SetFault(Fault fault, bool on, const LampFault& lamp = LampFault{}) {
    std::lock_guard<std::mutex> guard(mutex);
    FaultState& f = engine.faults;
    const size_t side = lamp.side == 0 ? 0 : 1;
    const size_t colour = static_cast<size_t>(std::clamp(lamp.colour, 0, kColours - 1));
    switch (fault) {
      case Fault::NotReady: f.notReady = on; break;
      case Fault::NoPaper: f.noPaper = on; break;
      case Fault::Jam: f.jamPending = on; break;
      case Fault::DoubleFeed: f.doubleFeedPending = on; break;
      case Fault::Disconnect: f.disconnected = on; break;
      case Fault::WeakLed:
        if (on)
          f.lamps.ledShare[side][colour] =
              static_cast<float>(std::clamp(lamp.share, 0.0, 1.0));
        else
          f.lamps.ledShare = LampFaults{}.ledShare;
        break;
      case Fault::DeadChannel:
        if (on)
          f.lamps.deadChannel[side][colour] = true;
        else
          f.lamps.deadChannel = LampFaults{}.deadChannel;
        break;
      case Fault::PowerOnReset:
        if (on)
          engine.PowerOnReset();
        else
          f.unitAttention = false;
        break;
    }
  }

  std::string name;
  fs::path programFile;  // the program a restart chose, for this process
  bool restartedHere = false;  // this process restarted the device: it keeps the program chosen
  bool powerUpBoot = false;
  std::optional<Program> pendingRestart;  // not yet handed on by TakeRestart
  const NvData factory;  // made once: the light curves take a while to make
  NvStore store;
  Engine engine;
  // Held for each command: guards the store, the engine, the problem and
  // the panel event's handler.
  std::mutex mutex;
  std::string problem;
  std::function<void(PanelKey)> panelEvent;
};

std::unique_ptr<Device> Device::Open(std::string_view name, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Device> {
    if (error) *error = why;
    return nullptr;
  };
  fs::path devices = platform::FolderPath(platform::Folder::Devices);
  fs::path run = platform::FolderPath(platform::Folder::Run);
  if (devices.empty() || run.empty()) return fail("no folder for the device store");
  const std::string file = FileNameFor(name);
  auto impl = std::make_unique<Impl>(
      std::string(name), NvStore(devices / (file + ".nvs"), run / (file + ".nvs.lock")));
  impl->engine.SetReservationFile(run / (file + ".reserve.lock"));
  impl->programFile = run / (file + ".program");
  impl->engine.hopper.deviceName = std::string(name);
  impl->engine.flashFault = FlashFaultOf(std::string(name));
  {
    StoreLock lock(impl->store.LockFile());
    if (!lock.Held()) return fail("device store lock " + impl->store.LockFile().string() +
                                  " cannot be taken");
    std::string found;
    NvStore::Load r = impl->store.Refresh(&impl->engine.nv, impl->factory, &found);
    if (r == NvStore::Load::Damaged || r == NvStore::Load::Failed) {
      Report(found);
      return fail(found);
    }
    // Opened again in the process that restarted it, the device keeps the
    // program the restart chose; in a new process it powers on.
    std::ifstream recorded(impl->programFile);
    std::string word, token;
    if (recorded >> word >> token && token == ProcessToken()) {
      impl->restartedHere = true;
      impl->engine.program = word == "boot" ? Program::Boot : Program::Normal;
      if (impl->engine.program == Program::Normal) impl->ProgramOfImage();
    } else {
      impl->PowerOn();
    }
  }
  return std::unique_ptr<Device>(new Device(std::move(impl)));
}

Device::Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Closing the device makes its counters durable; until then a save is only
// as safe as a crash of the program, not a power cut.
Device::~Device() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->store.Sync();
}

Result Device::Execute(const uint8_t* cdb, size_t cdbLength, Direction direction, uint8_t* data,
                       size_t length) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  Engine& engine = impl_->engine;
  if (engine.faults.disconnected) return {Status::Disconnected, 0};
  if (cdb == nullptr) cdbLength = 0;
  if (data == nullptr) length = 0;
  Command cmd(cdb, cdbLength, direction, data, length);
  engine.restart.reset();
  const LampFaultScope lamps(engine.faults.lamps);
  {
    StoreLock lock(impl_->store.LockFile());
    if (!lock.Held() || !impl_->Refresh()) {
      impl_->HardwareFailure(cmd);
    } else {
      impl_->Run(cmd);
      if (engine.TakeStoreChanged() && !impl_->Save()) impl_->HardwareFailure(cmd);
    }
  }
  if (engine.restart && cmd.ResultStatus() == Status::Good) impl_->Restart();
  if (cmd.ResultStatus() == Status::CheckCondition) engine.keptSense = cmd.SenseData();
  return {cmd.ResultStatus(), cmd.Transferred()};
}

void Device::SetFeederSource(const std::string& spec) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  Hopper& h = impl_->engine.hopper;
  if (h.configuredSpec == spec) return;
  h.configuredSpec = spec;
  h.feeder.reset();
  h.made = false;
}

void Device::SetFeederPlacement(const FolderPlacement& placement) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  Hopper& h = impl_->engine.hopper;
  if (h.placement == placement) return;
  h.placement = placement;
  h.feeder.reset();
  h.made = false;
}

void Device::SetJamAtSheet(uint32_t sheet) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.jamAtSheet = sheet;
}

void Device::SetDoubleFeedAtSheet(uint32_t sheet, DoubleFeedCatch caughtBy) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.doubleFeedAtSheet = sheet;
  impl_->engine.hopper.doubleFeedCatch = caughtBy;
}

bool Device::SetFirmwareRevision(std::string_view revision) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  if (revision.empty()) {
    impl_->engine.revisionOverride.reset();
    return true;
  }
  Revision given;
  if (revision.size() != given.size()) return false;
  std::copy(revision.begin(), revision.end(), given.begin());
  impl_->engine.revisionOverride = given;
  return true;
}

void Device::SetFlashFailAt(uint32_t operation) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  Engine::FlashFault& fault = *impl_->engine.flashFault;
  // Set again as it was (each opening of the device sets it), the count
  // goes on; another setting counts from now, as in a new process.
  if (fault.failAt.exchange(operation) != operation) fault.operations = 0;
}

std::string Device::RunningRevision() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  const Engine& e = impl_->engine;
  if (e.program == Program::Boot) return "B0.1";
  const Revision& r = e.revisionOverride ? *e.revisionOverride : e.firmwareRevision;
  return std::string(r.begin(), r.end());
}

void Device::SetStopAtSheet(uint32_t sheet) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.stopAtSheet = sheet;
}

void Device::SetNewFileAtSheet(uint32_t sheet) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.newFileAtSheet = sheet;
}

void Device::SetRefills(uint32_t count) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.refillsLeft = count;
}

void Device::SetNewFileWithRefill(bool press) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hopper.newFileWithRefill = press;
}

void Device::InjectFault(Fault fault) { impl_->SetFault(fault, true); }
void Device::InjectFault(Fault fault, const LampFault& lamp) {
  impl_->SetFault(fault, true, lamp);
}
void Device::ClearFault(Fault fault) { impl_->SetFault(fault, false); }

void Device::PressKey(PanelKey key) {
  std::function<void(PanelKey)> handler;
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    VolatileState& state = impl_->engine.state;
    uint8_t* keys = state.pressedKeys;
    switch (key) {
      case PanelKey::Start:
        keys[0] |= 0x80;
        state.startJob = state.panelSettings[kPanelDigitOffset];
        break;
      case PanelKey::Stop: keys[0] |= 0x40; break;
      case PanelKey::ManualFeed: keys[1] |= 0x04; break;
      case PanelKey::CountOnly: keys[1] |= 0x02; break;
      case PanelKey::NewFile: keys[1] |= 0x01; break;
    }
    handler = impl_->panelEvent;
  }
  if (handler) handler(key);
}

void Device::PressStart(uint8_t job, uint32_t heldReads) {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    VolatileState& state = impl_->engine.state;
    state.panelSettings[kPanelDigitOffset] = job;
    state.startHeldReads = heldReads > 1 ? heldReads - 1 : 0;
  }
  PressKey(PanelKey::Start);
}

void Device::ScriptPanelPages(std::vector<std::array<uint8_t, 8>> pages) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  auto& scripted = impl_->engine.state.scriptedPanel;
  scripted.assign(pages.begin(), pages.end());
}

void Device::SetPanelEventHandler(std::function<void(PanelKey)> handler) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->panelEvent = std::move(handler);
}

void Device::SetFrontEnd(int generation) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.faults.lamps.frontEnd = generation == 1 ? 1 : 0;
}

void Device::Hold(PanelElement element) {
  if (element == PanelElement::Start) PressKey(PanelKey::Start);
  if (element == PanelElement::Stop) PressKey(PanelKey::Stop);
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.held = element;
}

void Device::SetOperatorSteps(std::vector<OperatorStep> steps) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.operatorSteps = std::move(steps);
}

void Device::HoldDoubleSheet(bool held) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.doubleSheetHeld = held;
}

void Device::SetUssCondition(UssCondition condition) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.uss = condition;
}

void Device::SetImprinter(ImprinterState state) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.imprinter = state;
}

void Device::SetHardwareFault(HardwareFault fault) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.hardwareFault = fault;
}

void Device::SetRegistrationError(double mm) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.registrationErrorMm = mm;
}

void Device::SetDocumentSensorDirt(uint32_t steps) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.documentSensorDirt = steps;
}

void Device::SetPowerUpProgram(Program program) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->powerUpBoot = program == Program::Boot;
  if (!impl_->restartedHere) impl_->PowerOn();
}

Program Device::CurrentProgram() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->engine.program;
}

std::optional<Program> Device::TakeRestart() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  std::optional<Program> taken = impl_->pendingRestart;
  impl_->pendingRestart.reset();
  return taken;
}

void Device::SetUnits(std::vector<UnitInfo> units) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->engine.units = std::move(units);
}

MechanismState Device::Mechanism() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return ReadMechanism(impl_->engine);
}

std::string Device::SerialNumber() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  {
    StoreLock lock(impl_->store.LockFile());
    if (lock.Held()) impl_->Refresh();
  }
  const uint8_t* s = impl_->engine.nv.counterPage.data() + kSerialNumberOffset;
  size_t n = 0;
  while (n < kSerialNumberSize && s[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(s), n);
}

uint64_t Device::PatternSeed() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->engine.nv.patternSeed;
}

bool Device::WriteMemory(uint32_t address, const uint8_t* bytes, size_t count) {
  if (address < kFlashBase || address - kFlashBase > kFlashSize ||
      count > kFlashSize - (address - kFlashBase))
    return false;
  std::lock_guard<std::mutex> guard(impl_->mutex);
  StoreLock lock(impl_->store.LockFile());
  if (!lock.Held() || !impl_->Refresh()) return false;
  impl_->engine.nv.WriteMemory(address, bytes, count);
  return impl_->Save();
}

const fs::path& Device::StorePath() const { return impl_->store.File(); }

std::string Device::StoreProblem() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->problem;
}

}  // namespace devsim
