// Data buffers, command blocks built from templates, and the transport
// interface every command goes through. Device values are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scanner/Message.h"

// A growable array of bytes.
class CByteArray {
 public:
  CByteArray() = default;
  explicit CByteArray(uint32_t size) : m_bytes(size, 0) {}
  uint8_t* GetData() { return m_bytes.data(); }
  const uint8_t* GetData() const { return m_bytes.data(); }
  uint32_t GetSize() const { return static_cast<uint32_t>(m_bytes.size()); }
  // New bytes are zero.
  void SetSize(uint32_t size) { m_bytes.resize(size, 0); }
  void RemoveAll() { m_bytes.clear(); }
  uint8_t& operator[](uint32_t i) { return m_bytes[i]; }
  uint8_t operator[](uint32_t i) const { return m_bytes[i]; }

 protected:
  std::vector<uint8_t> m_bytes;
};

// A byte buffer that can travel through a message queue. The accessors
// take byte positions; a field that does not lie inside the buffer is a
// caller's fault and throws std::out_of_range rather than reach past it.
class CMsgBuffer : public CByteArray, public CMessage {
 public:
  CMsgBuffer() = default;
  explicit CMsgBuffer(uint32_t size) : CByteArray(size) {}
  int32_t GetType() const override { return kMsgBuffer; }

  void Fill(uint8_t value);
  void Assign(const void* data, uint32_t length);
  uint32_t Sum() const;
  uint8_t GetByte(uint32_t pos) const;
  uint16_t GetWord(uint32_t pos) const;
  uint32_t GetLong(uint32_t pos) const;
  void SetByte(uint32_t pos, uint8_t value);
  void SetWord(uint32_t pos, uint16_t value);
  void SetTriple(uint32_t pos, uint32_t value);
  void SetLong(uint32_t pos, uint32_t value);
  // The rounded mean of each column when the buffer is read as rows of
  // out.GetSize() bytes; out stays as it was when there is no whole row.
  void AverageColumns(CByteArray& out) const;

 private:
  void Check(uint32_t pos, uint32_t width) const;
};

// A 6- or 10-byte command block copied from a constant template, then
// patched. Its size is the length sent.
class CCDB : public CMsgBuffer {
 public:
  CCDB(const uint8_t* templ, uint32_t length) { Assign(templ, length); }
};

// The command and page-data classes tell a block's kind; they add nothing.
class CCDB_Read : public CCDB {
  using CCDB::CCDB;
};
class CCDB_SetWindow : public CCDB {
  using CCDB::CCDB;
};
class CPageData : public CCDB {
 public:
  using CCDB::CCDB;
};
class CCDB_SetWindowData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_DefineScanModeData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_DefineFilterScanModeData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_DefineAddScanModeData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_DefineImprinterScanModeData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_AdjustData : public CPageData {
  using CPageData::CPageData;
};
class CCDB_LightAdjMode : public CPageData {
  using CPageData::CPageData;
};
class CServiceData : public CPageData {
  using CPageData::CPageData;
};

// What every transport does. Each command operation succeeds or throws a
// CCmdError pointer; its integer result means nothing to callers.
class CCommandObject {
 public:
  virtual ~CCommandObject() = default;
  // The index-th accepted device name, empty past the end.
  virtual std::string GetDeviceName(int index) = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual int ExecIn(const CCDB& cdb, CMsgBuffer& data) { return ExecIn(cdb, data.GetData(), data.GetSize()); }
  virtual int ExecIn(const CCDB& cdb, void* data, uint32_t length) = 0;
  virtual int ExecOut(const CCDB& cdb, const CMsgBuffer& data) {
    return ExecOut(cdb, data.GetData(), data.GetSize());
  }
  virtual int ExecOut(const CCDB& cdb, const void* data, uint32_t length) = 0;
  virtual int Exec(const CCDB& cdb) = 0;
  virtual void Rescan() = 0;
  virtual uint32_t GetStatus() = 0;

  bool SetDeviceName(const std::string& name) {
    m_deviceName = name;
    return true;
  }
  const std::string& DeviceName() const { return m_deviceName; }

 protected:
  std::string m_deviceName;  // empty while no device is open
};
