#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vexo {

class PreferencesService;

// The name this device announces: read from and written to the preference store under
// "devicename". Holds no widgets.
class SettingsState final : public QObject {
    Q_OBJECT

  public:
    static constexpr int maxNameLength = 24;  // characters as the user sees them

    explicit SettingsState(QObject* parent = nullptr);

    const QString& nameField() const { return nameField_; }
    // The user edited the field.
    void setNameField(const QString& text);
    // Fills the field with the stored name, if there is one; run once when the page is first
    // shown.
    void getHostName();
    // Stores text exactly as given, the empty text included. Nothing else happens.
    void submit(const QString& text);

  Q_SIGNALS:
    void nameFieldChanged(const QString& text);

  private:
    // The store, obtained when first needed; null when there is none.
    PreferencesService* preferences();

    PreferencesService* prefs = nullptr;
    QString nameField_;
};

// The settings page: a title bar with a back button and the device-name field.
class SettingsWidget final : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsWidget(QWidget* parent = nullptr);

    SettingsState& state() { return *state_; }
    QLineEdit* nameEdit() const { return nameEdit_; }

    // Draws the page anew, sized for the current kind of device; the field keeps its text.
    // Runs on first show; the owner calls it whenever it draws the page again.
    void rebuild();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void goBack();

    SettingsState* state_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    QPointer<QLineEdit> nameEdit_;
    bool shown_ = false;
};

}  // namespace vexo
