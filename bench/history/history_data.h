#pragma once

#include <QString>
#include <QStringList>

namespace vexo::bench {

struct HistoryShape {
    int rows = 1'000'000;
    int peers = 1000;
    // Share of all rows exchanged with the first peer, who is talked to all along.
    double busyShare = 0.1;
    quint64 seed = 2024;
};

struct BuiltHistory {
    QStringList peers;  // peers[0] is the busy one
    int busyRows = 0;
    double seconds = 0;
};

// Writes a history of the given shape into a new file with the table exactly as every build
// creates it and no index on the addresses. The other peers each come and go: each is talked to
// during one stretch of the history, so their newest rows lie anywhere from the start to the end
// of the table, as on a LAN where colleagues and visitors appear and leave over the years.
BuiltHistory buildHistoryFile(const QString& file, const HistoryShape& shape);

}  // namespace vexo::bench
