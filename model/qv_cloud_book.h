// Stored records of the cloud shelf: QVBSCloudBook, one book the account
// bought or borrowed (a row of cloudBooks), and QVBSCloudBookCategory, a
// category name met in the server's book lists (a row of cloudBookCategory).
//
// The cloud shelf fills and reads them; the statements over their tables are
// QVDatabaseManager's. Plain property records: one record is not shared
// between threads while it changes. Properties are registered in declaration
// order, which is the column order of the tables.
#pragma once

#include <cstdint>
#include <string>

#include "model/qv_record_property.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"

class QVBSCloudBook : public pf::Object {
 public:
  // relationType of a borrowed book; every other value is a bought one.
  static constexpr int32_t kRelationBorrowed = 1003;
  // Values of downloadState.
  enum DownloadState : int32_t {
    kCloudNotDownloaded = 0,
    kCloudDownloading = 1,
    kCloudPaused = 2,
    kCloudDownloaded = 3,
  };

  std::string className() const override { return "QVBSCloudBook"; }
  // Every field on a line of its own, for diagnostics.
  std::string description() const override;

  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, bookID, setBookID);
  QV_RECORD_PROPERTY(pf::String, bookName, setBookName);
  QV_RECORD_PROPERTY(pf::String, bookCover, setBookCover);
  QV_RECORD_PROPERTY(int32_t, bookScore, setBookScore);
  QV_RECORD_PROPERTY(int32_t, commentCount, setCommentCount);
  QV_RECORD_PROPERTY(pf::String, bookAuthor, setBookAuthor);
  QV_RECORD_PROPERTY(pf::String, publishDate, setPublishDate);
  QV_RECORD_PROPERTY(pf::String, publisher, setPublisher);
  QV_RECORD_PROPERTY(pf::String, bookDescription, setBookDescription);
  QV_RECORD_PROPERTY(pf::String, bookISBN, setBookISBN);
  QV_RECORD_PROPERTY(float, paperPrice, setPaperPrice);
  QV_RECORD_PROPERTY(float, ebookPrice, setEbookPrice);
  QV_RECORD_PROPERTY(int32_t, isBuy, setIsBuy);
  QV_RECORD_PROPERTY(int32_t, fullFileSize, setFullFileSize);
  QV_RECORD_PROPERTY(int32_t, freeFileSize, setFreeFileSize);
  QV_RECORD_PROPERTY(bool, isFree, setIsFree);
  QV_RECORD_PROPERTY(pf::String, categoryName, setCategoryName);
  QV_RECORD_PROPERTY(int32_t, categoryID, setCategoryID);
  QV_RECORD_PROPERTY(pf::String, editorRecommend, setEditorRecommend);
  QV_RECORD_PROPERTY(int64_t, createTime, setCreateTime);
  QV_RECORD_PROPERTY(int32_t, downloadState, setDownloadState);
  QV_RECORD_PROPERTY(int32_t, isBorrow, setIsBorrow);
  QV_RECORD_PROPERTY(int32_t, relationType, setRelationType);
  QV_RECORD_PROPERTY(int64_t, borrowCreateDate, setBorrowCreateDate);
  QV_RECORD_PROPERTY(int64_t, borrowDuration, setBorrowDuration);
  QV_RECORD_PROPERTY(bool, isBorrowExpired, setIsBorrowExpired);
  QV_RECORD_PROPERTY(pf::String, bookA, setBookA);
  QV_RECORD_PROPERTY(pf::String, bookB, setBookB);
  QV_RECORD_PROPERTY(pf::String, bookC, setBookC);
  QV_RECORD_PROPERTY(pf::String, bookD, setBookD);
  QV_RECORD_PROPERTY(pf::String, bookE, setBookE);
  QV_RECORD_PROPERTY(pf::String, bookF, setBookF);
  QV_RECORD_PROPERTY(pf::String, bookG, setBookG);
  QV_RECORD_PROPERTY(pf::String, bookH, setBookH);
  QV_RECORD_PROPERTY(pf::String, bookI, setBookI);
  QV_RECORD_PROPERTY(pf::String, bookJ, setBookJ);
};

class QVBSCloudBookCategory : public pf::Object {
 public:
  std::string className() const override { return "QVBSCloudBookCategory"; }
  static void registerClass();

  QV_RECORD_PROPERTY(int32_t, _id, set_id);
  QV_RECORD_PROPERTY(pf::String, categoryName, setCategoryName);
  QV_RECORD_PROPERTY(double, categoryCreateDate, setCategoryCreateDate);
  QV_RECORD_PROPERTY(int32_t, isHidden, setIsHidden);
  QV_RECORD_PROPERTY(pf::String, categoryA, setCategoryA);
  QV_RECORD_PROPERTY(pf::String, categoryB, setCategoryB);
  QV_RECORD_PROPERTY(pf::String, categoryC, setCategoryC);
  QV_RECORD_PROPERTY(pf::String, categoryD, setCategoryD);
  QV_RECORD_PROPERTY(pf::String, categoryE, setCategoryE);
};
