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

void DownloadList::publish() {
    // Rebuilt whole: the list holds what one user offered by hand, so it stays short, and the
    // threads must never see a vector that is still being changed.
    auto files = std::make_shared<OfferedFiles>();
    files->reserve(static_cast<size_t>(paths_.size()));
    for (const QString& path : paths_) {
        files->push_back(
            {QFileInfo(path).fileName().toStdString(), QFile::encodeName(path).toStdString()});
    }
    snapshot_.store(std::move(files));
}

}  // namespace vexo
