#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>

namespace vexo {

// A small modal alert over its parent's window: an optional title, one line of content and a
// row of text buttons. Opened with open(), never exec(). It finishes with the number of the
// button pressed, counted from 1, or with 0 when it is dismissed by a tap outside it or Escape.
class AlertDialog final : public QDialog {
    Q_OBJECT

  public:
    struct Button {
        QString text;
        QColor color;
    };

    AlertDialog(const QString& title, const QColor& titleColor, const QString& content,
                const QList<Button>& buttons, QWidget* parent);

    QString title() const { return title_; }
    QString content() const { return content_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString content_;
};

}  // namespace vexo
