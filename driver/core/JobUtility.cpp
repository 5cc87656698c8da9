// The job-utility bridge: from the component's registered jobs to the
// functions of the three job buttons.
#include "core/JobUtility.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "core/DllLoader.h"
#include "platform/module.h"

namespace {

// --- The component's interfaces as the driver uses them. Each object
// starts with its table of operations; the first three are the standard
// reference-counting ones. Results are 32-bit codes, negative on failure.

struct JobGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// A value the component hands out by name: a number or a text.
struct JobVariant {
  static constexpr uint16_t kEmpty = 0;
  static constexpr uint16_t kNumber = 3;
  static constexpr uint16_t kText = 8;
  static constexpr uint32_t kTextCapacity = 256;
  uint16_t kind;
  int32_t number;
  char text[kTextCapacity];  // ends with a zero
};

// The class identifier of the job utility and the interfaces the driver
// asks it for; job items come from the list as they are.
const JobGuid kJobUtilityClassId = {
    0x5F2A1C3F, 0xAF90, 0x4B08, {0x86, 0xC2, 0x29, 0x6F, 0x2D, 0xCA, 0xA5, 0x39}};
const JobGuid kJobListInterfaceId = {
    0xD27FCF1A, 0xDEB2, 0x4FFF, {0xA8, 0xB6, 0xFA, 0x50, 0x3A, 0x26, 0x80, 0x00}};
const JobGuid kClassFactoryInterfaceId = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using JobDllGetClassObjectProc = int32_t (*)(const JobGuid* classId, const JobGuid* interfaceId,
                                             void** object);

// The operation tables, as far as the driver calls them. Slots it does
// not call are kept as placeholders so that every operation sits at its
// position.
using Placeholder = void (*)();

struct ClassFactory;
struct ClassFactoryOps {
  int32_t (*QueryInterface)(ClassFactory* self, const JobGuid* interfaceId, void** object);
  uint32_t (*AddRef)(ClassFactory* self);
  uint32_t (*Release)(ClassFactory* self);
  int32_t (*CreateInstance)(ClassFactory* self, void* outer, const JobGuid* interfaceId,
                            void** object);
};
struct ClassFactory {
  const ClassFactoryOps* ops;
};

struct JobItem;
struct JobItemOps {
  int32_t (*QueryInterface)(JobItem* self, const JobGuid* interfaceId, void** object);
  uint32_t (*AddRef)(JobItem* self);
  uint32_t (*Release)(JobItem* self);
  Placeholder slots3to6[4];
  int32_t (*GetValue)(JobItem* self, const char* name, JobVariant* value);  // 7
};
struct JobItem {
  const JobItemOps* ops;
};

struct JobList;
struct JobListOps {
  int32_t (*QueryInterface)(JobList* self, const JobGuid* interfaceId, void** object);
  uint32_t (*AddRef)(JobList* self);
  uint32_t (*Release)(JobList* self);
  Placeholder slots3to6[4];
  int32_t (*GetItem)(JobList* self, int32_t index, JobItem** item);  // 7
  Placeholder slots8to9[2];
  int32_t (*SelectSet)(JobList* self, int32_t set);  // 10
  Placeholder slots11to13[3];
  int32_t (*SetCapacity)(JobList* self, int32_t jobs);  // 14
  Placeholder slot15;
  int32_t (*GetValue)(JobList* self, const char* name, JobVariant* value);  // 16
  Placeholder slot17;
  int32_t (*Load)(JobList* self);  // 18
};
struct JobList {
  const JobListOps* ops;
};

constexpr size_t Slot(size_t offset) { return offset / sizeof(void*); }
static_assert(Slot(offsetof(ClassFactoryOps, CreateInstance)) == 3);
static_assert(Slot(offsetof(JobItemOps, GetValue)) == 7);
static_assert(Slot(offsetof(JobListOps, GetItem)) == 7);
static_assert(Slot(offsetof(JobListOps, SelectSet)) == 10);
static_assert(Slot(offsetof(JobListOps, SetCapacity)) == 14);
static_assert(Slot(offsetof(JobListOps, GetValue)) == 16);
static_assert(Slot(offsetof(JobListOps, Load)) == 18);

// The component's code for a job it does not have: an item result whose
// low 16 bits are 2, whatever its sign.
constexpr uint32_t kNotFoundCode = 2;
constexpr uint32_t kCodeMask = 0xFFFF;
constexpr int32_t kJobCapacity = 10;
constexpr int32_t kFirstJobSet = 0;
constexpr const char* kButtonJobNames[] = {"RegistedJobNo0", "RegistedJobNo1", "RegistedJobNo2"};
constexpr int32_t kOtherJobIndex = 1;
constexpr const char* kFunctionIdName = "function id";
// The answer of a component that offers no class objects.
constexpr int32_t kNoClassObjectFunction = kJobFunctionStop;

// A failure of the component on the way to the answer.
struct ComponentFailure {};

void Check(int32_t result) {
  if (result < 0) throw ComponentFailure{};
}

template <class T>
struct Releaser {
  void operator()(T* object) const { object->ops->Release(object); }
};
template <class T>
using Held = std::unique_ptr<T, Releaser<T>>;

template <class T>
Held<T> Take(void* object) {
  if (!object) throw ComponentFailure{};
  return Held<T>(static_cast<T*>(object));
}

// A value as an integer: a number as it is, a text when all of it is one.
int32_t ToInteger(const JobVariant& value) {
  if (value.kind == JobVariant::kNumber) return value.number;
  if (value.kind == JobVariant::kText) {
    char text[JobVariant::kTextCapacity + 1] = {};
    for (uint32_t i = 0; i < JobVariant::kTextCapacity && value.text[i]; ++i) text[i] = value.text[i];
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX)
      return static_cast<int32_t>(number);
  }
  throw ComponentFailure{};
}

int32_t FallbackFunction(int32_t job) {
  switch (job) {
    case 1: return kJobFunctionStart;
    case 2: return kJobFunctionStop;
    default: return kJobFunctionNone;
  }
}

int32_t AskComponent(JobDllGetClassObjectProc getClassObject, int32_t job) {
  void* object = nullptr;
  Check(getClassObject(&kJobUtilityClassId, &kClassFactoryInterfaceId, &object));
  Held<JobList> list;
  {
    Held<ClassFactory> factory = Take<ClassFactory>(object);
    object = nullptr;
    Check(factory->ops->CreateInstance(factory.get(), nullptr, &kJobListInterfaceId, &object));
    list = Take<JobList>(object);
  }
  Check(list->ops->SetCapacity(list.get(), kJobCapacity));
  Check(list->ops->SelectSet(list.get(), kFirstJobSet));
  Check(list->ops->Load(list.get()));

  int32_t index = kOtherJobIndex;
  if (job >= 1 && job <= 3) {
    JobVariant value{};
    Check(list->ops->GetValue(list.get(), kButtonJobNames[job - 1], &value));
    index = ToInteger(value);
  }
  JobItem* rawItem = nullptr;
  const int32_t found = list->ops->GetItem(list.get(), index, &rawItem);
  Held<JobItem> item = rawItem ? Held<JobItem>(rawItem) : Held<JobItem>();
  if ((static_cast<uint32_t>(found) & kCodeMask) == kNotFoundCode) throw ComponentFailure{};
  Check(found);
  if (!item) throw ComponentFailure{};
  JobVariant function{};
  Check(item->ops->GetValue(item.get(), kFunctionIdName, &function));
  return ToInteger(function);
}

}  // namespace

int32_t GetRegisteredJobFunction(int32_t job) {
  std::unique_ptr<platform::Module> library = LoadSharedLibrary(kJobUtilityLibrary);
  if (!library) return kJobFunctionNone;
  const auto getClassObject = library->Function<JobDllGetClassObjectProc>("DllGetClassObject");
  if (!getClassObject) return kNoClassObjectFunction;
  // The component's objects are all released before the library goes
  // with its handle.
  try {
    return AskComponent(getClassObject, job);
  } catch (...) {
    return FallbackFunction(job);
  }
}

bool JobButtonsEnabled() { return true; }
