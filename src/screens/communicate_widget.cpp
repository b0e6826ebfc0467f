/*
 * Builds the conversation screen and serves the dialogs, file picker, scrolling and input clearing
 * that its CommunicateState asks for. The widget owns the state, which is created with the screen
 * and given the device only on the first show. From then on, rebuild swaps one content widget
 * between the welcome view and the talk area, depending on whether the state's peer has a device
 * name. The talk area holds a header, a MessageList sharing the same state and sizes, and a bottom
 * bar with the message field and the file button. Actions there go to the state, which answers
 * through the CommunicateView methods below. Measures come from ConversationSizes, fixed at
 * construction, so desktop and phone layouts branch on sizes_.phone.
 */
#include "screens/communicate_widget.h"

#include "app/navigator.h"
#include "app/style.h"
#include "platform/platform.h"
#include "screens/alert_dialog.h"
#include "screens/help_text.h"
#include "screens/message_list.h"
#include "screens/popup_menu.h"
#include "screens/title_bar.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexo {

namespace {

const QColor kNoticeOrange = QColor::fromRgba(0xFFFF9800);
const QColor kBottomBar = QColor::fromRgba(0xFFEEEEEE);

// Changes one role in a copy of the widget's palette and sets the copy back, so the widget's other
// roles stay as they were.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A text font at a size the toolkit's whole pixel sizes cannot give.
QFont fractionalFont(const QWidget* widget, double pixels, QFont::Weight weight = QFont::Normal) {
    // Starts from the style font at the nearest whole pixel size to keep its family and weight,
    // then sets the exact size in points as pixels × 72 / logical DPI. For example, 13.5 px at 96
    // DPI gives 10.125 pt.
    QFont f = style::font(qRound(pixels), weight);
    f.setPointSizeF(pixels * 72.0 / widget->logicalDpiY());
    return f;
}

// Makes a flat button whose text is one icon-font glyph. The pressed background's corner radius is
// half the icon size plus the 4 px padding, so a 26 px icon gives 13 + 4 = 17.
QToolButton* iconButton(char16_t icon, int size, const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(style::glyph(icon));
    button->setFont(style::iconFont(size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px; }"
                                         "QToolButton:pressed { background: rgba(0, 0, 0, 20); "
                                         "border-radius: %2px; }")
                              .arg(style::iconGrey.name())
                              .arg(size / 2 + 4));
    return button;
}

// The message field. A phone keyboard shows "Send" on its action key (a line edit would ask for
// the default one), and offers no autocorrection: names, addresses and codes go out as typed.
class MessageInput final : public QLineEdit {
  public:
    // Adds the no-prediction hint to whatever hints the line edit already has, rather than
    // replacing them.
    MessageInput() { setInputMethodHints(inputMethodHints() | Qt::ImhNoPredictiveText); }

    using QLineEdit::inputMethodQuery;
    // Only the enter-key type query is answered here; every other query goes to QLineEdit. The
    // using-declaration keeps QLineEdit's other inputMethodQuery overload from being hidden by
    // this override.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType) {
            return Qt::EnterKeySend;
        }
        return QLineEdit::inputMethodQuery(query);
    }
};

// Draws a 1 px rule by filling its background with the divider colour; without autoFillBackground,
// the Window role would not be painted.
QFrame* dividerLine() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    setColor(line, QPalette::Window, style::divider);
    return line;
}

}  // namespace

// Members are initialised in declaration order, so state_ is made last, after the layout exists,
// and receives this widget as its view. No content is built here; that waits for the first show.
// Only desktops fix the width, to the pane width; a phone page takes whatever width its parent
// gives it.
CommunicateWidget::CommunicateWidget(std::optional<DeviceInfo> device, EventCallback onEvent,
                                     QWidget* parent, quint16 chatPort)
    : QWidget(parent),
      device_(std::move(device)),
      sizes_(ConversationSizes::current()),
      layout_(new QVBoxLayout(this)),
      state_(std::make_unique<CommunicateState>(*this, std::move(onEvent), chatPort)) {
    setObjectName(QStringLiteral("communicate"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (!sizes_.phone) {
        setFixedWidth(sizes_.paneWidth);
    }
    setAutoFillBackground(true);
    setColor(this, QPalette::Window, Qt::white);
}

CommunicateWidget::~CommunicateWidget() {
    state_.reset();  // logs the end and closes the connection while the screen still stands
}

// Later shows keep the screen as drawn. firstShow runs before rebuild, so whatever it sets up from
// the device is in place when rebuild reads the peer.
void CommunicateWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    state_->firstShow(device_);
    rebuild();
}

void CommunicateWidget::rebuild() {
    // The typed text belongs to the screen, not to one drawing of it.
    const QString typed = input_ ? input_->text() : QString();
    // The old content is deleted at once. Because list_ and input_ are QPointers into it, they
    // become null until the new build sets them again. In the welcome view no bottom bar is built,
    // so input_ stays null and the saved text is dropped.
    if (content_) {
        layout_->removeWidget(content_);
        delete content_;
    }
    // The talk area is chosen exactly when the state's peer has a non-empty device name.
    const bool talk = !state_->peer().deviceName.isEmpty();
    content_ = talk ? buildTalkArea() : buildWelcome();
    layout_->addWidget(content_);
    if (input_) {
        input_->setText(typed);
    }
    if (talk) {
        CommunicateState* state = state_.get();
        // The history load is delayed by kLoadAfterDrawingMs (200 ms). The state is the timer's
        // context object, so the call is dropped if the state is gone by then. Each rebuild into
        // the talk area schedules one more load.
        QTimer::singleShot(kLoadAfterDrawingMs, state, [state] { state->getDBMessages(); });
    }
}

QWidget* CommunicateWidget::buildWelcome() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("welcome"));
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (sizes_.phone) {
        // The phone page needs its way back even while its peer has no name to show.
        outer->addWidget(buildPhoneTitleBar(false));
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(16);
    outer->addLayout(column, 1);

    auto* title = new QLabel(QStringLiteral("Welcome to ") + appName());
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setFont(style::font(15, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    // Help links are not opened by Qt itself (external links are off); each activated link goes to
    // openLink.
    auto* help = new QLabel(linkifiedHtml(helpText()));
    help->setObjectName(QStringLiteral("helpText"));
    help->setTextFormat(Qt::RichText);
    help->setFont(fractionalFont(this, 13.5));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help->setTextInteractionFlags(Qt::TextBrowserInteraction);
    help->setOpenExternalLinks(false);
    // 480 wide where it fits: a phone's screen, less the column's margins, is often narrower.
    help->setFixedWidth(
        qMin(480, (sizes_.phone ? screen()->size().width() : sizes_.paneWidth) - 32));
    // Fixed across at the width set above, and expanding downwards so the stretch factor gives the
    // help all spare height. On a desktop the width is min(480, 519 − 32) = 480; on a 390-wide
    // phone it is 358.
    help->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setColor(help, QPalette::WindowText, style::nearBlack);
    connect(help, &QLabel::linkActivated, help, [](const QString& link) { openLink(link); });
    column->addWidget(help, 1, Qt::AlignHCenter);

    // The version line can be selected with the mouse, so it can be copied.
    auto* version = new QLabel(appName() + QLatin1Char(' ') + state_->version());
    version->setObjectName(QStringLiteral("versionLine"));
    version->setFont(style::font(14));
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColor(version, QPalette::WindowText, style::iconGrey);
    column->addWidget(version);
    return view;
}

// On a desktop the box is 519×519, while the header (51), the divider (1) and the list (438) add
// up to 490. The trailing stretch takes the remaining 29, keeping the list at the top. On phones
// there is no stretch and the list takes all spare height.
QWidget* CommunicateWidget::buildTalkArea() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("talkArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    boxColumn->addWidget(buildHeader());
    boxColumn->addWidget(dividerLine());
    // The list gets the same state and sizes as this screen. Because list_ is a QPointer,
    // scrollToEndAnimated and jumpToEnd do nothing while the welcome view is shown.
    list_ = new MessageList(*state_, sizes_);
    boxColumn->addWidget(list_, 1);
    if (!sizes_.phone) {
        list_->setFixedHeight(sizes_.listHeight);
        box->setFixedSize(sizes_.paneWidth, sizes_.boxHeight);
        boxColumn->addStretch(1);
    }
    column->addWidget(box, 1);
    column->addWidget(dividerLine());
    column->addWidget(buildBottomBar());
    return area;
}

// The bar is created with an empty title; the label is filled afterwards with the peer's name,
// elided to the room left between the buttons.
QWidget* CommunicateWidget::buildPhoneTitleBar(bool withDelete) {
    const QString name = state_->peer().deviceName;
    auto* bar = new TitleBar(QString());
    bar->setObjectName(QStringLiteral("conversationTitleBar"));
    style::hugIcon(bar->backButton(), bar->backButton()->font().pixelSize());
    QToolButton* trash = nullptr;
    if (withDelete) {
        trash =
            iconButton(style::icons::deleteIcon, sizes_.trashIcon, QStringLiteral("deleteButton"));
        style::hugIcon(trash, sizes_.trashIcon);
        connect(trash, &QToolButton::clicked, this, [this] { state_->showDeleteDialog(); });
        bar->setTrailing(trash);
    }
    // The name is centred on the whole bar, so it keeps clear of the wider of the two buttons on
    // both sides.
    const int button = qMax(bar->backButton()->width(), trash ? trash->width() : 0);
    const QMargins margins = bar->layout()->contentsMargins();
    const int room =
        qMax(80, screen()->size().width() - 2 * (qMax(margins.left(), margins.right()) + button));
    // The room is the screen width less twice the larger side margin plus the wider button, and
    // never less than 80. For example, a 390-wide screen with 16 px margins and a 48 px button
    // leaves 390 − 2 × 64 = 262 px for the name.
    QLabel* title = bar->titleLabel();
    title->setObjectName(QStringLiteral("peerName"));
    title->setTextFormat(Qt::PlainText);
    title->setText(QFontMetrics(title->font()).elidedText(name, Qt::ElideRight, room));
    // Back pops this page through the Navigator found from this widget, and does nothing when
    // there is none.
    connect(bar, &TitleBar::backClicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pop();
        }
    });
    return bar;
}

// On a desktop, equal stretches on both sides centre the name and the trash button together as one
// group. The name is elided to nameMaxWidth and also capped at it, so the label cannot grow past
// the elided text.
QWidget* CommunicateWidget::buildHeader() {
    if (sizes_.phone) {
        return buildPhoneTitleBar(true);
    }
    auto* header = new QWidget;
    header->setFixedHeight(sizes_.headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("peerName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(style::font(sizes_.nameFont, QFont::ExtraBold));
    name->setText(QFontMetrics(name->font())
                      .elidedText(state_->peer().deviceName, Qt::ElideRight, sizes_.nameMaxWidth));
    name->setMaximumWidth(sizes_.nameMaxWidth);
    setColor(name, QPalette::WindowText, style::nearBlack);
    row->addWidget(name);
    QToolButton* trash =
        iconButton(style::icons::deleteIcon, sizes_.trashIcon, QStringLiteral("deleteButton"));
    connect(trash, &QToolButton::clicked, this, [this] { state_->showDeleteDialog(); });
    row->addWidget(trash);
    row->addStretch(1);
    return header;
}

// The bottom margin is bottomBarInset, which leaves empty space under the field on iOS (24 px) and
// none elsewhere.
QWidget* CommunicateWidget::buildBottomBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(sizes_.bottomBarHeight);
    bar->setAutoFillBackground(true);
    setColor(bar, QPalette::Window, kBottomBar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, sizes_.bottomBarInset);
    row->setSpacing(12);

    input_ = new MessageInput;
    input_->setObjectName(QStringLiteral("input"));
    input_->setFont(style::font(sizes_.inputFont));
    input_->setFixedHeight(sizes_.inputHeight);
    // On a phone the field is fixed at the screen width less inputPhoneMargin, for example 390 −
    // 100 = 290. On a desktop it may range from 150 to 420.
    if (sizes_.phone) {
        input_->setFixedWidth(screen()->size().width() - sizes_.inputPhoneMargin);
    } else {
        input_->setMinimumWidth(sizes_.inputMinWidth);
        input_->setMaximumWidth(sizes_.inputMaxWidth);
    }
    input_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; "
                                         "padding: 0 10px; background: white; }")
                              .arg(style::nearBlack.name(QColor::HexArgb)));
    // Return hands the field's current text to the state. The field is not cleared here; the state
    // clears it through clearInput.
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        if (input_) {
            state_->sendText(input_->text());
        }
    });
    row->addWidget(input_, 1);

    QToolButton* file =
        iconButton(style::icons::addCircleOutline, sizes_.fileButton, QStringLiteral("fileButton"));
    if (sizes_.phone) {
        // The field takes all but 100 (135 on an iPad) of the screen's width; this fits the rest.
        style::hugIcon(file, sizes_.fileButton);
    }
    // On iOS the file button first asks whether to send a file or a photo; on other platforms it
    // goes straight to chooseFile.
    if (currentPlatform() == Platform::ios) {
        connect(file, &QToolButton::clicked, this, [this, file] { openFileMenu(file); });
    } else {
        connect(file, &QToolButton::clicked, this, [this] { state_->chooseFile(); });
    }
    row->addWidget(file);
    return bar;
}

// The menu is parented to this screen and placed below the button. Its callback sends "File" to
// chooseFile and any other choice, i.e. "Photo", to choosePhoto.
void CommunicateWidget::openFileMenu(QWidget* anchor) {
    const QString file = QStringLiteral("File");
    const QString photo = QStringLiteral("Photo");
    auto* menu = new PopupMenu(
        {{file, style::icons::description}, {photo, style::icons::image}},
        [this, file](const QString& chosen) {
            if (chosen == file) {
                state_->chooseFile();
            } else {
                state_->choosePhoto();
            }
        },
        this);
    menu->setObjectName(QStringLiteral("fileMenu"));
    menu->popupBelow(anchor);
}

// open() shows the dialog and returns at once; answer runs when the dialog finishes. It receives
// true only for result code 2; any other code, including a dismissed dialog, gives false.
void CommunicateWidget::showDeleteDialog(std::function<void(bool confirmed)> answer) {
    auto* dialog = new AlertDialog(
        QStringLiteral("Notice"), kNoticeOrange, QStringLiteral("Delete all chat history?"),
        {{QStringLiteral("Cancel"), style::iconGrey}, {QStringLiteral("Delete"), style::nearBlack}},
        this);
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    connect(dialog, &QDialog::finished, this, [answer](int button) { answer(button == 2); });
    dialog->open();
}

// Same pattern as the delete dialog: answer gets true, meaning reconnect, only for result code 2.
void CommunicateWidget::showConnectFailedDialog(std::function<void(bool reconnect)> answer) {
    auto* dialog = new AlertDialog(QString(), style::nearBlack,
                                   QStringLiteral("Connection established failed!"),
                                   {{QStringLiteral("Cancel"), style::iconGrey},
                                    {QStringLiteral("Reconnect"), style::nearBlack}},
                                   this);
    dialog->setObjectName(QStringLiteral("connectFailedDialog"));
    connect(dialog, &QDialog::finished, this, [answer](int button) { answer(button == 2); });
    dialog->open();
}

// A notice with a single OK button and no callback; nothing waits for its result.
void CommunicateWidget::showDragErrorDialog() {
    auto* dialog =
        new AlertDialog(QString(), style::nearBlack, QStringLiteral("Only support single file"),
                        {{QStringLiteral("OK"), style::nearBlack}}, this);
    dialog->setObjectName(QStringLiteral("dragErrorDialog"));
    dialog->open();
}

// The dialog accepts one existing file and deletes itself on close. chosen runs only when a file
// is selected, so cancelling calls nothing.
void CommunicateWidget::openFileChooser(std::function<void(const QString& path)> chosen) {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("fileChooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [chosen](const QString& path) { chosen(path); });
    dialog->open();
}

// Does nothing when no list exists, as in the welcome view.
void CommunicateWidget::scrollToEndAnimated() {
    if (list_) {
        list_->scrollToEndAnimated();
    }
}

void CommunicateWidget::jumpToEnd() {
    if (list_) {
        list_->jumpToEnd();
    }
}

// Does nothing when no field exists, as in the welcome view.
void CommunicateWidget::clearInput() {
    if (input_) {
        input_->clear();
    }
}

}  // namespace vexo
