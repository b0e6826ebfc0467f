#pragma once

#include <QString>

namespace vexo {

// Facts about the installed application package.
class PackageInfoService {
  public:
    virtual ~PackageInfoService() = default;
    // The package's version text, such as 1.0.3 (no build number).
    virtual QString version() = 0;
};

}  // namespace vexo
