#pragma once

#include <QStringList>

class QMimeData;

namespace vexo {

// How the desktop describes files dragged onto the window.
class FileDropService {
  public:
    virtual ~FileDropService() = default;
    // True when the dragged data holds files (of any number), so the window may accept it.
    virtual bool holdsFiles(const QMimeData& data) = 0;
    // The local paths of the dropped items, in the order given, files and folders alike.
    virtual QStringList droppedPaths(const QMimeData& data) = 0;
};

}  // namespace vexo
