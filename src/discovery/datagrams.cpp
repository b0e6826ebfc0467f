/*
 * Builds the discovery datagrams as compact JSON text. Search and leave carry fixed action and
 * type fields; the presence record carries the device name and type.
 */
#include "discovery/datagrams.h"

#include "app/json_text.h"

namespace vexo {

QByteArray encodeSearchRequest() {
    Json request;
    request["action"] = "search";
    request["type"] = kSearchType;
    return toJsonText(request);
}

QByteArray encodeLeaveNotice() {
    Json notice;
    notice["action"] = "leave";
    notice["type"] = kLeaveType;
    return toJsonText(notice);
}

QByteArray encodePresenceRecord(const QString& deviceName, const QString& type) {
    Json record;
    record["deviceName"] = deviceName.toStdString();
    record["type"] = type.toStdString();
    // A fixed value, not taken from the caller.
    record["version"] = "1.0";
    return toJsonText(record);
}

}  // namespace vexo
