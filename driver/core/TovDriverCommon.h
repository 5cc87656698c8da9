// The driver's common services beside its own operations: the process's
// list of driver objects, the pointer message, the model-description
// lookup object and the dialog library that the colour conversions use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/DriverCommonTypes.h"
#include "kit/model.h"
#include "kit/queue.h"

class SDK_DRIVERC;

// The driver objects of the process, in the order they were made. A
// driver adds itself when it is made and removes itself when it goes.
void AddDriverInstance(SDK_DRIVERC* driver);
void RemoveDriverInstance(SDK_DRIVERC* driver);
size_t DriverInstanceCount();
// Empties the list when the library goes.
void ClearDriverInstances();

// A message of the kit carried inside a long tag message: the tag's value
// is the inner message's address, and the pointer message owns it.
class TovMsgPointerC final : public SDKMsgTagLongC {
 public:
  explicit TovMsgPointerC(SDKMsgPtr inner);
  ~TovMsgPointerC() override = default;
  const char* ClassName() const override { return "TovMsgPointerC"; }
  // Answers the long tag's type, as the kit's queue readers expect.
  int Type() const { return static_cast<int>(SDKMsgKind::TagLong); }
  // A pointer message around a copy of the inner message.
  std::unique_ptr<TovMsgPointerC> Clone() const;
  const SDKMsgC* Inner() const { return m_pInner.get(); }
  SDKMsgPtr ReleaseInner();

 private:
  SDKMsgPtr m_pInner;
};

// A copy of any message of the kit, the pointer message included; null for
// a null message. Throws std::bad_alloc when data cannot be had.
SDKMsgPtr CloneMessage(const SDKMsgC* message);

// The model description's lookup object: the record and the model it was
// made for.
class TovModelInfoC {
 public:
  TovModelInfoC(const SDKModelEntry* record, int32_t model) : m_pRecord(record), m_nModel(model) {}
  long GetLong(int32_t id, long def) const { return ModelLong(m_pRecord, m_nModel, id, def); }
  const char* GetString(int32_t id, const char* def) const {
    return ModelText(m_pRecord, m_nModel, id, def);
  }

 private:
  const SDKModelEntry* m_pRecord;
  int32_t m_nModel;
};

// The dialog library, loaded through the shared-files search when the
// driver library loads ("rirodo.dll", or a path) and freed when it goes.
// False when it was found nowhere.
bool LoadDialogLibrary(const char* name = "rirodo.dll");
void FreeDialogLibrary();
bool DialogLibraryLoaded();

// The decimal separator of a language id; null for a language the driver
// has no table entry for.
const char* DecimalSeparatorOfLanguage(int language);
