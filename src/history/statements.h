#pragma once

namespace vexo::statements {

// The table as every build creates it. Files already in use carry this exact text, so it never
// changes; anything added later goes into separate statements.
inline constexpr char kCreateTable[] =
    "CREATE TABLE message(id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,sourceName TEXT(2048), "
    "ipAddress TEXT(64), destIP TEXT(64),datetime TEXT, content TEXT, type TEXT, status TEXT)";

// Without these every peer lookup scans the whole table. IF NOT EXISTS because they are created
// after every open; older files gain them on their first open and stay readable by any build.
inline constexpr char kCreateIndexes[] =
    "CREATE INDEX IF NOT EXISTS message_ipAddress ON message(ipAddress);"
    "CREATE INDEX IF NOT EXISTS message_destIP ON message(destIP);";

inline constexpr char kInsert[] =
    "INSERT INTO message(sourceName,ipAddress,datetime,content,type,status,destIP) "
    "VALUES(:sourceName,:ipAddress,:datetime,:content,:type,:status,:destIP)";

// The newest 100 rows exchanged with ?1, oldest first. Each side is read backwards on its own
// index, so the cost does not grow with the length of the conversation or of the table.
inline constexpr char kConversation[] =
    "SELECT * FROM (SELECT * FROM message WHERE id IN ("
    "SELECT id FROM (SELECT id FROM message WHERE destIP=?1 ORDER BY id DESC LIMIT 100) "
    "UNION ALL "
    "SELECT id FROM (SELECT id FROM message WHERE ipAddress=?1 ORDER BY id DESC LIMIT 100)) "
    "ORDER BY id DESC LIMIT 100) ORDER BY id";

// The newest row exchanged with ?1: the larger of the two sides' newest ids, one index seek each.
inline constexpr char kLatest[] =
    "SELECT * FROM message WHERE id IN ("
    "SELECT max(id) FROM message WHERE ipAddress=?1 "
    "UNION ALL "
    "SELECT max(id) FROM message WHERE destIP=?1) "
    "ORDER BY id DESC LIMIT 1";

inline constexpr char kDelete[] = "DELETE FROM message WHERE destIP=?1 OR ipAddress=?1";

}  // namespace vexo::statements
