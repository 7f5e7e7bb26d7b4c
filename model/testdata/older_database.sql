-- A database as the layout before the current one left it: the shelf table
-- read by column position and the mark table read by column name (its
-- columns deliberately not in the order the reader names them).
CREATE TABLE ShelfBooksTable (
  id INTEGER PRIMARY KEY, productId TEXT, bookPath TEXT, name TEXT, coverPath TEXT,
  author TEXT, press TEXT, pTime TEXT, rating INTEGER, type INTEGER,
  downloadTime DOUBLE, downloadState INTEGER, firstReadTime DOUBLE, readProgress DOUBLE,
  isNew INTEGER, appStore INTEGER, lastReadTime DOUBLE, downloadProgress DOUBLE,
  operationTime DOUBLE, user TEXT, userId TEXT, categoryId INTEGER, readInterval TEXT,
  importInfo TEXT, borrowInfo TEXT);

-- A store book whose unpacked folder the tests put in Documents.
INSERT INTO ShelfBooksTable VALUES (1, '1000000042', 'Documents/1000000042', '论语',
  'http://img.example/c/1000000042.jpg', '孔子', '中华书局', '2012-05', 4, 1,
  1394000000.5, 4, 1394100000, 0.25, 0, 1, 1394200000, 1.0, 1394300000,
  'reader', 'u-7', 0, '12.5', NULL, NULL);
-- A preset book of the package's list.
INSERT INTO ShelfBooksTable VALUES (2, '1900000001', NULL, '论语 (预置)', 'covers/preset.png',
  NULL, NULL, NULL, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0.3, 1394000100,
  NULL, NULL, 2, NULL, '{}', '{}');
-- An imported TXT book.
INSERT INTO ShelfBooksTable VALUES (3, 'mybook.txt', NULL, 'mybook', 'covers/mybook.png',
  NULL, NULL, NULL, 0, 0, 0, 4, 0, 0.5, 0, 0, 0, 1, 1394000200,
  NULL, NULL, 0, '3', '{"isImported":1,"bookFileType":1}', NULL);
-- A borrowed store book that has no folder.
INSERT INTO ShelfBooksTable VALUES (4, '1000000077', NULL, '孟子', '', NULL, NULL, NULL,
  0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1394000300, NULL, NULL, 3, NULL, NULL,
  '{"borrowBookIsExpired":true,"borrowCreateDateKey":1394000000,"borrowDeadDateKey":1394600000}');

CREATE TABLE QVBookMarkTable (
  id INTEGER PRIMARY KEY, time TEXT, BookMarkThr DOUBLE, BookMarkTwo INTEGER, type TEXT,
  productId TEXT, chapterName TEXT, chapterPath TEXT, chapterIndex INTEGER, noteType INTEGER,
  NoteStartIndex INTEGER, NoteEndIndex INTEGER, textForNote TEXT, NoteText TEXT,
  elementIndex INTEGER, markText TEXT);

-- A note in the second chapter file.
INSERT INTO QVBookMarkTable VALUES (1, '2014-03-01 08:00:00', 0, 0, 'BookNote',
  '1000000042', '为政', 'OEBPS/text/ch002.xhtml', 5, 0, 10, 20, '为政以德', '好句', 0, NULL);
-- An underline (its comment the text "(null)") in a file the book lacks, at
-- chapter 0, with a time that cannot be read.
INSERT INTO QVBookMarkTable VALUES (2, 'yesterday', 0, 2, 'BookNote',
  '1000000042', '学而', 'OEBPS/text/missing.xhtml', 0, 0, 3, 4, '学而', '(null)', 0, NULL);
-- A bookmark, already on the server.
INSERT INTO QVBookMarkTable VALUES (3, '2014-03-02 09:30:15', 1394400000.5, 2, 'BookMark',
  '1000000042', '学而', 'ch001.xhtml', 1, 0, 0, 0, NULL, NULL, 5, '学而时习之');
-- The reading position.
INSERT INTO QVBookMarkTable VALUES (4, '2014-03-03 10:00:00', 0, 1, 'CurBookMark',
  '1000000042', '里仁', 'ch003.xhtml', 2, 0, 0, 0, NULL, NULL, 7, NULL);
-- A kind of mark the current layout does not carry.
INSERT INTO QVBookMarkTable VALUES (5, '2014-03-04 10:00:00', 0, 1, 'BookNote',
  '1000000042', '里仁', 'ch003.xhtml', 2, 1, 1, 2, '里仁为美', '', 0, NULL);
-- A bookmark of the book that has no folder.
INSERT INTO QVBookMarkTable VALUES (6, '2014-03-05 10:00:00', 0, 1, 'BookMark',
  '1000000077', '梁惠王', 'ch004.xhtml', 4, 0, 0, 0, NULL, NULL, 9, '何必曰利');
