/*
 * Chooses the conversation measures. A desktop keeps the struct's defaults; phones get their own
 * icon and time-label sizes, iOS a taller bottom bar with an inset, and iPads larger values on
 * top. The iPad values apply only when Tools::isPhone() holds, and override the iOS phone bar
 * height.
 */
#include "screens/conversation_sizes.h"

#include "app/global.h"
#include "app/tools.h"

namespace vexo {

ConversationSizes ConversationSizes::current() {
    ConversationSizes s;
    if (!Tools::isPhone()) {
        return s;
    }
    s.phone = true;
    s.platformIcon = 48;
    s.timeLabelWidth = 180;
    const bool ios = currentPlatform() == Platform::ios;
    if (ios) {
        s.bottomBarHeight = 104;
        s.bottomBarInset = 24;
    }
    if (global().isPad) {
        s.platformIcon = 96;
        s.bubblePhoneMargin = 360;
        s.fileSymbol = 130;
        s.fileNameWidth = 144;
        s.inputFont = 30;
        s.inputHeight = 80;
        s.inputPhoneMargin = 135;
        s.fileButton = 48;
        s.trashIcon = 42;
        if (ios) {
            s.bottomBarHeight = 130;
        }
    }
    return s;
}

}  // namespace vexo
