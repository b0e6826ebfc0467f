#pragma once

#include <QString>

namespace vexo {

// The application's name as the user reads it.
QString appName();

// The help texts that follow the application's name on the welcome view and the about page.
QString usageTextOther();
QString usageTextIos();
// The application's name followed by the help text for the platform the program runs as.
QString helpText();

// text as rich text for a label: shown as written, line breaks kept, every web address and
// e-mail address a link whose target is the address exactly as written. A full stop or comma
// that ends a sentence right after an address is not part of the link.
QString linkifiedHtml(const QString& text);

// Opens a link of a help text: a web address in the browser, an e-mail address as a new mail.
// The outcome is ignored.
void openLink(const QString& link);

}  // namespace vexo
