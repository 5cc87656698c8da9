// Scans a batch through the ISIS scan messages and writes its pages.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "IsisDriver.h"
#include "PageWriter.h"

struct ScanOptions {
  std::filesystem::path outDir = ".";
  std::string mode;  // "color", "gray", "bw" or empty (the driver's setting)
  int dpi = 0;       // 0: the driver's setting
  bool duplex = false;
  std::string pageSize;
  int maxPages = 0;  // 0: every page of the batch
  PageFormat format = PageFormat::Tiff;
  TiffCompression compression = TiffCompression::Lzw;
  std::string pattern;  // empty: by sheet and side
  bool progress = false;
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

// Scans a batch into options.outDir (options.batches of them at most):
// a line per page on `out`, a summary at the end of each batch. Returns the
// exit status of the last batch (0: it went well).
int ScanBatch(IsisDriver& driver, const ScanOptions& options, std::FILE* out, std::FILE* err);
