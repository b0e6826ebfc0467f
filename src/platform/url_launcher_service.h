#pragma once

#include <QUrl>

namespace vexo {

// Hands an address to the system: web addresses open in the browser, "mailto:" addresses in
// the mail program.
class UrlLauncherService {
  public:
    virtual ~UrlLauncherService() = default;
    // False when the system could not open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

}  // namespace vexo
