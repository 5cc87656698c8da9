// The transport over ASPI: finds the scanner on a SCSI host adapter by its
// INQUIRY identification and the accepted "ASPI\" names, and sends each
// command as one execute request, one command at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Scanner/MsgBuffer.h"
#include "platform/module.h"

inline constexpr const char* kAspiNamePrefix = "ASPI\\";
inline constexpr const char* kAspiLibrary = "WNASPI32";
inline constexpr int kAspiAdapters = 7;  // adapters 0 to 6
inline constexpr int kAspiTargets = 7;   // targets 0 to 6 on each

class CScsi : public CCommandObject {
 public:
  CScsi() = default;
  ~CScsi() override;
  CScsi(const CScsi&) = delete;
  CScsi& operator=(const CScsi&) = delete;

  bool LoadAspi();
  bool Open() override;
  void Close() override;
  using CCommandObject::ExecIn;
  using CCommandObject::ExecOut;
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override;
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override;
  int Exec(const CCDB& cdb) override;
  void Rescan() override;
  uint32_t GetStatus() override { return 0xFFFF; }

  void ResetCursor();
  bool NextTarget();
  int CurrentAdapter() const { return m_adapter; }
  int CurrentTarget() const { return m_target; }

 private:
  void Execute(const CCDB& cdb, void* data, uint32_t length, uint8_t direction);

  std::atomic<uint32_t> m_lock{0};  // serialises the requests: 0 free, 1 taken
  std::unique_ptr<platform::Module> m_module;
  int m_adapterCount = 0;
  int m_target = -1;
  int m_adapter = -1;
  using SendFn = uint32_t (*)(void*);
  using SupportFn = uint32_t (*)();
  SendFn m_send = nullptr;
  SupportFn m_support = nullptr;
  void* m_getBuffer = nullptr;
  void* m_freeBuffer = nullptr;
  void* m_translate = nullptr;
};
