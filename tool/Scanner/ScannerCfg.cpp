/*
 * Keeps named scanner parameters as raw bytes and turns those bytes into panel text and back.
 * BuildConfigList makes the items. A value comes in through ReadFromDevice, CfgValueOfBytes and
 * CfgValueText, and goes out through CfgParseValue, CfgPutValue and WriteToDevice. WriteToDevice
 * sends whatever m_bytes holds at that moment, so fill the bytes first.
 */
#include "Scanner/ScannerCfg.h"

#include <cstdio>

#include "Scanner/HexField.h"
#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"

CScannerCfg::CScannerCfg(const char* key, uint8_t readArea, uint32_t readOffset, uint8_t writeArea,
                         uint32_t writeOffset, int32_t kind, uint32_t length)
    : m_name(LocString(key)),
      m_readArea(readArea),
      m_writeArea(writeArea),
      m_readOffset(readOffset),
      m_writeOffset(writeOffset),
      m_kind(kind),
      m_bytes(length) {}

void CScannerCfg::ReadFromDevice(CScanner& scanner) {
  scanner.ReadConfigMemory(m_readArea, m_readOffset, m_bytes.GetData(), m_bytes.GetSize());
}

void CScannerCfg::WriteToDevice(CScanner& scanner) {
  scanner.WriteConfigMemory(m_writeArea, m_writeOffset, m_bytes.GetData(), m_bytes.GetSize());
}

// Appends without clearing, so a second call on the same list doubles the items. No command is
// sent here.
void CScanner::BuildConfigList(CScannerCfgList& list) {
  struct Item {
    const char* key;
    uint32_t read, write, length;
  };
  // The last is the byte ReadConfigByte50 and WriteConfigByte51 reach.
  static constexpr Item kItems[] = {
      {"SR_SLICE", 158, 168, 2},        {"SR_TARGET", 159, 169, 2},         {"SR_RANGE", 160, 170, 2},
      {"SR_POWER_ON", 161, 171, 2},     {"DFD_SR_SLICE", 162, 172, 2},      {"DFD_SR_PAPER_DETECT", 163, 173, 2},
      {"DFD_CHATA", 164, 174, 2},       {"DFD_PAPER", 165, 175, 2},         {"DFD_UPPER_LIMIT", 166, 176, 2},
      {"DFD_DETECT_SLICE", 167, 177, 2}, {"DFD_CUR_DAC", 80, 81, 1},
  };
  for (const Item& item : kItems)
    list.push_back(std::make_unique<CScannerCfg>(item.key, 0x80, item.read, 0x80, item.write, 0, item.length));
}

uint32_t CfgValueOfBytes(const uint8_t* bytes, uint32_t count) {
  uint32_t value = 0;
  // Bytes 01 2C give 1 * 256 + 44 = 300. Past four bytes the leading ones overflow out of the
  // result.
  for (uint32_t i = 0; i < count; ++i) value = value * 256 + bytes[i];
  return value;
}

void CfgPutValue(uint32_t value, uint8_t* bytes, uint32_t count) {
  uint64_t rest = value;
  // Counts down without wrapping below zero, and a zero count writes nothing. 65537 put into two
  // bytes leaves 00 01.
  for (uint32_t i = count; i-- > 0;) {
    bytes[i] = static_cast<uint8_t>(rest & 0xFF);
    rest >>= 8;
  }
}

std::string CfgValueText(uint32_t value, bool hex) {
  // The longest text is 4294967295, ten digits and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, hex ? "%X" : "%u", value);
  return text;
}

// The panel's digits stand alone: no marks around a hexadecimal number.
std::optional<uint32_t> CfgParseValue(std::string_view text, bool hex) {
  return hex ? ParseHexField(text, HexMarks::None) : ParseDecimalField(text);
}

std::string CfgRefusedText(bool hex) {
  return hex ? "Value: enter hexadecimal digits (0-9, A-F), at most eight."
             : "Value: enter a decimal number from 0 to 4294967295.";
}

std::string CfgItemLine(const CScannerCfg& item) {
  std::string line = item.m_name + " : ";
  for (uint32_t i = 0; i < item.m_bytes.GetSize(); ++i) {
    // Two digits, the blank and the terminator fill this exactly.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", item.m_bytes[i]);
    line += digits;
  }
  return line;
}
