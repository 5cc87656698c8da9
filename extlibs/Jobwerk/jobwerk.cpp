// Jobwerk: the jobs registered for the scanner's job buttons, read from the
// user's settings, handed out as reference-counted job lists and job items.
#include "extlibs/jobwerk.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "extlibs/export.h"
#include "platform/registry.h"

namespace {

// Hands out job data through tables of function pointers in the style of COM. DllGetClassObject
// gives the one factory, the factory creates lists, and a loaded list creates an item for each job
// asked for. A caller chooses the set and the capacity first and then calls Load, which reads the
// registry; until a load has succeeded, the getters for jobs, count and named values answer
// JOBWERK_UNEXPECTED. Lists and items start with one reference, which belongs to the caller.
// Callers depend on the order of the table slots, so entries must not move.
constexpr int32_t kDefaultCapacity = 10;
// The highest capacity ListSetCapacity() takes: 99 is accepted, 100 refused.
constexpr int32_t kMostJobs = 99;
constexpr int kButtons = 3;
// These names serve twice, as the stored values ListLoad() reads and as the names ListGetValue()
// answers to, so a changed spelling breaks both.
constexpr const char* kButtonNames[kButtons] = {"RegistedJobNo0", "RegistedJobNo1",
                                                "RegistedJobNo2"};

// A null id matches nothing, so the query functions answer it with "no interface" and do not read
// through it.
bool Same(const JobwerkGuid* a, const JobwerkGuid& b) {
  return a && std::memcmp(a, &b, sizeof b) == 0;
}

// The variant is reset first, so nothing of an earlier text stays behind the number.
void SetNumber(JobwerkVariant* v, int32_t number) {
  *v = JobwerkVariant{};
  v->kind = JOBWERK_VALUE_NUMBER;
  v->number = number;
}

// A text longer than the variant holds is refused rather than cut.
bool SetText(JobwerkVariant* v, const std::string& text) {
  // An equal length is refused too, which keeps one byte free behind the longest text accepted.
  // The refusal comes before the reset, so the caller's variant is left as it was.
  if (text.size() >= sizeof v->text) return false;
  *v = JobwerkVariant{};
  v->kind = JOBWERK_VALUE_TEXT;
  std::memcpy(v->text, text.data(), text.size());
  return true;
}

// A stored value as a variant: a DWORD is a number, a string a text.
bool ReadValue(const platform::RegKey& key, const char* name, JobwerkVariant* out) {
  // The number is tried first. The unsigned value is taken over bit for bit, so 0xFFFFFFFF comes
  // out as -1.
  if (auto number = key.GetDword(name)) {
    SetNumber(out, static_cast<int32_t>(*number));
    return true;
  }
  // A text that is too long gives false just as a missing value does, and leaves the output
  // untouched.
  if (auto text = key.GetString(name)) return SetText(out, *text);
  return false;
}

// The dispatch operations (3 to 6) are not offered; they are called, if at
// all, with the object first.
int32_t NotImplemented(void*) { return JOBWERK_NOT_IMPLEMENTED; }
using Slot = int32_t (*)(void*);

// Reference counting of the objects a user may hold: the last release
// deletes the object.
template <class T>
uint32_t AddRef(T* self) {
  return ++self->refs;
}

template <class T>
uint32_t Release(T* self) {
  // The decision rests on the value the decrement returned. Reading the count again could meet
  // another thread's change, or an object already deleted.
  const uint32_t left = --self->refs;
  if (left == 0) delete self;
  return left;
}

// An object answers to its own interface and the standard one.
template <class T, const JobwerkGuid& kOwnId>
int32_t QueryInterface(T* self, const JobwerkGuid* id, void** out) {
  // Past this check the output is cleared before the id is compared, so a refused caller holds
  // null and not an old pointer.
  if (!out) return JOBWERK_POINTER;
  *out = nullptr;
  if (!Same(id, kOwnId) && !Same(id, kJobwerkUnknownId)) return JOBWERK_NO_INTERFACE;
  AddRef(self);
  *out = self;
  return JOBWERK_OK;
}

// --- Job items.

struct Item;
// Slots 0 to 2 are the standard three, 3 to 6 the dispatch operations, and GetValue is slot 7.
struct ItemOps {
  int32_t (*QueryInterface)(Item*, const JobwerkGuid*, void**);
  uint32_t (*AddRef)(Item*);
  uint32_t (*Release)(Item*);
  Slot dispatch[4];
  int32_t (*GetValue)(Item*, const char*, JobwerkVariant*);
};

// The table pointer stays the first member, as in a COM object, where callers find the functions
// through the object's first word.
struct Item {
  const ItemOps* ops;
  std::atomic<uint32_t> refs{1};
  int32_t functionId = 0;
  std::string name;
};


// Names are compared exactly, including case. A name text too long for the variant is an invalid
// argument, while an unknown value name is "no value".
int32_t ItemGetValue(Item* self, const char* name, JobwerkVariant* out) {
  if (!name || !out) return JOBWERK_POINTER;
  if (std::strcmp(name, "function id") == 0) {
    SetNumber(out, self->functionId);
    return JOBWERK_OK;
  }
  if (std::strcmp(name, "name") == 0)
    return SetText(out, self->name) ? JOBWERK_OK : JOBWERK_INVALID_ARGUMENT;
  return JOBWERK_NO_VALUE;
}

const ItemOps kItemOps = {
    QueryInterface<Item, kJobwerkItemId>,
    AddRef<Item>,
    Release<Item>,
    {NotImplemented, NotImplemented, NotImplemented, NotImplemented},
    ItemGetValue,
};
// Three standard slots and four dispatch slots come first, so GetValue sits at 7; a slot added or
// removed before it stops the build.
static_assert(offsetof(ItemOps, GetValue) == 7 * sizeof(void*));

// --- Job lists.

struct Job {
  int32_t functionId = 0;
  std::string name;
};

struct List;
// The numbers are slot positions. Operations that are not offered keep their place with a Slot
// entry, because dropping one would shift every later call.
struct ListOps {
  int32_t (*QueryInterface)(List*, const JobwerkGuid*, void**);
  uint32_t (*AddRef)(List*);
  uint32_t (*Release)(List*);
  Slot dispatch[4];
  int32_t (*GetItem)(List*, int32_t, Item**);         // 7
  int32_t (*GetCount)(List*, int32_t*);               // 8
  Slot slot9;                                         // 9
  int32_t (*SelectSet)(List*, int32_t);               // 10
  int32_t (*GetSet)(List*, int32_t*);                 // 11
  Slot slots12to13[2];                                // 12, 13
  int32_t (*SetCapacity)(List*, int32_t);             // 14
  int32_t (*GetCapacity)(List*, int32_t*);            // 15
  int32_t (*GetValue)(List*, const char*, JobwerkVariant*);  // 16
  Slot slot17;                                        // 17
  int32_t (*Load)(List*);                             // 18
};

// The set and the capacity are settings for the next load; the jobs and buttons are what the last
// load read.
struct List {
  const ListOps* ops;
  std::atomic<uint32_t> refs{1};
  int32_t set = 0;
  int32_t capacity = kDefaultCapacity;
  bool loaded = false;
  std::map<int32_t, Job> jobs;
  JobwerkVariant buttons[kButtons] = {};
};


// The index is the stored job number, not a position. With jobs 1 and 3 stored the count is 2,
// index 2 gives JOBWERK_NO_SUCH_JOB and index 3 is found.
int32_t ListGetItem(List* self, int32_t index, Item** out) {
  if (!out) return JOBWERK_POINTER;
  *out = nullptr;
  if (!self->loaded) return JOBWERK_UNEXPECTED;
  const auto found = self->jobs.find(index);
  if (found == self->jobs.end()) return JOBWERK_NO_SUCH_JOB;
  // The item copies the job, so it stays valid after the list is reloaded or released. Its initial
  // reference is the caller's, hence no AddRef.
  Item* item = new Item;
  item->ops = &kItemOps;
  item->functionId = found->second.functionId;
  item->name = found->second.name;
  *out = item;
  return JOBWERK_OK;
}

int32_t ListGetCount(List* self, int32_t* out) {
  if (!out) return JOBWERK_POINTER;
  if (!self->loaded) return JOBWERK_UNEXPECTED;
  *out = static_cast<int32_t>(self->jobs.size());
  return JOBWERK_OK;
}

// Only notes the number: the jobs already loaded stay those of the earlier set until Load is
// called again.
int32_t ListSelectSet(List* self, int32_t set) {
  if (set < 0) return JOBWERK_INVALID_ARGUMENT;
  self->set = set;
  return JOBWERK_OK;
}

int32_t ListGetSet(List* self, int32_t* out) {
  if (!out) return JOBWERK_POINTER;
  *out = self->set;
  return JOBWERK_OK;
}

// Takes effect at the next load; jobs already read are not trimmed.
int32_t ListSetCapacity(List* self, int32_t jobs) {
  if (jobs < 1 || jobs > kMostJobs) return JOBWERK_INVALID_ARGUMENT;
  self->capacity = jobs;
  return JOBWERK_OK;
}

int32_t ListGetCapacity(List* self, int32_t* out) {
  if (!out) return JOBWERK_POINTER;
  *out = self->capacity;
  return JOBWERK_OK;
}

int32_t ListGetValue(List* self, const char* name, JobwerkVariant* out) {
  if (!name || !out) return JOBWERK_POINTER;
  if (!self->loaded) return JOBWERK_UNEXPECTED;
  if (std::strcmp(name, "Count") == 0) {
    SetNumber(out, static_cast<int32_t>(self->jobs.size()));
    return JOBWERK_OK;
  }
  for (int i = 0; i < kButtons; ++i) {
    if (std::strcmp(name, kButtonNames[i]) != 0) continue;
    // A button without a stored value is answered like an unknown name.
    if (self->buttons[i].kind == JOBWERK_VALUE_EMPTY) return JOBWERK_NO_VALUE;
    *out = self->buttons[i];
    return JOBWERK_OK;
  }
  return JOBWERK_NO_VALUE;
}

// Reads the set's registered jobs, up to the capacity, and the job of each
// button. A set that was never registered has no jobs.
int32_t ListLoad(List* self) {
  // Old contents go first, so jobs or buttons of an earlier set never mix with the new ones.
  self->jobs.clear();
  for (JobwerkVariant& button : self->buttons) button = JobwerkVariant{};
  platform::RegKey set;
  // Set 0 is read from "\\Set0" under the store key, and its job 3 from "\\Set0\\Job3".
  const std::string path = std::string(kJobwerkStoreKey) + "\\Set" + std::to_string(self->set);
  const platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, path, false, set);
  // A missing key is an ordinary empty set and still counts as loaded; any other failure to open
  // it ends the load.
  if (status != platform::RegStatus::Ok && status != platform::RegStatus::NotFound)
    return JOBWERK_UNEXPECTED;
  if (status == platform::RegStatus::Ok) {
    // The result is not needed: a button whose value is missing or too long simply stays empty.
    for (int i = 0; i < kButtons; ++i) ReadValue(set, kButtonNames[i], &self->buttons[i]);
    // The capacity bounds the job numbers, not how many are found. With 10, a stored Job11 is not
    // read even if jobs 1 to 10 are absent.
    for (int32_t index = 1; index <= self->capacity; ++index) {
      platform::RegKey jobKey;
      // A number that cannot be opened leaves a gap and the search goes on.
      if (platform::RegKey::Open(platform::Hive::CurrentUser,
                                 path + "\\Job" + std::to_string(index), false,
                                 jobKey) != platform::RegStatus::Ok)
        continue;
      Job job;
      // A job key without these values still counts as a job, with function id 0 and an empty
      // name.
      job.functionId = static_cast<int32_t>(jobKey.GetDword("function id").value_or(0));
      job.name = jobKey.GetString("name").value_or("");
      self->jobs[index] = job;
    }
  }
  self->loaded = true;
  return JOBWERK_OK;
}

const ListOps kListOps = {
    QueryInterface<List, kJobwerkListId>,
    AddRef<List>,
    Release<List>,
    {NotImplemented, NotImplemented, NotImplemented, NotImplemented},
    ListGetItem,
    ListGetCount,
    NotImplemented,
    ListSelectSet,
    ListGetSet,
    {NotImplemented, NotImplemented},
    ListSetCapacity,
    ListGetCapacity,
    ListGetValue,
    NotImplemented,
    ListLoad,
};
// These fix the slots next to the placeholders, so a placeholder lost or added on the way to slot
// 18 stops the build.
static_assert(offsetof(ListOps, GetItem) == 7 * sizeof(void*));
static_assert(offsetof(ListOps, SelectSet) == 10 * sizeof(void*));
static_assert(offsetof(ListOps, SetCapacity) == 14 * sizeof(void*));
static_assert(offsetof(ListOps, GetValue) == 16 * sizeof(void*));
static_assert(offsetof(ListOps, Load) == 18 * sizeof(void*));

// --- The class object: one for the process, never deleted; its count
// only tells how many users hold it.

struct Factory;
struct FactoryOps {
  int32_t (*QueryInterface)(Factory*, const JobwerkGuid*, void**);
  uint32_t (*AddRef)(Factory*);
  uint32_t (*Release)(Factory*);
  int32_t (*CreateInstance)(Factory*, void*, const JobwerkGuid*, void**);
  int32_t (*LockServer)(Factory*, int32_t);
};

// The count starts at 0, unlike that of lists and items, because the factory exists before anyone
// holds it.
struct Factory {
  const FactoryOps* ops;
  std::atomic<uint32_t> refs{0};
  std::atomic<int32_t> locks{0};
};

uint32_t FactoryAddRef(Factory* self) { return ++self->refs; }
// A release too many stays at 0 and does not wrap round to a huge count.
uint32_t FactoryRelease(Factory* self) { return self->refs ? --self->refs : 0; }

int32_t FactoryQueryInterface(Factory* self, const JobwerkGuid* id, void** out) {
  if (!out) return JOBWERK_POINTER;
  *out = nullptr;
  if (!Same(id, kJobwerkClassFactoryId) && !Same(id, kJobwerkUnknownId))
    return JOBWERK_NO_INTERFACE;
  FactoryAddRef(self);
  *out = self;
  return JOBWERK_OK;
}

// Either accepted id gives the same pointer. The new list already carries the caller's reference
// and starts unloaded, with set 0 and capacity 10.
int32_t FactoryCreateInstance(Factory*, void* outer, const JobwerkGuid* id, void** out) {
  if (!out) return JOBWERK_POINTER;
  *out = nullptr;
  if (outer) return JOBWERK_NO_AGGREGATION;
  if (!Same(id, kJobwerkListId) && !Same(id, kJobwerkUnknownId)) return JOBWERK_NO_INTERFACE;
  List* list = new List;
  list->ops = &kListOps;
  *out = list;
  return JOBWERK_OK;
}

// Any nonzero argument adds a lock and zero takes one away, but never below 0.
int32_t FactoryLockServer(Factory* self, int32_t lock) {
  if (lock) ++self->locks;
  else if (self->locks > 0) --self->locks;
  return JOBWERK_OK;
}

const FactoryOps kFactoryOps = {FactoryQueryInterface, FactoryAddRef, FactoryRelease,
                                FactoryCreateInstance, FactoryLockServer};

Factory& TheFactory() {
  // Built at the first call, and only once even if several threads arrive together.
  static Factory factory{&kFactoryOps};
  return factory;
}

}  // namespace

// The class is checked here and the interface by the factory's own query, which also counts the
// caller's reference.
VX_EXTLIB_EXPORT int32_t DllGetClassObject(const JobwerkGuid* classId,
                                           const JobwerkGuid* interfaceId, void** object) {
  if (!object) return JOBWERK_POINTER;
  *object = nullptr;
  if (!Same(classId, kJobwerkClassId)) return JOBWERK_NO_CLASS;
  return FactoryQueryInterface(&TheFactory(), interfaceId, object);
}
