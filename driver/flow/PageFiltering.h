// A page held in a page buffer through the page filters on the calling
// thread: what the prescan's view, the spread step and the page-size
// measurement make of a side they read themselves.
#pragma once

#include <memory>

class CImageInfo;
class CImageRequestList;
class CScanDataBuffer;
class SDK_DRIVERC;
struct TIP;

// The buffer's page (raw lines of the current side's window, or a JPEG
// stream) filtered as the filter thread would filter it with the current
// side's image parameters; without `turn` it keeps its scan orientation.
// Throws the filters' codes (traced under `unit`); PIX_ERR_NOTSUPPORTED
// when the buffer holds no page, PIX_ERR_NOMEM when no image can be made.
// The steps that take images of their own find them in `requests`.
std::unique_ptr<CImageInfo> PrescanBuildPage(SDK_DRIVERC& d, CScanDataBuffer* buffer, bool turn, const char* unit,
                                             CImageRequestList* requests = nullptr);
// Frees what the record of a page built on the calling thread owns: the
// copies of the page's gamma and shading data, its text-area, add-on,
// deskew and barcode records.
void FreeImageParameterPointers(SDK_DRIVERC& d, TIP* tip);
