#pragma once

#include <QHash>
#include <QString>

namespace vexo {

// The texts of one language, keyed by the accessor names of S ("appName", "settings", ...).
struct MessageTable final {
    QString localeName;
    QHash<QString, QString> messages;
};

}  // namespace vexo
