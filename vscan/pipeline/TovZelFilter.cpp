// The filter of the model family.
#include "pipeline/TovZelFilter.h"
