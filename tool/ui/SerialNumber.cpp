/*
 * Changes the serial number by reading the whole counter page, replacing its serial field and
 * sending it back, so the other bytes return as read.
 */
#include "ui/SerialNumber.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"
#include "sti/device_pages.h"

void WriteSerialNumber(CScanner& scanner, const std::string& text) {
  CByteArray page;
  scanner.ReadServiceData(sti::kCounterPageQualifier, page);
  std::array<char, sti::kSerialLength> field{};
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
  // A text that fills the field loses its last character to the zero.
  field.back() = 0;
  std::memcpy(page.GetData() + sti::kCounterSerial, field.data(), field.size());
  scanner.SendServiceData(sti::kCounterPageQualifier, page);
}
