/*
 * Keeps the device name that the settings page edits. SettingsState holds the field's text,
 * signals only real changes, and reads and writes the name under one preference key, looking up
 * the store when first needed. SettingsWidget builds its page on first show and only then loads
 * the stored name. User edits flow into the state, Return stores the text, and state changes flow
 * back into the field only when they differ from it.
 */
#include "screens/settings_widget.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/global.h"
#include "app/navigator.h"
#include "app/style.h"
#include "platform/preferences_service.h"
#include "platform/service_registry.h"
#include "screens/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace vexo {
namespace {

const QString kNameKey = QStringLiteral("devicename");

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Counts the boundaries after the start: "e" followed by a combining accent is two UTF-16
    // units but has one boundary after the start, so it counts as 1.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// Refuses an edit that would make the name longer than the limit. It counts what the user sees
// as characters, so an accented letter or an emoji made of several code units counts once and
// is never cut in half, as a limit in UTF-16 units would do.
class NameLengthValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    // Invalid makes the field refuse the whole edit, so a 25th character or a paste that would
    // pass 24 is dropped, not cut.
    State validate(QString& input, int&) const override {
        return characterCount(input) <= SettingsState::maxNameLength ? Acceptable : Invalid;
    }
};

}  // namespace

SettingsState::SettingsState(QObject* parent) : QObject(parent) {}

PreferencesService* SettingsState::preferences() {
    // A missing store is not remembered as missing; the next call looks it up again.
    if (!prefs) {
        prefs = context().services().get<PreferencesService>();
    }
    return prefs;
}

void SettingsState::setNameField(const QString& text) {
    // The equality check ends the loop with the widget, which writes state changes back into the
    // field.
    if (text != nameField_) {
        nameField_ = text;
        Q_EMIT nameFieldChanged(nameField_);
    }
}

void SettingsState::getHostName() {
    PreferencesService* store = preferences();
    if (!store) {
        return;
    }
    // With no stored name, the field keeps whatever it holds.
    if (const std::optional<QString> stored = store->getString(kNameKey)) {
        setNameField(*stored);
    }
}

void SettingsState::submit(const QString& text) {
    PreferencesService* store = preferences();
    if (!store) {
        return;
    }
    // Without a store neither the field nor the store changes.
    setNameField(text);
    store->setString(kNameKey, text);
}

SettingsWidget::SettingsWidget(QWidget* parent)
    : QWidget(parent), state_(new SettingsState(this)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style::pageBackground);
    setPalette(palette);
    connect(state_, &SettingsState::nameFieldChanged, this, [this](const QString& text) {
        // Writing the same text again would reset the cursor while the user types.
        if (nameEdit_ && nameEdit_->text() != text) {
            nameEdit_->setText(text);
        }
    });
}

void SettingsWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // rebuild runs first so that the field exists when the stored name arrives through
    // nameFieldChanged.
    if (!shown_) {
        shown_ = true;
        rebuild();
        state_->getHostName();
    }
}

void SettingsWidget::rebuild() {
    const bool pad = global().isPad;
    // The old field is a child of the old content and goes with it; nameEdit_ is pointed at the
    // new one below.
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new TitleBar(QStringLiteral("Settings"), content_);
    connect(titleBar, &TitleBar::backClicked, this, &SettingsWidget::goBack);
    column->addWidget(titleBar);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Device name:     "), content_);
    label->setFont(style::font(pad ? 30 : 15));
    // The new field starts from the state's text, which is how a rebuild keeps it.
    nameEdit_ = new QLineEdit(state_->nameField(), content_);
    nameEdit_->setObjectName(QStringLiteral("deviceNameField"));
    nameEdit_->setFont(style::font(pad ? 30 : 15));
    nameEdit_->setFixedSize(pad ? 380 : 210, pad ? 108 : 60);
    nameEdit_->setValidator(new NameLengthValidator(nameEdit_));
    nameEdit_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    nameEdit_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; "
                       "border-radius: 4px; padding: 0 10px; "
                       "background: transparent; }"
                       "QLineEdit:focus { border: 2px solid #2196F3; "
                       "padding: 0 9px; }"));
    // textEdited fires only for the user's edits, not for setText, so text written back from the
    // state is not sent to it again.
    connect(nameEdit_, &QLineEdit::textEdited, state_, &SettingsState::setNameField);
    connect(nameEdit_, &QLineEdit::returnPressed, this,
            [this] { state_->submit(nameEdit_->text()); });
    row->addStretch(1);
    row->addWidget(label);
    row->addWidget(nameEdit_);
    row->addStretch(1);
    column->addSpacing(pad ? 48 : 24);
    column->addLayout(row);
    column->addStretch(1);
    layout_->addWidget(content_);
    console(QStringLiteral("settings build"));
}

void SettingsWidget::goBack() {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    }
}

}  // namespace vexo
