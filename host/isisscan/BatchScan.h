// Scans a batch through the ISIS scan messages and writes its pages.
#pragma once

#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IsisDriver.h"
#include "PageWriter.h"

struct ScanOptions {
  std::filesystem::path outDir = ".";
  std::string mode;  // "color", "gray", "bw", "auto" or empty (the driver's setting)
  int dpi = 0;       // 0: the driver's setting
  bool duplex = false;
  // Each page straightened (TovDeskew); false leaves the driver's setting.
  bool deskew = false;
  // Each page's punch holes filled (TagDeleteHole); false leaves the
  // driver's setting.
  bool deleteHole = false;
  // "0", "90", "180" or "270": each page turned clockwise by that much;
  // "auto": turned upright by its text; empty: the driver's setting.
  std::string rotate;
  // "standard", "manual", "panel" or "auto": the feeding (ManualFeedEx);
  // empty: the driver's setting.
  std::string feed;
  // "auto" (a pause of the feeder ends a job), "panel" (the panel's
  // separation key ends one) or "none": the scanner's batch separation
  // (TagBatchPartition); "patch": a patch-code sheet ends one
  // (PatchcodeEnable); empty: the driver's setting.
  std::string separation;
  // Each job's pages in a folder of its own under outDir: job001, job002...
  bool jobFolders = false;
  // A page size the driver offers, or "auto" for the size of each sheet.
  std::string pageSize;
  // The page size of each sheet as the scanner measures it (--auto-size).
  bool autoSize = false;
  // The margin around a measured sheet in millimetres (negative cuts into
  // it); 0 for none. Only when marginGiven.
  long marginMm = 0;
  bool marginGiven = false;
  // The double-feed detector: "length", "ultrasonic", "off" (neither) or
  // empty (the driver's setting).
  std::string doubleFeed;
  // Both sides of each sheet are read and blank pages dropped (tag
  // TagBlankSkip); the threshold is the slider position 0 to 100 (tag
  // BlankSkipSliceNew), -1 the driver's setting.
  bool skipBlank = false;
  long skipBlankThreshold = -1;
  // Each sheet is a folded spread: its two sides, joined side by side with
  // the front on the left, are its one page (tag TagSpreadSize).
  bool spread = false;
  // --barcodes: the BarType codes to read (set up by main as `barcodes`
  // once the driver runs), none when barcodes are not asked for.
  std::optional<std::vector<long>> barcodeTypes;
  std::shared_ptr<class PageBarcodes> barcodes;
  int maxPages = 0;  // 0: every page of the batch
  PageFormat format = PageFormat::Tiff;
  TiffCompression compression = TiffCompression::Lzw;
  int pngLevel = kDefaultPngLevel;  // zlib's 0 (stored) to 9 (smallest)
  // Pages are taken in full and checked but not written (for measuring).
  bool discard = false;
  // Threads that code and write pages; 0: PageWriterPool::DefaultThreads.
  unsigned writers = 0;
  std::string pattern;  // empty: by sheet and side
  bool progress = false;
  // The progress line is rewritten in place (a terminal); otherwise each
  // page's progress is one plain line when the page is in.
  bool progressInPlace = false;
  // Batches scanned one after another, as an operator scans again after
  // clearing a jam: the next starts only when one ends with an error other
  // than an empty feeder. Pages are numbered on across them.
  int batches = 1;
};

// Sets the tags the scan options stand for. Throws std::runtime_error for a
// value the driver does not offer, IsisError when it refuses one.
void ApplyScanOptions(IsisDriver& driver, const ScanOptions& options);

// Selects the connection: a device name from -L, or a whole Config_1 entry.
void SelectDevice(IsisDriver& driver, const std::string& device);
// Before a scan without -d: the first scanner the driver lists, unless the
// driver's settings name a connection already.
void SelectDefaultDevice(IsisDriver& d);
// After the driver failed to start: the driver keeps the scanner chosen
// in an earlier run, and when that connection is no longer listed (its
// line left devices.conf) while others are, throws std::runtime_error
// naming it and the ones to choose from; otherwise nothing.
void CheckChosenDeviceIsListed(IsisDriver& d);
// After the driver failed to start: when it lists no scanner at all
// because devices.conf lists none of its model, throws std::runtime_error
// naming the file, the devices and what to do; otherwise nothing.
void ExplainMissingScanner(IsisDriver& d);

// Asks the scan to end before its next page, as SIGINT or SIGTERM do:
// `signal` is the signal's number. Safe to call from a signal handler.
void InterruptScan(int signal);
// The signal that interrupted the scan; 0 when none did.
int ScanInterruption();

// The driver's own text for an error and its code: "TEXT (error CODE)".
std::string DescribeError(IsisDriver& driver, int code);

// Scans a batch into options.outDir (options.batches of them at most):
// a line per page on `out`, a summary at the end of each batch. Pages are
// written by a pool of writers while the scan goes on; a page that cannot
// be written ends the batch, with its reason on `err`. An interruption
// (InterruptScan) ends the batch after the page in hand; the pages taken
// are written, and the status is 128 plus the signal's number. Returns the
// exit status of the last batch (0: it went well).
int ScanBatch(IsisDriver& driver, const ScanOptions& options, std::FILE* out, std::FILE* err);

// The bytes of the current zone's page as its image tags announce it; 0
// when its length is open.
uint64_t AnnouncedBytes(IsisDriver& driver);

// Takes the current zone's data in requests of `chunk` bytes into `data`
// (emptied first; filled without clearing it first), as the application's
// loop does. `onData` sees the running total after each request. Returns
// the error code that ended the zone (PIX_ERR_ENDZONE for a whole page).
int ReceiveZone(IsisDriver& driver, PageBytes& data, uint64_t announced, uint32_t chunk,
                const std::function<void(size_t)>& onData = {});
