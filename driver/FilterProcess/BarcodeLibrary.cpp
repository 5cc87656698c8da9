// The barcode reader's library.
#include "FilterProcess/BarcodeLibrary.h"

CBarcodeLibrary::CBarcodeLibrary(void* requestBlock)
    : TovCFilter(kLibrary), m_pRequestBlock(requestBlock) {}
