/*
 * Holds the device list's data for the view: which list is shown, each device's last-message
 * preview, the tapped address, and a change counter the view watches. updateDevices switches to
 * the registry's list and starts a preview lookup per device. Lookups go to the chat database
 * asynchronously, one per address at a time, and an answer is dropped when newMessage has since
 * set a newer preview. tap and refresh report to the callbacks given at construction.
 */
#include "screens/device_state.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/style.h"

#include <QStringList>

namespace vexo {
namespace {

// A row as a map prints: {id: 7, sourceName: , ipAddress: 10.0.0.2, ...}, NULL as null.
QString printedRow(const Row& row) {
    QStringList fields;
    for (const auto& [column, value] : row.columns) {
        fields << column + QStringLiteral(": ") +
                      (value.isNull() ? QStringLiteral("null") : value.toString());
    }
    return QLatin1Char('{') + fields.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool isSeparator(QChar c) {
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

// Trailing separators are skipped first, so "/a/b/" gives "b". A path with no separator gives the
// whole path; an empty or separator-only path gives an empty string.
QString lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && isSeparator(path.at(end - 1))) {
        --end;
    }
    qsizetype start = end;
    while (start > 0 && !isSeparator(path.at(start - 1))) {
        --start;
    }
    return path.mid(start, end - start);
}

}  // namespace

DeviceState::DeviceState(std::function<void(DeviceInfo&)> onSelect,
                         std::function<void(bool)> onRefresh, QObject* parent)
    : QObject(parent),
      onSelect_(std::move(onSelect)),
      onRefresh_(std::move(onRefresh)),
      devicekey_(context().devicekey()) {
    db.initDB();
    devicekey_.attach(this);
}

DeviceState::~DeviceState() {
    devicekey_.detach(this);
}

void DeviceState::bump() {
    ++changeCount_;
    Q_EMIT changeCountChanged(changeCount_);
}

void DeviceState::updateDevices(DeviceList& list) {
    devices_ = &list;
    for (const DeviceInfo& device : list) {
        getLatestMessages(device.ipAddress);
    }
    bump();
}

// If a second call for an address arrives while one is in flight, it only marks the address. When
// the first answer comes, the address is looked up exactly once more, however many calls came in
// meanwhile.
void DeviceState::getLatestMessages(const QString& address) {
    if (lookingUp_.contains(address)) {
        lookAgain_.insert(address);  // the answer in flight may predate what changed
        return;
    }
    lookingUp_.insert(address);
    const quint64 receivedBefore = received_.value(address);
    db.getLatestMessage(address, [this, address,
                                  receivedBefore](const DbResult<std::optional<Row>>& result) {
        lookingUp_.remove(address);
        if (lookAgain_.remove(address)) {
            getLatestMessages(address);  // answered after this answer has been applied
        }
        if (!result.ok()) {
            // The preview keeps what it showed; the next registry change looks again.
            console(QStringLiteral("latest message for ") + address +
                    QStringLiteral(" not read: ") + result.error);
            return;
        }
        // For example, if received_ was 3 when the lookup started and newMessage has since raised
        // it to 4, the row read may predate that message and is ignored.
        if (received_.value(address) != receivedBefore) {
            return;  // a message received since is newer than anything this lookup could see
        }
        const std::optional<Row>& row = *result.value;
        // Matched against the list as it stands now: a refresh or a leave notice meanwhile
        // leaves nothing to update.
        for (DeviceInfo& device : *devices_) {
            if (device.ipAddress != address) {
                continue;
            }
            if (row) {
                console(printedRow(*row));
                device.lastMessage = latestMessageText(row->text(u"type"), row->text(u"content"));
            } else {
                device.lastMessage.clear();
            }
            bump();
        }
    });
}

// Every listed device with the message's address gets the new preview, with one bump each. The
// received counter grows only for listed addresses, so unlisted ones add nothing to received_.
void DeviceState::newMessage(const Message& message) {
    bool listed = false;
    for (DeviceInfo& device : *devices_) {
        if (device.ipAddress == message.ipAddress) {
            listed = true;
            device.lastMessage = latestMessageText(message.type, message.content);
            bump();
        }
    }
    if (listed) {
        ++received_[message.ipAddress];
    }
}

void DeviceState::updateLastMessage() {
    for (const DeviceInfo& device : *devices_) {
        getLatestMessages(device.ipAddress);
    }
}

void DeviceState::tap(DeviceInfo& device) {
    selectedAddress_ = device.ipAddress;
    bump();
    if (onSelect_) {
        onSelect_(device);
    }
}

// Clears the shown list in place, which is the registry itself after updateDevices. The bump
// leaves changeCount at 1 or more, so the view shows an empty list rather than the spinner.
void DeviceState::refresh() {
    devices_->clear();
    bump();
    if (onRefresh_) {
        onRefresh_(true);
    }
}

// Type "1" is a text message. For example, content "/docs/a.pdf" of any other type gives "File
// a.pdf".
QString latestMessageText(const QString& type, const QString& content) {
    if (type == u"1") {
        return content;
    }
    return QStringLiteral("File ") + lastPathComponent(content);
}

// Codes are compared as whole strings, so "1" or "5" falls through to the default icon.
char16_t deviceIcon(const QString& code) {
    if (code == u"01") {
        return style::icons::android;
    }
    if (code == u"03") {
        return style::icons::phoneIphone;
    }
    if (code == u"04") {
        return style::icons::desktopWindows;
    }
    if (code == u"05") {
        return style::icons::laptop;
    }
    return style::icons::computer;  // "02" and every code this build does not know
}

}  // namespace vexo
