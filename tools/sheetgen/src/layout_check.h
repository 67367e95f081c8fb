// The rules a layout must keep for both recognisers to find what it prints.
#pragma once

#include "layout.h"

#include <string>
#include <vector>

namespace sheetgen {

// One text per violated layout rule; empty when the layout satisfies all.
std::vector<std::string> checkLayout(const Layout& layout);

}  // namespace sheetgen
