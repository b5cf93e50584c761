#pragma once

#include <string>

#include "lumolink/LumoConnect.h"

namespace lumo {

// The reader's identity reply "version/identifier", split at the first "/"; false (and both
// strings unchanged) when the reply holds no "/".
bool SplitVersionAndId(const std::string& reply, std::string& version, std::string& identifier);

// Asks the connected reader for its identity and splits it; EB_ERR_PROTOCOL for a reply without
// a "/".
EB_ERR_STATUS ReadVersionAndId(CLumoConnect& link, std::string& version, std::string& identifier);

// What tells one reader from another: the identifier of the connected reader's identity reply,
// or the whole reply when it holds no "/"; empty when the link is not up.
std::string ReaderKey(CLumoConnect& link);

// A reader without usable system software reports a version beginning with "000.000".
bool IsBlankSystemVersion(const std::string& version);

}  // namespace lumo
