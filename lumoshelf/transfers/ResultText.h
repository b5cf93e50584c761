#pragma once

#include <string>

#include "lumolink/EbErrStatus.h"

namespace lumo {

// What a result of the link means, as a sentence in the user's language, followed by the
// result's name in parentheses (the name the link log and support use). Values outside the link's
// results read as a general error.
std::string ResultText(int result);

}  // namespace lumo
