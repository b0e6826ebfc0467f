#pragma once

#include <QByteArray>
#include <QString>

namespace vexo {

// The three discovery datagrams, exactly as they travel: one compact JSON object, UTF-8.
QByteArray encodeSearchRequest();
QByteArray encodeLeaveNotice();
QByteArray encodePresenceRecord(const QString& deviceName, const QString& type);

inline constexpr char kSearchType[] = "0";
inline constexpr char kLeaveType[] = "100";

}  // namespace vexo
