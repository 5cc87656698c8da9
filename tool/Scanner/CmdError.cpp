// The tool's one exception and the texts it gives.
#include "Scanner/CmdError.h"

#include <cstdio>
#include <cstring>

#include "Scanner/LocText.h"
#include "sti/device_pages.h"

// The caller must supply all 80 bytes. That size is also the mark by which IsRequestImage later
// knows this kind of error.
CCmdError::CCmdError(RequestImage image) { Assign(image.bytes, kRequestImageSize); }

// The size of 4 marks the error as a code. The bytes are in host order, and GetCode copies them
// back the same way.
CCmdError::CCmdError(uint32_t code) : CMsgBuffer(4) { std::memcpy(GetData(), &code, 4); }

// GetErrorMessage shows this text as given, without passing it through LocString.
CCmdError::CCmdError(const std::string& text) : m_error(text) {}

// Wraps bare sense bytes in a request image with an error status, so the sense getters work on it
// as on a real one. At most 80 - 64 = 16 bytes fit: of 18 sense bytes the last two are dropped.
CCmdError::CCmdError(const uint8_t* sense, uint32_t length) : CMsgBuffer(kRequestImageSize) {
  GetData()[kStatusOffset] = kStatusError;
  const uint32_t n = length < kRequestImageSize - kSenseOffset ? length : kRequestImageSize - kSenseOffset;
  if (sense && n) std::memcpy(GetData() + kSenseOffset, sense, n);
}

// The returned pointer leads into this object's buffer and dies with the exception; the copy in
// out outlives it.
const uint8_t* CCmdError::GetSense(uint8_t out[kSenseSize]) const {
  if (!IsRequestImage()) {
    std::memset(out, 0, kSenseSize);
    return nullptr;
  }
  std::memcpy(out, GetData() + kSenseOffset, kSenseSize);
  return GetData() + kSenseOffset;
}

uint8_t CCmdError::GetSenseKey() const { return SenseByte(sti::kSenseKeyOffset) & sti::kSenseKeyMask; }
uint8_t CCmdError::GetAsc() const { return SenseByte(sti::kSenseAscOffset); }
uint8_t CCmdError::GetAscq() const { return SenseByte(sti::kSenseAscqOffset); }
// The ASC is the high byte: 0x3A and 0x00 give 0x3A00, the form SenseText switches on.
uint16_t CCmdError::GetAscAscq() const { return static_cast<uint16_t>(GetAsc() << 8 | GetAscq()); }

// The image test matters because the getters answer 0 without one: a plain text error would
// otherwise match key 0 with codes 0 and 0.
bool CCmdError::Is(uint8_t key, uint8_t asc, uint8_t ascq) const {
  return IsRequestImage() && GetSenseKey() == key && GetAsc() == asc && GetAscq() == ascq;
}

bool CCmdError::Is(uint8_t key, uint16_t ascAscq) const {
  return IsRequestImage() && GetSenseKey() == key && GetAscAscq() == ascAscq;
}

uint32_t CCmdError::GetInformation() const {
  if (!IsRequestImage()) return 0;
  return GetLong(kSenseOffset + sti::kSenseInformationOffset);
}

// The flag shares its byte with the sense key, so it is tested on the raw byte, which GetSenseKey
// masks.
bool CCmdError::IsIncorrectLength() const {
  return IsRequestImage() && (SenseByte(sti::kSenseKeyOffset) & sti::kSenseIncorrectLength) != 0;
}

// A result of 0 can also be a stored code of 0.
uint32_t CCmdError::GetCode() const {
  if (GetSize() != 4) return 0;
  uint32_t code;
  std::memcpy(&code, GetData(), 4);
  return code;
}

namespace {

// The English text of a sense key and ASC/ASCQ; null when the table has
// none (then the numbers are shown).
const char* SenseText(uint8_t key, uint16_t ascAscq, bool* unknownKey) {
  *unknownKey = false;
  // Keys 3 and 5 depend on the ASC/ASCQ and give null for an unlisted pair; key 4 has one text for
  // all pairs.
  if (key == 3) {
    switch (ascAscq) {
      case 0x8001: return "Scanner cover is open.";
      case 0x8000:
      case 0x8002: return "Paper jammed in scanner; clear paper and continue.";
      case 0x3A00: return "No page was found in the feeder.";
      case 0x6000: return "Lamp was over.";
      default: return nullptr;
    }
  }
  if (key == 4) return "Scanner hardware problem.";
  if (key == 5) {
    switch (ascAscq) {
      case 0x2C00: return "Command sequence error.";
      case 0x2C01: return "Too many Windows specified.";
      case 0x3A00: return "No page was found in the feeder.";
      case 0x2600: return "Invalid field in parameter list.";
      case 0x1A00: return "Paramater list length error.";
      case 0x2000: return "Invalid operation code";
      case 0x2400: return "Invalid cdb";
      default: return nullptr;
    }
  }
  *unknownKey = true;
  return "Unknown error.";
}

}  // namespace

std::string CCmdError::GetErrorMessage() const {
  std::string message;
  if (!IsRequestImage()) {
    message = m_error.empty() ? LocString("Unknown error.") : m_error;
  } else {
    const uint8_t status = GetData()[kStatusOffset];
    if (status != kStatusCompleted && status != kStatusError) {
      message = LocString("Unknown error.");
    } else {
      bool unknownKey = false;
      const char* english = SenseText(GetSenseKey(), GetAscAscq(), &unknownKey);
      if (english) message = LocString(english);
      // Reached with no text for an unlisted pair or an empty localized one. The numbers are
      // decimal: key 3 with ASC 0x11 and ASCQ 0 gives "Unknown error. 3-17-0".
      if (message.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "Unknown error. %d-%d-%d", GetSenseKey(), GetAsc(), GetAscq());
        message = text;
      }
    }
  }
  if (!m_detail.empty()) message += " - " + m_detail;
  return message;
}
