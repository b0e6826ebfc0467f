/*
 * Builds the help text that follows the application's name, picking the wording by platform, and
 * turns such text into rich text for a label in which addresses become links. linkifiedHtml finds
 * addresses with a single shared pattern and trims sentence punctuation from each match. openLink
 * then opens a clicked link through the UrlLauncherService of the app context's service registry.
 */
#include "screens/help_text.h"

#include "app/app_context.h"
#include "app/operator_settings.h"
#include "generated/l10n.h"
#include "platform/platform.h"
#include "platform/service_registry.h"
#include "platform/url_launcher_service.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vexo {

namespace {

// firstLine is followed by fixed steps and notes that name the download and contact addresses from
// operator_settings, so linkifiedHtml can turn them into links; each empty string becomes an empty
// line once joined.
QString usageText(const QString& firstLine) {
    const QStringList lines = {
        firstLine,
        QString(),
        QStringLiteral("1, Please download applications from ") +
            QLatin1String(operator_settings::downloadPageAddress) + QLatin1Char('.'),
        QStringLiteral("2, Install them on computer or phone."),
        QStringLiteral("3, Run the app and it will discover all supported devices."),
        QStringLiteral("4, Tap a device to connect and you can send text or files to that device."),
        QStringLiteral("5, App supports drag and drop of a file to send it to other devices."),
        QString(),
        QString(),
        QStringLiteral("Notes:"),
        QStringLiteral("1), Discovering devices works on IGMP multicast, please make sure firewall "
                       "allow this application."),
        QStringLiteral("2), Drag and drop functionality supports only one file at once."),
        QString(),
        QString(),
        QStringLiteral("Any question please contact us: ") +
            QLatin1String(operator_settings::contactAddress) + QLatin1Char('.'),
    };
    return lines.join(QLatin1Char('\n'));
}

// Web addresses with their scheme, and e-mail addresses.
const QRegularExpression& linkPattern() {
    // Static so the pattern is compiled once; a web address needs an http or https scheme, and an
    // e-mail address needs at least one dot after the @.
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:https?://[^\s<>"]+)|(?:[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+))"));
    return pattern;
}

// Punctuation that closes a sentence rather than the address before it.
qsizetype trailingPunctuation(QStringView link) {
    qsizetype n = 0;
    while (n < link.size() && QStringLiteral(".,;:!?").contains(link[link.size() - 1 - n])) {
        ++n;
    }
    return n;
}

QString escapedLines(QStringView text) {
    // Escaping first keeps the inserted <br> tags from being escaped themselves.
    return text.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

}  // namespace

QString appName() {
    return S::of().appName();
}

QString usageTextOther() {
    return usageText(QStringLiteral(
        " allows Mac, Windows, Linux, Android/iPhone to communicate with each other, send messages "
        "or files. To use this application:"));
}

QString usageTextIos() {
    return usageText(QStringLiteral(
        " allows smart phones and computers to communicate with each other, send messages or "
        "files. To use this application:"));
}

QString helpText() {
    // Each usage text starts with a space, so it reads on from the name as one sentence.
    return appName() + (currentPlatform() == Platform::ios ? usageTextIos() : usageTextOther());
}

QString linkifiedHtml(const QString& text) {
    QString html;
    // End of the text already written into html; the next gap starts here.
    qsizetype done = 0;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QStringView link = match.capturedView();
        // The chopped punctuation is not consumed: done stops before it, so it comes out as plain
        // text with the next gap or the tail.
        link.chop(trailingPunctuation(link));
        // done is left where it was, so the match's text is still emitted later as plain text.
        if (link.isEmpty()) {
            continue;
        }
        html += escapedLines(QStringView(text).mid(done, match.capturedStart() - done));
        const QString escaped = link.toString().toHtmlEscaped();
        // The same escaped text serves as target and label; rich text decodes entities such as
        // &amp; in the href back to the address as written.
        html += QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped +
                QStringLiteral("</a>");
        done = match.capturedStart() + link.size();
    }
    html += escapedLines(QStringView(text).mid(done));
    // pre-wrap keeps runs of spaces and the leading space as written instead of collapsing them.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + html +
           QStringLiteral("</span>");
}

void openLink(const QString& link) {
    auto* launcher = context().services().get<UrlLauncherService>();
    // Without a registered launcher a click does nothing.
    if (!launcher) {
        return;
    }
    const bool isMail = !link.contains(QStringLiteral("://")) && link.contains(QLatin1Char('@')) &&
                        !link.startsWith(QStringLiteral("mailto:"));
    launcher->openUrl(QUrl(isMail ? QStringLiteral("mailto:") + link : link));
}

}  // namespace vexo
