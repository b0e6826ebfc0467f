#include "downloads/download_list.h"

#include <QFile>
#include <QFileInfo>

namespace vexo {

DownloadList::DownloadList() : snapshot_(std::make_shared<const OfferedFiles>()) {}

void DownloadList::append(const QString& path) {
    paths_.append(path);
    publish();
}

bool DownloadList::removeOne(const QString& path) {
    if (!paths_.removeOne(path)) {
        return false;
    }
    publish();
    return true;
}

std::shared_ptr<const OfferedFiles> DownloadList::snapshot() const {
    const std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

void DownloadList::publish() {
    // Rebuilt whole: the list holds what one user offered by hand, so it stays short, and the
    // threads must never see a vector that is still being changed.
    auto files = std::make_shared<OfferedFiles>();
    files->reserve(static_cast<size_t>(paths_.size()));
    for (const QString& path : paths_) {
        files->push_back(
            {QFileInfo(path).fileName().toStdString(), QFile::encodeName(path).toStdString()});
    }
    std::shared_ptr<const OfferedFiles> previous = std::move(files);
    {
        const std::lock_guard lock(snapshotMutex_);
        snapshot_.swap(previous);
    }
    // The old list, if no request holds it any more, is freed here, outside the lock.
}

}  // namespace vexo
