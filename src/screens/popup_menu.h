#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

namespace vexo {

// One entry of a PopupMenu: its text and, where it has one, an icon beside it.
class PopupMenuEntry final : public QAbstractButton {
    Q_OBJECT

  public:
    PopupMenuEntry(const QString& text, char16_t icon, QWidget* parent);

    char16_t icon() const { return icon_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t icon_;
};

// A menu that opens over the screen and closes on a choice or on a tap outside it; every entry
// is 48 high. Choosing an entry closes the menu first, then reports the entry's text.
class PopupMenu final : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kEntryHeight = 48;

    struct Entry {
        QString text;
        char16_t icon = 0;  // none
    };

    PopupMenu(const QList<Entry>& entries, std::function<void(const QString& text)> chosen,
              QWidget* parent);

    // Opens the menu with its top right corner at the bottom right of anchor, kept on screen;
    // the menu deletes itself once closed.
    void popupBelow(const QWidget* anchor);
    QList<PopupMenuEntry*> entries() const { return entries_; }

  private:
    QList<PopupMenuEntry*> entries_;
};

}  // namespace vexo
