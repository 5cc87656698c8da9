// An ISIS driver loaded by path and driven through its PixMain entry only,
// as an imaging application drives it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/choice.h"
#include "kit/pixmsg.h"
#include "platform/module.h"

// A driver call that failed: the message and its result word.
struct IsisError {
  uint16_t message;
  int32_t result;
  // The ISIS error code the result word carries.
  int Code() const;
};

// "n/d", or "n" for a whole number.
std::string FormatRational(PixRational r);

class IsisDriver {
 public:
  // Loads the library; throws std::runtime_error when it or PixMain is missing.
  explicit IsisDriver(const std::filesystem::path& library);
  ~IsisDriver();
  IsisDriver(const IsisDriver&) = delete;
  IsisDriver& operator=(const IsisDriver&) = delete;

  // Open, new-driver and start; end and close. Failures throw IsisError.
  void Open();
  void Start();
  void End();
  void Close();

  // The numbered tags in the driver's order.
  std::vector<uint16_t> TagNumbers();

  int Type(uint16_t tag);
  long GetLong(uint16_t tag, uint16_t index = 0);
  PixRational GetRational(uint16_t tag, uint16_t index = 0);
  std::string GetText(uint16_t tag);
  long DefaultLong(uint16_t tag);
  PixRational DefaultRational(uint16_t tag);
  std::string DefaultText(uint16_t tag);
  void SetLong(uint16_t tag, long value);
  void SetRational(uint16_t tag, PixRational value);
  void SetText(uint16_t tag, const std::string& text);
  uint32_t TwainCapability(uint16_t tag);

  // The tag's choice set as the application sees it.
  struct Choices {
    long flags = 0;
    int count = 0;
    std::vector<std::string> texts;  // each choice as text
    std::string minimum, maximum, step;  // a range's bounds and step
  };
  Choices GetChoices(uint16_t tag, int maxTexts);
  // The value of choice `index` (or a range's PIX_CHOICE_INDEX_MIN, _MAX,
  // _STEP).
  long ChoiceLong(uint16_t tag, uint16_t index);
  PixRational ChoiceRational(uint16_t tag, uint16_t index);

  // The driver's own text for an error code (PIX_DRV_GET_STRING); empty
  // when it has none.
  std::string ErrorText(int code);

  // Every persistent tag into a section of a settings file, and back
  // (PIX_TAG_SAVE_FILE, PIX_TAG_RESTORE_FILE). An empty section is the
  // driver's own.
  void SaveSettings(const std::string& section, const std::filesystem::path& file);
  void RestoreSettings(const std::string& section, const std::filesystem::path& file);

  // As the TWAIN bridge drives the driver: it asks for a TWAIN capability
  // first (PIX_TAG_GET_TWAIN), from which on the driver counts it as the
  // bridge.
  void ActAsTwainBridge();
  // The bridge's own save and restore (PIX_TAG_SAVE_FILEEX,
  // PIX_TAG_RESTORE_FILEEX) without a file: the driver hands its callbacks
  // the calling program's own settings file, and they keep the section
  // (the driver's, which it hands over too) there. The file the driver
  // named; empty when it named none (nothing is saved or restored then).
  std::string SaveSettingsForProgram();
  std::string RestoreSettingsForProgram();

  // The value as text (PIX_TAG_GET_ASCII).
  std::string ValueText(uint16_t tag);

  // The connections the driver offers, in its order.
  struct Connection {
    std::string name;
    std::string description;
  };
  std::vector<Connection> Connections();

  // Any message, its result word as the driver gave it (scan messages).
  int32_t Message(uint16_t message, uint32_t value = 0, void* pointer = nullptr) {
    return Send(message, value, pointer);
  }

 private:
  int32_t Send(uint16_t message, uint32_t value, void* pointer);
  void Check(uint16_t message, uint32_t value, void* pointer);
  std::string Text(uint16_t message, uint32_t value, uint16_t lengthMessage);

  std::unique_ptr<platform::Module> library_;
  PixMainFn pixMain_ = nullptr;
  PixInstance instance_;
  bool open_ = false;
  bool started_ = false;
};
