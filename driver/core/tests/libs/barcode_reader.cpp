// A barcode library that reads what the test tells it to: each read
// answers the results set for the request's orientation (at most the
// request's maximum), and records what it was given; its type list and
// its dialog's answer are set by the test too.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extlibs/deroro.h"
#include "extlibs/export.h"

namespace {

// One result a test has set. The text is held as a std::string here and copied out for each read,
// so the same entry can answer any number of reads.
struct Planted {
  int32_t type;
  std::string text;
  int32_t left, top, right, bottom;
};

// Guards the plain globals below. Only g_readMs does without it, being atomic.
std::mutex g_lock;
// Slot 0 stays empty: both the setter and the read turn every orientation other than 2 into 1.
std::vector<Planted> g_results[3];  // by orientation 1 and 2
std::vector<int32_t> g_types{3, 12, 15};
// The last read: its maximum, orientation, image bits and resolution, the
// number of type entries and the first entry's flags, how many reads, and
// the pixels set in the image's width.
struct LastRead {
  // -1 marks a value no read has filled in yet.
  int32_t maxCount = -1, orientation = -1, bits = -1, xres = -1, typeCount = -1, firstFlags = -1;
  int32_t reads = 0, setPixels = -1;
} g_last;

// Counts the 1 bits of a one-bit image whose leftmost pixel is the highest bit of its byte. Gives
// -1 when the image has no data, which tells it from a blank image's 0.
int32_t SetPixels(const DerOroImageInfo& im) {
  if (!im.data) return -1;
  int32_t set = 0;
  // Rows start bytesPerLine apart, but only width pixels of each are counted, so padding bits
  // never add to the sum. For x = 10 the byte is 10 >> 3 = 1 and the shift is 7 - 2 = 5.
  for (int32_t y = 0; y < im.lines; ++y)
    for (int32_t x = 0; x < im.width; ++x) set += (im.data[size_t(y) * size_t(im.bytesPerLine) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  return set;
}
// The dialog: its answer, what it writes back, and what it was given.
int32_t g_dialogAnswer = kDerOroCancelled;
std::vector<BarcodeTypeEntry> g_dialogTypes;
BarcodeDialogParams g_dialogGiven{};
std::vector<BarcodeTypeEntry> g_dialogGivenTypes;
int32_t g_dialogCalls = 0, g_releasedTypes = 0;
// How long a read works before it answers, as a real page's read does.
std::atomic<int32_t> g_readMs{0};

}  // namespace

// A refused request returns before the lock, so it leaves the record of the last read and the read
// count as they were.
VX_EXTLIB_EXPORT int32_t DerOroDetectBarcodeA(BarcodeRequestBlock* request, BarcodeResultBlock* results) {
  if (!request || !results || request->size != sizeof(BarcodeRequestBlock)) return kDerOroBadRecord;
  if (!request->image || request->image->bitsPerSample != 1) return kDerOroBadImage;
  // The wait comes before the lock is taken, so slow reads on several threads can overlap and the
  // test's own calls are not held up meanwhile.
  if (const int32_t ms = g_readMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  std::lock_guard<std::mutex> hold(g_lock);
  g_last.maxCount = request->maxCount;
  g_last.orientation = request->orientation;
  g_last.bits = request->image->bitsPerSample;
  g_last.xres = request->image->xResolution;
  g_last.typeCount = request->typeCount;
  // -1 stands for a request without type entries.
  g_last.firstFlags = request->typeCount > 0 && request->types ? request->types[0].flags : -1;
  g_last.setPixels = SetPixels(*request->image);
  ++g_last.reads;
  const int32_t o = request->orientation == 2 ? 2 : 1;
  std::vector<Planted>& planted = g_results[o];
  // The maximum is raised to 0 before the cast, as a negative one would become a huge size_t. With
  // three results set, a maximum of 2 gives 2 and a maximum of -1 gives 0.
  const size_t n = std::min<size_t>(planted.size(), size_t(std::max(0, request->maxCount)));
  if (n == 0) {
    results->count = 0;
    results->results = nullptr;
    return 0;
  }
  // The caller owns the array and each text until it passes the block to DerOroReleaseInfoA. Being
  // copies, they outlast a TestClear.
  auto* out = new BarcodeResult[n];
  for (size_t i = 0; i < n; ++i)
    out[i] = {planted[i].type, strdup(planted[i].text.c_str()), planted[i].left, planted[i].top,
              planted[i].right, planted[i].bottom};
  results->count = int32_t(n);
  results->results = out;
  return int32_t(n);
}

// Mirrors the read's allocations: free for the strdup texts, delete[] for the array. The block is
// emptied afterwards, so releasing it again frees nothing.
VX_EXTLIB_EXPORT int32_t DerOroReleaseInfoA(BarcodeResultBlock* results) {
  if (!results) return kDerOroBadRecord;
  for (int32_t i = 0; i < results->count; ++i) free(const_cast<char*>(results->results[i].text));
  delete[] results->results;
  results->count = 0;
  results->results = nullptr;
  return 0;
}

VX_EXTLIB_EXPORT int32_t DerOroSetDebugProcA(DerOroDebugProc) { return 0; }
VX_EXTLIB_EXPORT int32_t DerOroEnabled() { return 1; }

VX_EXTLIB_EXPORT int32_t DerOroGetBarTypeCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return int32_t(g_types.size());
}

// No size is passed: the array must have room for as many entries as DerOroGetBarTypeCount
// reports.
VX_EXTLIB_EXPORT int32_t DerOroGetBarType(int32_t* types) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (size_t i = 0; i < g_types.size(); ++i) types[i] = g_types[i];
  return int32_t(g_types.size());
}

VX_EXTLIB_EXPORT int32_t DerOroSetDialogA(BarcodeDialogParams* params) {
  if (!params || params->size != sizeof(BarcodeDialogParams)) return kDerOroBadRecord;
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_dialogCalls;
  g_dialogGiven = *params;
  // The entries are copied too, since g_dialogGiven holds just the caller's pointer to them.
  g_dialogGivenTypes.assign(params->request.types, params->request.types + params->request.typeCount);
  // Any answer but 0 returns with the caller's block unchanged.
  if (g_dialogAnswer != 0) return g_dialogAnswer;
  // Allocated with new[] to match the delete[] in DerOroReleaseBarType. The extra entry is not
  // part of typeCount.
  auto* out = new BarcodeTypeEntry[g_dialogTypes.size() + 1];
  for (size_t i = 0; i < g_dialogTypes.size(); ++i) out[i] = g_dialogTypes[i];
  params->request.types = out;
  params->request.typeCount = int32_t(g_dialogTypes.size());
  params->barcodeEnable = 1;
  params->request.maxCount = 2;
  return 0;
}

VX_EXTLIB_EXPORT int32_t DerOroReleaseBarType(BarcodeTypeEntry* types) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A null list is not counted as released.
  if (types) ++g_releasedTypes;
  delete[] types;
  return 0;
}

VX_EXTLIB_EXPORT int32_t DerOroEnterRunZone() { return 1; }
VX_EXTLIB_EXPORT int32_t DerOroLeaveRunZone() { return 0; }

// --- The test's side.
VX_EXTLIB_EXPORT void TestSetResults(int32_t orientation, int32_t type, const char* text, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Results add up over calls, and a read hands them out in the order they were set.
  g_results[orientation == 2 ? 2 : 1].push_back({type, text, left, top, right, bottom});
}

VX_EXTLIB_EXPORT void TestClear() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& r : g_results) r.clear();
  g_last = LastRead{};
  g_dialogAnswer = kDerOroCancelled;
  g_dialogTypes.clear();
  g_dialogGivenTypes.clear();
  g_dialogCalls = g_releasedTypes = 0;
  g_types = {3, 12, 15};
  g_readMs = 0;
}

VX_EXTLIB_EXPORT void TestSetReadTime(int32_t ms) { g_readMs = ms; }

VX_EXTLIB_EXPORT void TestSetTypes(const int32_t* types, int32_t count) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_types.assign(types, types + count);
}

// 0 maxCount, 1 orientation, 2 bits, 3 xres, 4 typeCount, 5 first flags, 6 reads,
// 7 pixels set.
VX_EXTLIB_EXPORT int32_t TestLastRead(int32_t what) {
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t v[] = {g_last.maxCount, g_last.orientation, g_last.bits,  g_last.xres,
                       g_last.typeCount, g_last.firstFlags, g_last.reads, g_last.setPixels};
  return what >= 0 && what < 8 ? v[what] : -1;
}

VX_EXTLIB_EXPORT void TestSetDialog(int32_t answer, const BarcodeTypeEntry* types, int32_t count) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The types are handed out only when the answer is 0.
  g_dialogAnswer = answer;
  g_dialogTypes.assign(types, types + count);
}

VX_EXTLIB_EXPORT const BarcodeDialogParams* TestDialogGiven(const BarcodeTypeEntry** types, int32_t* count,
                                                            int32_t* calls, int32_t* released) {
  std::lock_guard<std::mutex> hold(g_lock);
  *types = g_dialogGivenTypes.data();
  *count = int32_t(g_dialogGivenTypes.size());
  *calls = g_dialogCalls;
  *released = g_releasedTypes;
  // This pointer and the one in types lead to the library's own storage, which the next dialog
  // call overwrites.
  return &g_dialogGiven;
}
