// The scanner's flash memory: erase, write and read in pieces.
#include <algorithm>
#include <cstdio>

#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"

namespace {

// The most data one flash command carries: a range of 2500 bytes goes as 1024, 1024 and 452.
constexpr uint32_t kFlashPiece = 1024;

// Byte 0 keeps the row's operation code; the address starts at byte 2 and the three-byte length at
// byte 6.
CCDB FlashCdb(const CommandRow& row, uint32_t address, uint32_t length) {
  CCDB cdb = Cdb(row);
  cdb.SetLong(2, address);
  cdb.SetTriple(6, length);
  return cdb;
}

}  // namespace

// The erase command names its block by address alone, so the length stays 0.
void CScanner::EraseFlashBlock(uint32_t address) { Exec(FlashCdb(rows::kFlashErase, address, 0)); }

// Does not erase, so the target must have been erased before. An empty buffer sends nothing.
void CScanner::WriteFlashData(uint32_t address, const CMsgBuffer& buffer) {
  for (uint32_t done = 0; done < buffer.GetSize();) {
    const uint32_t piece = std::min(buffer.GetSize() - done, kFlashPiece);
    ExecOut(FlashCdb(rows::kFlashWrite, address + done, piece), buffer.GetData() + done, piece);
    done += piece;
  }
}

void CScanner::WriteFlash(const CAddressData& range) {
  const uint32_t total = range.GetDataSize();
  for (uint32_t done = 0; done < total;) {
    const uint32_t piece = std::min(total - done, kFlashPiece);
    ExecOut(FlashCdb(rows::kFlashWrite, range.GetAddress() + done, piece), range.GetData() + done, piece);
    char line[96];
    // done is still the count before this piece, so the last line for 2500 bytes shows 2048/2500.
    std::snprintf(line, sizeof line, "addres 0x%x , write %d/%d[byte]", range.GetAddress() + done,
                  static_cast<int>(done), static_cast<int>(total));
    ShowStatus(std::string("Write Flash :") + line);
    done += piece;
  }
}

// The range's own size decides how much is read.
void CScanner::ReadFlash(CAddressData& range) {
  const uint32_t total = range.GetDataSize();
  for (uint32_t done = 0; done < total;) {
    const uint32_t piece = std::min(total - done, kFlashPiece);
    ExecIn(FlashCdb(rows::kFlashRead, range.GetAddress() + done, piece), range.GetData() + done, piece);
    char line[96];
    std::snprintf(line, sizeof line, "addres 0x%x , read %d/%d[byte]", range.GetAddress() + done,
                  static_cast<int>(done), static_cast<int>(total));
    ShowStatus(std::string("Read Flash :") + line);
    done += piece;
  }
}

// Flash must be erased before new data is written; an erase that throws keeps the write from
// starting.
void CScanner::EraseAndWriteFlash(const CAddressData& range) {
  EraseFlashRange(range);
  WriteFlash(range);
}
