#pragma once

#include <QString>

namespace vexo {

// The phone's share sheet: the user picks where a text goes (a message, a mail, a post).
class ShareService {
  public:
    virtual ~ShareService() = default;
    virtual void share(const QString& text) = 0;
};

}  // namespace vexo
