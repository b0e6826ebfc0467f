#pragma once

#include "downloads/download_list.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// The file name a request target asks for: the target as received (path and query alike),
// percent-decoded with "+" left alone, without its leading slash. Nothing when the target does
// not start with "/", holds a broken %XX sequence, decodes to bytes that are not UTF-8, or names
// something no offered file can be called ("", ".", "..", anything with "/" or a NUL byte).
std::optional<std::string> requestedName(std::string_view target);

// The offered file whose base name equals name exactly; the later of several wins.
const OfferedFile* findOffered(const OfferedFiles& offered, std::string_view name);

}  // namespace vexo
