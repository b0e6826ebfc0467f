#pragma once

namespace vexo {

// The conversation's measures in logical pixels for the three kinds of screen: desktop, phone
// and iPad. Where a phone measure depends on the screen's width, it is given as what to take
// off that width.
struct ConversationSizes final {
    bool phone = false;
    int paneWidth = 519;  // desktop pane; phones use the whole screen
    int boxHeight = 519;  // header, divider and message list
    int headerHeight = 51;
    int listHeight = 438;
    int nameMaxWidth = 420;
    int nameFont = 16;
    int platformIcon = 42;
    int textItemWidth = 520;
    int fileItemWidth = 540;
    int timeLabelWidth = 324;
    int bubbleMaxWidth = 324;
    int bubblePhoneMargin = 120;  // phone bubbles: screen width less this
    int bubbleMinWidth = 50;
    int fileSymbol = 68;
    int fileNameWidth = 75;
    int bottomBarHeight = 80;
    int bottomBarInset = 0;  // empty space under the bar (iOS)
    int inputFont = 15;
    int inputHeight = 60;
    int inputMinWidth = 150;
    int inputMaxWidth = 420;
    int inputPhoneMargin = 100;  // phone input: screen width less this
    int fileButton = 32;
    int trashIcon = 26;

    // The measures for the platform the program runs as.
    static ConversationSizes current();
};

}  // namespace vexo
