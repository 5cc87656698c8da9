// An ISIS driver loaded by path and driven through its PixMain entry only.
#include "IsisDriver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/profile.h"

// Loads one driver library and turns the class's calls into messages to its single entry function.
// Send passes a message on and returns the raw result word; Check does the same but throws
// IsisError on a negative one, and the getters, setters and choice queries are built on these two.
// Open comes before Start and End before Close; two flags record how far that went, so that the
// destructor can undo it. The program-settings save and restore also lend their callbacks a local
// record through a file-level pointer for the length of one message.
IsisDriver::IsisDriver(const std::filesystem::path& library) {
  std::string error;
  library_ = platform::Module::LoadPath(library, &error);
  if (!library_) throw std::runtime_error("cannot load " + library.string() + ": " + error);
  pixMain_ = library_->Function<PixMainFn>("PixMain");
  if (!pixMain_) throw std::runtime_error(library.string() + " has no PixMain");
}

// An IsisError must not leave a destructor, so it is swallowed here. library_ is released only
// after this body, which keeps pixMain_ valid for both calls.
IsisDriver::~IsisDriver() {
  // An application that stops early still ends and closes its driver.
  try {
    if (started_) End();
    if (open_) Close();
  } catch (const IsisError&) {
  }
}

// The fraction is not reduced: 300/1 gives "300", but 600/2 stays "600/2".
std::string FormatRational(PixRational r) {
  if (r.denominator == 1) return std::to_string(r.numerator);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

int IsisError::Code() const {
  // The packed form carries the code in its upper 16 bits, unless those are
  // all ones: then the word is the code itself.
  if ((static_cast<uint32_t>(result) & 0xFFFF0000u) == 0xFFFF0000u) return result;
  // For example 0xEE6B0000 shifts down to 0xEE6B, which as a signed 16-bit number is -4501; the
  // plain form of the same code is 0xFFFFEE6B.
  return static_cast<int16_t>(static_cast<uint32_t>(result) >> 16);
}

int32_t IsisDriver::Send(uint16_t message, uint32_t value, void* pointer) {
  return pixMain_(&instance_, message, value, pointer);
}

// Zero and positive results both pass and are dropped, so a caller that needs the result word
// itself uses Send.
void IsisDriver::Check(uint16_t message, uint32_t value, void* pointer) {
  int32_t r = Send(message, value, pointer);
  if (r < 0) throw IsisError{message, r};
}

void IsisDriver::Open() {
  Check(PIX_DRV_OPEN, 0, nullptr);
  // Set before the second message, so that the destructor still closes the driver when that one
  // fails.
  open_ = true;
  Check(PIX_DRV_NDRIVER, 0, nullptr);
}

void IsisDriver::Start() {
  Check(PIX_DRV_SDRIVER, 0, nullptr);
  started_ = true;
}

void IsisDriver::End() {
  // Cleared before the message: if it fails, the destructor does not send it a second time. Close
  // treats open_ the same way.
  started_ = false;
  Check(PIX_DRV_EDRIVER, 0, nullptr);
}

void IsisDriver::Close() {
  open_ = false;
  Check(PIX_DRV_CLOSE, 0, nullptr);
}

std::vector<uint16_t> IsisDriver::TagNumbers() {
  std::vector<uint16_t> numbers;
  // Entry i of tag 0 holds the number of the i-th tag. The first non-zero result ends the list
  // without an exception, and the bound keeps the 16-bit counter from wrapping round.
  for (uint16_t i = 0; i < 0xFFFF; ++i) {
    long n = 0;
    if (Send(PIX_TAG_GET_LONG, PixTagValue(0, i), &n) != 0) break;
    numbers.push_back(static_cast<uint16_t>(n));
  }
  return numbers;
}

int IsisDriver::Type(uint16_t tag) {
  long t = 0;
  Check(PIX_TAG_GET_TYPE, PixTagValue(tag), &t);
  return static_cast<int>(t);
}

long IsisDriver::GetLong(uint16_t tag, uint16_t index) {
  long v = 0;
  Check(PIX_TAG_GET_LONG, PixTagValue(tag, index), &v);
  return v;
}

PixRational IsisDriver::GetRational(uint16_t tag, uint16_t index) {
  PixRational r{0, 1};
  Check(PIX_TAG_GET_RATIONAL, PixTagValue(tag, index), &r);
  return r;
}

std::string IsisDriver::Text(uint16_t message, uint32_t value, uint16_t lengthMessage) {
  long length = 0;
  Check(lengthMessage, value, &length);
  // One byte more than the reported length, for the terminator: length 5 gives 6 bytes, and a zero
  // or negative length gives 2.
  std::string buffer(static_cast<size_t>(length > 0 ? length : 1) + 1, '\0');
  PixText text{buffer.data(), static_cast<uint32_t>(buffer.size())};
  Check(message, value, &text);
  // Cuts the string at the first NUL, since the buffer may be longer than the text written.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string IsisDriver::GetText(uint16_t tag) {
  return Text(PIX_TAG_GET_ASCII, PixTagValue(tag), PIX_TAG_GET_LENGTH);
}

std::string IsisDriver::ValueText(uint16_t tag) { return GetText(tag); }

long IsisDriver::DefaultLong(uint16_t tag) {
  long v = 0;
  Check(PIX_TAG_GET_LONG_DEF, PixTagValue(tag), &v);
  return v;
}

PixRational IsisDriver::DefaultRational(uint16_t tag) {
  PixRational r{0, 1};
  Check(PIX_TAG_GET_RATIONAL_DEF, PixTagValue(tag), &r);
  return r;
}

std::string IsisDriver::DefaultText(uint16_t tag) {
  return Text(PIX_TAG_GET_ASCII_DEF, PixTagValue(tag), PIX_TAG_GET_LENGTH_DEF);
}

void IsisDriver::SetLong(uint16_t tag, long value) {
  Check(PIX_TAG_SET_LONG, PixTagValue(tag), &value);
}

void IsisDriver::SetRational(uint16_t tag, PixRational value) {
  Check(PIX_TAG_SET_RATIONAL, PixTagValue(tag), &value);
}

void IsisDriver::SetText(uint16_t tag, const std::string& text) {
  Check(PIX_TAG_SET_ASCII, PixTagValue(tag), const_cast<char*>(text.c_str()));
}

namespace {

// The file and section the driver hands the bridge's callbacks, and the
// entries: collected by a save (written as one section once the walk is
// done), read once by a restore. The callbacks receive the driver's file
// as their context, so that what they share lives here.
struct ProgramSettings {
  // Still empty after the walk when no callback received a file, which is how the callers tell
  // that nothing was kept.
  std::string file;
  std::string section;
  std::vector<std::string> lines;
  bool read = false;
  // Keys in lower case (they compare without regard to case); the last
  // occurrence wins.
  std::map<std::string, std::string> values;
};
// Valid only while a save or restore message is running. The callbacks use it without a null
// check, and there is one for the whole process, so two walks must not overlap.
ProgramSettings* g_program = nullptr;

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int32_t SaveToProgramFile(void* first, const char* key, const char* value, void* context) {
  ProgramSettings& s = *g_program;
  // Without a file of the program's own there is nowhere to save to.
  if (!context || !first || !key) return 0;
  s.file = static_cast<const char*>(context);
  s.section = static_cast<const char*>(first);
  s.lines.push_back(std::string(key) + "=" + (value ? value : ""));
  return 0;
}

int32_t RestoreFromProgramFile(void* first, const char* key, const char* def, char* buffer,
                               uint32_t size, void* context) {
  ProgramSettings& s = *g_program;
  std::string value = def ? def : "";
  if (context && first && key) {
    if (!s.read) {
      // Set before reading, so a missing section is not looked up again for each key.
      s.read = true;
      s.file = static_cast<const char*>(context);
      s.section = static_cast<const char*>(first);
      for (const std::string& line : platform::profile::GetSection(s.file, s.section)
                                         .value_or(std::vector<std::string>{})) {
        // Splits at the first '=' only: "Name=a=b" gives the value "a=b". Lines without one are
        // skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) s.values[Lower(line.substr(0, eq))] = line.substr(eq + 1);
      }
    }
    if (auto found = s.values.find(Lower(key)); found != s.values.end()) value = found->second;
  }
  if (!buffer || size == 0) return 0;
  // Cuts the value to fit with its terminator: "abcdef" into 4 bytes becomes "abc", and 3 is
  // returned, not the full length.
  const size_t copied = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int32_t>(copied);
}

}  // namespace

void IsisDriver::ActAsTwainBridge() {
  // Any tag will do; the first one the driver numbers is always there.
  const std::vector<uint16_t> numbers = TagNumbers();
  if (!numbers.empty()) TwainCapability(numbers.front());
}

std::string IsisDriver::SaveSettingsForProgram() {
  ProgramSettings settings;
  g_program = &settings;
  PixTagSaveFileEx walk{&SaveToProgramFile, nullptr};
  // Send rather than Check, so that g_program is cleared before an error is thrown and never
  // points at a dead local.
  const int32_t r = Send(PIX_TAG_SAVE_FILEEX, 0, &walk);
  g_program = nullptr;
  if (r < 0) throw IsisError{PIX_TAG_SAVE_FILEEX, r};
  if (settings.file.empty()) return {};
  if (!platform::profile::WriteSection(settings.file, settings.section, settings.lines))
    throw std::runtime_error("cannot write the settings file " + settings.file);
  return settings.file;
}

// The name returned shows that the driver named a file, not that the file held anything: for keys
// it lacks, the callback hands back the driver's defaults.
std::string IsisDriver::RestoreSettingsForProgram() {
  ProgramSettings settings;
  g_program = &settings;
  PixTagRestoreFileEx walk{&RestoreFromProgramFile, nullptr};
  const int32_t r = Send(PIX_TAG_RESTORE_FILEEX, 0, &walk);
  g_program = nullptr;
  if (r < 0) throw IsisError{PIX_TAG_RESTORE_FILEEX, r};
  return settings.file;
}

void IsisDriver::SaveSettings(const std::string& section, const std::filesystem::path& file) {
  const std::string path = file.string();
  // A null section name stands for the driver's own section. The path is held in a local string so
  // that its characters outlive the call.
  PixTagFile names{section.empty() ? nullptr : section.c_str(), path.c_str()};
  Check(PIX_TAG_SAVE_FILE, 0, &names);
}

void IsisDriver::RestoreSettings(const std::string& section, const std::filesystem::path& file) {
  const std::string path = file.string();
  PixTagFile names{section.empty() ? nullptr : section.c_str(), path.c_str()};
  Check(PIX_TAG_RESTORE_FILE, 0, &names);
}

uint32_t IsisDriver::TwainCapability(uint16_t tag) {
  // The capability comes back in the result word itself, not through a pointer.
  int32_t r = Send(PIX_TAG_GET_TWAIN, PixTagValue(tag), nullptr);
  if (r < 0) throw IsisError{PIX_TAG_GET_TWAIN, r};
  return static_cast<uint32_t>(r);
}

IsisDriver::Choices IsisDriver::GetChoices(uint16_t tag, int maxTexts) {
  Choices c;
  int16_t count = 0;
  Check(PIX_CHOICE_GET_COUNT, PixTagValue(tag), &count);
  Check(PIX_CHOICE_GET_FLAGS, PixTagValue(tag), &c.flags);
  c.count = count;
  // A range has bounds instead of single choices, so it returns early with texts empty.
  if (c.flags == PIX_CHOICE_FLAG_RANGE) {
    const bool rational = Type(tag) == PIX_TYPE_RATIONAL;
    auto bound = [&](uint16_t index) {
      if (rational) {
        PixRational r{0, 1};
        Check(PIX_CHOICE_GET_RATIONAL, PixTagValue(tag, index), &r);
        return FormatRational(r);
      }
      long v = 0;
      Check(PIX_CHOICE_GET_LONG, PixTagValue(tag, index), &v);
      return std::to_string(v);
    };
    c.minimum = bound(PIX_CHOICE_INDEX_MIN);
    c.maximum = bound(PIX_CHOICE_INDEX_MAX);
    c.step = bound(PIX_CHOICE_INDEX_STEP);
    return c;
  }
  // maxTexts limits the texts only: 40 choices with a limit of 10 give 10 texts and a count of 40.
  for (int i = 0; i < count && i < maxTexts; ++i) {
    const uint32_t value = PixTagValue(tag, static_cast<uint16_t>(i));
    try {
      c.texts.push_back(Text(PIX_CHOICE_GET_ASCII, value, PIX_CHOICE_GET_ASCII_LEN));
    } catch (const IsisError&) {
      // Not every tag the driver serves under another number has texts
      // under that number: show the value instead.
      long v = 0;
      // If the value cannot be read either, this error leaves GetChoices.
      Check(PIX_CHOICE_GET_LONG, value, &v);
      c.texts.push_back(std::to_string(v));
    }
  }
  return c;
}

long IsisDriver::ChoiceLong(uint16_t tag, uint16_t index) {
  long v = 0;
  Check(PIX_CHOICE_GET_LONG, PixTagValue(tag, index), &v);
  return v;
}

PixRational IsisDriver::ChoiceRational(uint16_t tag, uint16_t index) {
  PixRational r{0, 1};
  Check(PIX_CHOICE_GET_RATIONAL, PixTagValue(tag, index), &r);
  return r;
}

std::string IsisDriver::ErrorText(int code) {
  char buffer[512] = {};
  PixText text{buffer, sizeof buffer};
  // A failure gives an empty text instead of an exception, so this can be called while another
  // error is being reported.
  if (Send(PIX_DRV_GET_STRING, static_cast<uint32_t>(code), &text) != 0) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::vector<IsisDriver::Connection> IsisDriver::Connections() {
  constexpr int kNoMore = -4501;
  constexpr size_t kTextSize = 256;
  std::vector<Connection> list;
  // Value 0 asks for the first connection, 1 for each following one.
  for (uint32_t next = 0;; next = 1) {
    char name[kTextSize] = {}, description[kTextSize] = {};
    PixConnection c{{name, kTextSize}, {description, kTextSize}};
    const int32_t r = Send(PIX_DRV_LIST_CONNECTION, next, &c);
    // Compared through Code(), so that the end of the list is recognised in either form of the
    // result word; other failures are thrown.
    if (r < 0 && IsisError{PIX_DRV_LIST_CONNECTION, r}.Code() == kNoMore) break;
    if (r < 0) throw IsisError{PIX_DRV_LIST_CONNECTION, r};
    list.push_back({name, description});
  }
  return list;
}
