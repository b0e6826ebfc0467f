/*
 * Builds the English message table on first call and returns that same table afterwards. The share
 * text ends with the download page address from the operator settings and a full stop.
 */
#include "generated/messages_en.h"

#include "app/operator_settings.h"

namespace vexo {

const MessageTable& englishMessages() {
    // A function-local static: its construction is thread-safe under C++ rules, and the table
    // lives until the process ends, so the reference callers keep stays valid.
    static const MessageTable table{
        QStringLiteral("en"),
        {
            {QStringLiteral("appName"), QStringLiteral("VEXO")},
            {QStringLiteral("settings"), QStringLiteral("Settings")},
            {QStringLiteral("about"), QStringLiteral("About")},
            {QStringLiteral("share"), QStringLiteral("Share App")},
            {QStringLiteral("facebook"), QStringLiteral("Facebook")},
            {QStringLiteral("rate"), QStringLiteral("Rate App")},
            {QStringLiteral("sharereason"),
             QStringLiteral("VEXO allows Mac, Windows, Linux, Android/iPhone communicated with "
                            "each other, sending messages or files. To use this application "
                            "please download it from: ") +
                 QString::fromUtf8(operator_settings::downloadPageAddress) + QLatin1Char('.')},
        }};
    return table;
}

}  // namespace vexo
