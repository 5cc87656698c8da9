// The tool's one exception: a failed command with its evidence (a request
// image with its sense area, a code or a text) and the message it gives.
// Thrown as a pointer made with new; whoever catches it deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Scanner/MsgBuffer.h"

class CCmdError : public CMsgBuffer {
 public:
  // The request image of an ASPI command and of a pass-through failure.
  static constexpr uint32_t kRequestImageSize = 80;
  static constexpr uint32_t kStatusOffset = 1;
  static constexpr uint32_t kAdapterStatusOffset = 22;
  static constexpr uint32_t kSenseOffset = 64;
  static constexpr uint32_t kSenseSize = 14;
  static constexpr uint8_t kStatusCompleted = 1;
  static constexpr uint8_t kStatusError = 4;

  struct RequestImage {
    const uint8_t* bytes;  // kRequestImageSize bytes
  };
  explicit CCmdError(RequestImage image);
  explicit CCmdError(uint32_t code);
  explicit CCmdError(const std::string& text);
  CCmdError(const uint8_t* sense, uint32_t length);

  int32_t GetType() const override { return kMsgCmdError; }

  // Copies the 14 sense bytes into `out` and answers them; not a request
  // image: zeros and null.
  const uint8_t* GetSense(uint8_t out[kSenseSize]) const;
  uint8_t GetSenseKey() const;
  uint8_t GetAsc() const;
  uint8_t GetAscq() const;
  uint16_t GetAscAscq() const;
  bool Is(uint8_t key, uint8_t asc, uint8_t ascq) const;
  bool Is(uint8_t key, uint16_t ascAscq) const;
  uint32_t GetInformation() const;  // 0 when not a request image
  bool IsIncorrectLength() const;
  bool IsRequestImage() const { return GetSize() == kRequestImageSize; }
  uint32_t GetCode() const;  // the code of a 4-byte error, else 0

  void SetDetail(const std::string& detail) { m_detail = detail; }
  const std::string& GetDetail() const { return m_detail; }
  const std::string& GetErrorText() const { return m_error; }
  std::string GetErrorMessage() const;

 private:
  uint8_t SenseByte(uint32_t i) const { return IsRequestImage() ? GetData()[kSenseOffset + i] : 0; }

  std::string m_error;
  std::string m_detail;
};

// Catches the tool's errors in the owned form.
using CCmdErrorPtr = std::unique_ptr<CCmdError>;
