#pragma once

#include <QString>

#include <functional>

namespace vexo {

// The phone's photo library: the user picks one image, which the platform hands over as a file.
class PhotoPickerService {
  public:
    // The full path of the picked image's file, or the empty text when nothing was picked.
    using Picked = std::function<void(const QString& path)>;

    virtual ~PhotoPickerService() = default;
    // Opens the picker for one image; picked runs once, later, on the caller's event loop.
    virtual void pickImage(Picked picked) = 0;
};

}  // namespace vexo
