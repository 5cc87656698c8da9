// The named parameters in the device's configuration memory: each read at
// one offset and written at another.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Scanner/MsgBuffer.h"

class CScanner;

class CScannerCfg {
 public:
  // The name is the key's translation.
  CScannerCfg(const char* key, uint8_t readArea, uint32_t readOffset, uint8_t writeArea, uint32_t writeOffset,
              int32_t kind, uint32_t length);
  virtual ~CScannerCfg() = default;

  // Command errors pass to the caller.
  void ReadFromDevice(CScanner& scanner);
  void WriteToDevice(CScanner& scanner);

  std::string m_name;
  uint8_t m_readArea;
  uint8_t m_writeArea;
  uint32_t m_readOffset;
  uint32_t m_writeOffset;
  int32_t m_kind;  // 0: shown as one number
  CByteArray m_bytes;  // the last value read or written
};

using CScannerCfgList = std::list<std::unique_ptr<CScannerCfg>>;

// The value panel's number: the item's bytes read as one big-endian number
// in 32 bits, and put back the same way (the last byte takes the lowest
// eight bits; a number wider than the item is cut to it).
uint32_t CfgValueOfBytes(const uint8_t* bytes, uint32_t count);
void CfgPutValue(uint32_t value, uint8_t* bytes, uint32_t count);
// The number as the panel shows it: upper-case hexadecimal digits without
// leading zeros, or unsigned decimal.
std::string CfgValueText(uint32_t value, bool hex);
// The panel's text read back: hexadecimal digits in either case, or
// decimal digits, at most 32 bits; nothing for any other text, an empty
// one included.
std::optional<uint32_t> CfgParseValue(std::string_view text, bool hex);
// What a refused text is told, naming the field.
std::string CfgRefusedText(bool hex);
// The item line: the name, " : " and each byte as two hexadecimal digits
// and a blank.
std::string CfgItemLine(const CScannerCfg& item);
