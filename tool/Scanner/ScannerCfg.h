// The named parameters in the device's configuration memory: each read at
// one offset and written at another.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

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
