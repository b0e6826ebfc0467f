#pragma once

#include "generated/message_table.h"

namespace vexo {

// The English texts. Every lookup falls back to them, whatever locale the interface runs in.
const MessageTable& englishMessages();

}  // namespace vexo
