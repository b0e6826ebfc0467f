#pragma once

#include <QString>

namespace vexo {

// The operating system the application behaves as. It defaults to the one the program was
// built for; tests switch it so the phone paths run on a desktop machine too.
enum class Platform { android, ios, macos, windows, linux };

Platform currentPlatform();
void setPlatform(Platform platform);
Platform buildPlatform();

// The code a platform announces in its presence record ("" where none is assigned).
QString platformCode(Platform platform);

}  // namespace vexo
