// The transport over Still Image: finds the scanner among the imaging
// devices by the accepted "STI\" names, keeps it open and locked, and sends
// each command through the minidriver's pass-through.
#pragma once

#include <cstdint>
#include <string>

#include "Scanner/Library.h"
#include "Scanner/MsgBuffer.h"

class CStiInstance;
class CStiDevice;

inline constexpr const char* kStiNamePrefix = "STI\\";
inline constexpr uint32_t kStiLockTimeoutMs = 60000;

class CSTIIF : public CCommandObject, public CLibrary {
 public:
  CSTIIF() = default;
  ~CSTIIF() override;
  CSTIIF(const CSTIIF&) = delete;
  CSTIIF& operator=(const CSTIIF&) = delete;

  bool Open() override;
  void Close() override;
  using CCommandObject::ExecIn;
  using CCommandObject::ExecOut;
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override;
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override;
  int Exec(const CCDB& cdb) override;
  void Rescan() override;
  uint32_t GetStatus() override;

  virtual bool EnsureOpen();
  virtual bool EnsureInstance();
  virtual void ReleaseInstance();
  virtual bool IsDevicePresent();

  bool IsOpen() const { return m_device != nullptr; }

 private:
  // The first listed device that an accepted name matches; the matching
  // name goes to *accepted. Empty when none (or the list fails).
  bool FindDevice(std::string* internalName, std::string* accepted);
  [[noreturn]] void ThrowNoDevice();

  CStiInstance* m_instance = nullptr;
  CStiDevice* m_device = nullptr;
  bool m_locked = false;
};
