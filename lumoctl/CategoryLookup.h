#pragma once

#include <string>

#include "library/LXLibraryDoc.h"

namespace lumoctl {

// A category by its display name (the first in the tree's order) or by its identifier; fails the
// command when there is none.
CLXCategoryListNode& FindNamedCategory(CLXLibraryDoc& doc, const std::string& name);

}  // namespace lumoctl
