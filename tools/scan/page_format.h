// A scanned page as a file: PNM (netpbm's P5 or P6) or PNG (ISO 15948),
// written straight from the page's rows onto a page output, so that writing
// costs a few rows of memory beside the page: PNM rows go out as they are,
// PNG rows are filtered and compressed one at a time into chunks of a
// bounded size.
#pragma once

#include <cstdint>

#include "tools/scan/page_file.h"

// `height` rows of `width` × `components` 8-bit samples (1 grey, 3 RGB),
// row after row from `rows`. False when the output refuses an octet.
bool WritePnmPage(PageOutput& out, const uint8_t* rows, uint32_t width, uint32_t height, uint32_t components);
bool WritePngPage(PageOutput& out, const uint8_t* rows, uint32_t width, uint32_t height, uint32_t components);
