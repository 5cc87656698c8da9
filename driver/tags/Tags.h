// Every tag class of the driver, one header per group of tags.
#pragma once

#include "tags/ConfigurationTags.h"  // configuration, scan control and window tags
#include "tags/ResolutionGeometryTags.h"  // resolution, page geometry and orientation tags
#include "tags/ImageFormatTags.h"  // image format tags
#include "tags/BrightnessContrastTags.h"  // brightness and contrast tags
#include "tags/PreviewOptionTags.h"  // preview and driver option tags
#include "tags/DocumentPlaceTags.h"  // document place, scanning side and read-side tags
#include "tags/FeedingTags.h"  // feeding tags
#include "tags/BlankSkipTags.h"  // blank-page skip tags
#include "tags/JobSeparationTags.h"  // job separation, batch partition and counter tags
#include "tags/DoubleFeedTags.h"  // double-feed detection tags
#include "tags/OrientationPageTypeTags.h"  // orientation, deskew, background and page-type tags
#include "tags/GammaTags.h"  // gamma tags
#include "tags/PageSizeTags.h"  // page size tags
#include "tags/AutoSizeMarginTags.h"  // auto size, margin, border and spread tags
#include "tags/RotationTags.h"  // rotation and direction tags
#include "tags/CleanUpTags.h"  // clean-up, deskew, crop, edge and image-quality tags
#include "tags/TextEnhancementTags.h"  // brightness proxies and text enhancement tags
#include "tags/ColorEffectTags.h"  // colour emphasis, drop-out and colour effect tags
#include "tags/UnitsModeTags.h"  // units, option, user preference, mode and auto colour tags
#include "tags/StatusPanelTags.h"  // status, panel, prescan, product, button and icon tags
#include "tags/BarcodeSettingTags.h"  // barcode setting tags
#include "tags/BarcodeResultTags.h"  // barcode result and log tags
#include "tags/PatchCodeTags.h"  // patch code tags
#include "tags/SideBrightnessTags.h"  // per-side brightness and contrast tags
#include "tags/DeviceInformationTags.h"  // panel, counter and device information tags
#include "tags/SpecialTags.h"  // JPEG quality, TWAIN bridge and special tags
