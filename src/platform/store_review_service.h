#pragma once

#include <QString>

namespace vexo {

// The phone's application store, opened at this application's page with its review form.
class StoreReviewService {
  public:
    virtual ~StoreReviewService() = default;
    // storeId: the application's identifier in the store of the platform (the package name on
    // Android, the numeric store identifier on iOS).
    virtual void openStoreListing(const QString& storeId) = 0;
};

}  // namespace vexo
