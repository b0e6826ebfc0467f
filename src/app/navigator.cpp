/*
 * A stack of pages kept in a QStackedWidget, with the home page at index 0 and each pushed page
 * added above it. pages_ records the pushed pages in order, each with its close callback. Because
 * the QPointer entries become null when a page is deleted elsewhere, top skips those entries and
 * falls back to the home page.
 */
#include "app/navigator.h"

namespace vexo {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

void Navigator::setHome(QWidget* home) {
    home_ = home;
    // Index 0 keeps the home page at the bottom even when pages were pushed before it was set; the
    // shown page changes only if nothing is pushed.
    insertWidget(0, home);
    if (pages_.empty()) {
        setCurrentWidget(home);
    }
}

void Navigator::push(QWidget* page, std::function<void()> onClosed) {
    pages_.push_back(Page{page, std::move(onClosed)});
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
}

void Navigator::pop() {
    if (pages_.empty()) {
        // With nothing pushed, pop closes the top-level window instead.
        if (QWidget* w = window()) {
            w->close();
        }
        return;
    }
    // The entry leaves pages_ before the page below is shown and before onClosed runs, so a
    // callback that pushes a page stacks it on the correct stack.
    Page page = std::move(pages_.back());
    pages_.pop_back();
    if (QWidget* below = top()) {
        setCurrentWidget(below);
    }
    if (page.widget) {
        removeWidget(page.widget);
        page.widget->hide();
        page.widget->deleteLater();  // the page may be popping itself from its own button
    }
    if (page.onClosed) {
        page.onClosed();
    }
}

QWidget* Navigator::top() const {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        if (it->widget) {
            return it->widget;
        }
    }
    return home_;
}

Navigator* Navigator::of(const QWidget* widget) {
    // The search starts at the parent, so a Navigator passed as widget finds an enclosing
    // navigator, not itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

}  // namespace vexo
