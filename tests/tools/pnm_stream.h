// The pages of a job that the scan host wrote to a stream: PNM pages one
// after the other, each its header and then as many rows as it tells.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pnm_file.h"

// The whole pages of `octets`, in order; a page cut short is left out.
inline std::vector<PnmImage> PnmPagesOf(const std::string& octets)
{
    std::vector<PnmImage> pages;
    std::istringstream in(octets);
    for (;;) {
        PnmImage page;
        std::string magic;
        int maxval = 0;
        if (!(in >> magic >> page.width >> page.height >> maxval) || page.width <= 0 || page.height < 0) break;
        in.get();
        page.components = magic == "P6" ? 3 : 1;
        page.samples.resize(size_t(page.width) * page.height * page.components);
        in.read(reinterpret_cast<char*>(page.samples.data()), std::streamsize(page.samples.size()));
        if (in.gcount() != std::streamsize(page.samples.size())) break;
        pages.push_back(std::move(page));
    }
    return pages;
}
