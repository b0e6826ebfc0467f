#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

// One offered file as the download threads see it: its base name as UTF-8 (what a request is
// matched against) and its full path in the file system's encoding (what is opened).
struct OfferedFile {
    std::string name;
    std::string path;
};
using OfferedFiles = std::vector<OfferedFile>;

// `listDownloads`: the full paths of the files this device offers, in the order offered.
// It is changed on its context's event loop only. Every change publishes a fresh immutable
// snapshot, which the download server's threads take and keep for as long as a request needs
// it, so a change never waits for a download and a download never sees half a change. Taking
// and replacing a snapshot are ordered by a mutex held only to copy or swap the pointer:
// std::atomic<std::shared_ptr> in libstdc++ 12 is a spin lock too, and its load releases that
// lock without ordering the pointer read before the next store.
class DownloadList final {
  public:
    DownloadList();
    DownloadList(const DownloadList&) = delete;
    DownloadList& operator=(const DownloadList&) = delete;

    // Appends even when the path is already listed; the later entry wins a name clash.
    void append(const QString& path);
    // Removes the first entry equal to path; false when there is none.
    bool removeOne(const QString& path);
    bool contains(const QString& path) const { return paths_.contains(path); }

    const QStringList& paths() const { return paths_; }
    qsizetype size() const { return paths_.size(); }
    bool isEmpty() const { return paths_.isEmpty(); }

    // Safe from any thread.
    std::shared_ptr<const OfferedFiles> snapshot() const;

  private:
    void publish();

    QStringList paths_;
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const OfferedFiles> snapshot_;
};

}  // namespace vexo
