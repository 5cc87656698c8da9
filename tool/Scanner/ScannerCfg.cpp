#include "Scanner/ScannerCfg.h"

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
