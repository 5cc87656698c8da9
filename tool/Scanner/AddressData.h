// Motorola S-records: one record, or one block of memory given by its start
// address and bytes, and the list a firmware or adjustment data file reads
// into. A record is a message, so block images travel between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "Scanner/FlashMap.h"
#include "Scanner/Message.h"
#include "Scanner/MsgBuffer.h"

class CAddressData : public CMessage {
 public:
  // An empty record, not decoded.
  CAddressData() = default;
  // `length` bytes at `address`, copied from `bytes`, or every byte 0xFF
  // (erased flash) when there are none.
  CAddressData(uint32_t address, const uint8_t* bytes, uint32_t length);
  // The other record's start address and data bytes.
  CAddressData(const CAddressData& other);
  CAddressData& operator=(const CAddressData&) = delete;

  int32_t GetType() const override { return kMsgAddressData; }

  // Fills the record from one line without its line end. Never throws; a line
  // it cannot use leaves an empty record.
  void Parse(const std::string& line);
  // Converts the data text to bytes and checks the checksum. Throws the
  // integer 0 for a character that is not a hexadecimal digit, an odd number
  // of characters or a checksum that does not match.
  void Decode();
  void Set(uint32_t address, const uint8_t* bytes, uint32_t length);

  uint32_t GetAddress() const { return m_address; }
  // The byte count the data text gives, before decoding.
  uint32_t GetByteCount() const { return static_cast<uint32_t>(m_textLength / 2); }
  uint8_t* GetData() { return m_data.GetData(); }
  const uint8_t* GetData() const { return m_data.GetData(); }
  uint32_t GetDataSize() const { return m_data.GetSize(); }
  uint8_t GetCheckByte() const { return m_check; }
  bool IsDecoded() const { return m_decoded != 0; }
  uint32_t OffsetOf(uint32_t address) const { return address - m_address; }

  static uint32_t OverlapLength(const CAddressData& a, const CAddressData& b);
  // Copies the bytes both hold from the source into the target.
  static void CopyOverlap(CAddressData& target, const CAddressData& source);
  // The data bytes agree over the shorter of the two; addresses are not compared.
  bool Equals(const CAddressData& other) const;

 private:
  void MakeEmpty();

  uint32_t m_address = 0;
  uint8_t m_check = 0;
  CMsgBuffer m_data;
  std::string m_text;
  int32_t m_decoded = 0;
  int32_t m_textLength = 0;
};

// Owns its records.
class CAddressDataList {
 public:
  using Position = std::list<std::unique_ptr<CAddressData>>::iterator;

  // Reads a file of records, one a line (LF or CR LF), every line a record
  // (empty ones included), and returns the sum of their byte counts. Throws
  // the system error code of a failed open as an unsigned 32-bit value, and
  // the integer 0 when the last non-empty line is not a termination record
  // (S7, S8 or S9): a file cut short would otherwise load as a partial image.
  uint64_t LoadFile(const std::filesystem::path& path);
  // Decodes every record (throwing the integer 0 as Decode does) and copies
  // the bytes it shares with the block image into it; a record that lies
  // wholly in the image leaves the list. Answers the bytes copied.
  uint32_t FillBlock(CAddressData& image);
  // After every block of the map was filled: the bytes of the records left
  // that lie in no block. They are not written; a non-zero count goes to the
  // tool log, so that a file built for another layout does not pass unseen.
  uint64_t LogSkippedBytes(const CFlashMap& map);
  void RemoveAndDelete(Position position) { m_records.erase(position); }
  void AddTail(std::unique_ptr<CAddressData> record) { m_records.push_back(std::move(record)); }

  Position begin() { return m_records.begin(); }
  Position end() { return m_records.end(); }
  size_t GetCount() const { return m_records.size(); }
  bool IsEmpty() const { return m_records.empty(); }

 private:
  std::list<std::unique_ptr<CAddressData>> m_records;
};
