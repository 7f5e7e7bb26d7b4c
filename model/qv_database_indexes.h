// Indexes that later builds added to the database without changing its
// tables, and the groups' triggers in their present form: made when missing
// or older, also on launches that find the layout current (an older build
// reads a file with them as before).
#pragma once

// BOOKS by groupId (the groups' trigger looks for another book of the group
// after every update and deletion of a book; a group's books are read by
// it) and Notifications by iNotificationId (every message of a reply is
// looked up by it); each only where its table exists.
void QVCreateDatabaseIndexes();
