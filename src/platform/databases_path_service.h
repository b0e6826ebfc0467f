#pragma once

#include <QString>

namespace vexo {

// Where the platform keeps application databases.
class DatabasesPathService {
  public:
    virtual ~DatabasesPathService() = default;
    // The directory for the application's database files, created if it did not exist yet; the
    // empty text when the platform has none.
    virtual QString databasesPath() = 0;
};

}  // namespace vexo
