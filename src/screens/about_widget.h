#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace vexo {

// The installed application's version, asked for once. Holds no widgets.
class AboutState final : public QObject {
    Q_OBJECT

  public:
    explicit AboutState(QObject* parent = nullptr);

    // The empty text until the package information has answered.
    const QString& version() const { return version_; }
    // Asks the package information for the version; the answer comes after the current drawing.
    void getVersion();

  Q_SIGNALS:
    void versionChanged(const QString& version);

  private:
    QString version_;
};

// The about page: what the program does, how to use it, and its name and version. A page of its
// own with a back button.
class AboutWidget final : public QWidget {
    Q_OBJECT

  public:
    explicit AboutWidget(QWidget* parent = nullptr);

    AboutState& state() { return *state_; }
    // Draws the page anew, sized for the current kind of device.
    void rebuild();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void goBack();

    AboutState* state_;
    QWidget* content_ = nullptr;
    bool shown_ = false;
};

}  // namespace vexo
