// Barcode result and log tags.
#include "tags/BarcodeResultTags.h"

#include <memory>

#include "kit/choice.h"

ChoicePtr BarLogFileC::BuildChoices() { return std::make_unique<SDKChoiceAnyAsciiC>(""); }
