// QVBookReviewsUIProperty: the reviews community's one table of colours,
// fonts, line spacings and picture sizes.
//
// A base set (the accent and disabled colours that the navigation-bar
// buttons read too, backgrounds, picture sizes, count and empty-list styles)
// is there from the first call. Six groups, one per kind of screen, start
// empty (colours and fonts null, spacings and sizes 0) and are filled by the
// screen that needs them with initDetailUIProperty(its bit); once filled they
// stay filled. An entry whose value is "accent" copies iQVDefaultColor as it
// is when its group is filled.
//
// Made on first use (safe from any thread: a race keeps one instance);
// everything else, reading included, on the main thread only, as groups
// change the table.
#pragma once

#include <string>

#include "model/qv_record_property.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "ui/qv_text_colors.h"

// Every entry once: X(kind, group bit, name, setter, value). Kinds: Colour
// ("#rrggbb", "white", "black" or "accent"), Font and BoldFont (points),
// Spacing (points between lines), Size (width, height in points). Group 0
// is the base set.
#define QV_BOOK_REVIEWS_UI_ENTRIES(X) \
  /* base */ \
  X(Colour, 0, iQVDefaultColor, setIQVDefaultColor, "#2e8273") \
  X(Colour, 0, iQVDisableColor, setIQVDisableColor, "#949494") \
  X(Colour, 0, iDetailSeperatorColor, setIDetailSeperatorColor, "#f3f3f3") \
  X(Colour, 0, iCellBackgroundColor, setICellBackgroundColor, "#ebebeb") \
  X(Colour, 0, iCardBackgroundColor, setICardBackgroundColor, "white") \
  X(Size, 0, iUserImageSize, setIUserImageSize, 40, 40) \
  X(Size, 0, iCoverLargeImageSize, setICoverLargeImageSize, 91, 130) \
  X(Size, 0, iCoverMiddleImageSize, setICoverMiddleImageSize, 84, 120) \
  X(Size, 0, iCoverSmallImageSize, setICoverSmallImageSize, 56, 80) \
  X(Size, 0, iDetailBookButtonSize, setIDetailBookButtonSize, 60, 25) \
  X(Font, 0, iStatusFont, setIStatusFont, 12) \
  X(Colour, 0, iStatusColor, setIStatusColor, kQVSecondaryTextHexString) \
  X(Font, 0, iNoDataFont, setINoDataFont, 14) \
  X(Colour, 0, iNoDataColor, setINoDataColor, "#000000") \
  /* 1, review detail */ \
  X(BoldFont, 1, iDetailUserFont, setIDetailUserFont, 14) \
  X(Font, 1, iDetailDatetimeFont, setIDetailDatetimeFont, 12) \
  X(Font, 1, iDetailDescFont, setIDetailDescFont, 12) \
  X(BoldFont, 1, iDetailTitleFont, setIDetailTitleFont, 18) \
  X(Font, 1, iDetailContentFont, setIDetailContentFont, 16) \
  X(Font, 1, iDetailNavigateButtonTitleFont, setIDetailNavigateButtonTitleFont, 14) \
  X(Font, 1, iDetailReplyNickFont, setIDetailReplyNickFont, 14) \
  X(Font, 1, iDetailReplyDatetimeFont, setIDetailReplyDatetimeFont, 12) \
  X(Font, 1, iDetailReplyFloorFont, setIDetailReplyFloorFont, 12) \
  X(Font, 1, iDetailReplyContentFont, setIDetailReplyContentFont, 14) \
  X(Font, 1, iDetailBookTitleFont, setIDetailBookTitleFont, 14) \
  X(Font, 1, iDetailBookAuthorFont, setIDetailBookAuthorFont, 12) \
  X(Font, 1, iDetailBookPublishFont, setIDetailBookPublishFont, 12) \
  X(Font, 1, iDetailBookButtonTitleFont, setIDetailBookButtonTitleFont, 12) \
  X(Font, 1, iDetailBookFavorateFont, setIDetailBookFavorateFont, 9) \
  X(Font, 1, iDetailPraiseFont, setIDetailPraiseFont, 12) \
  X(Spacing, 1, iDetailDescLineSpacing, setIDetailDescLineSpacing, 6) \
  X(Spacing, 1, iDetailContentLineSpacing, setIDetailContentLineSpacing, 10) \
  X(Spacing, 1, iDetailReplyLineSpacing, setIDetailReplyLineSpacing, 4) \
  X(Spacing, 1, iDetailBookTitleLineSpacing, setIDetailBookTitleLineSpacing, 2) \
  X(Spacing, 1, iDetailBookAuthorLineSpacing, setIDetailBookAuthorLineSpacing, 2) \
  X(Spacing, 1, iDetailUserLineSpacing, setIDetailUserLineSpacing, 2) \
  X(Colour, 1, iDetailUserColor, setIDetailUserColor, "accent") \
  X(Colour, 1, iDetailDatetimeColor, setIDetailDatetimeColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailDescColor, setIDetailDescColor, "#646464") \
  X(Colour, 1, iDetailTitleColor, setIDetailTitleColor, "#323232") \
  X(Colour, 1, iDetailContentColor, setIDetailContentColor, "#323232") \
  X(Colour, 1, iDetailNavigateButtonTitleColor, setIDetailNavigateButtonTitleColor, "#5c5c5c") \
  X(Colour, 1, iDetailNavigateButtonTtitleSelectedColor, setIDetailNavigateButtonTtitleSelectedColor, "accent") \
  X(Colour, 1, iDetailReplyNickColor, setIDetailReplyNickColor, "accent") \
  X(Colour, 1, iDetailReplyDatetimeColor, setIDetailReplyDatetimeColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailReplyFloorColor, setIDetailReplyFloorColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailReplyContentColor, setIDetailReplyContentColor, "#323232") \
  X(Colour, 1, iDetailReplySeperatorColor, setIDetailReplySeperatorColor, "#e9e9e9") \
  X(Colour, 1, iDetailBookTitleColor, setIDetailBookTitleColor, "#323232") \
  X(Colour, 1, iDetailBookAuthorColor, setIDetailBookAuthorColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailBookPublishColor, setIDetailBookPublishColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailBookButtonTitleColor, setIDetailBookButtonTitleColor, "white") \
  X(Colour, 1, iDetailBookMoreReviewBGColor, setIDetailBookMoreReviewBGColor, "#2eb6aa") \
  X(Colour, 1, iDetailBookUnFavorateColor, setIDetailBookUnFavorateColor, "#646464") \
  X(Colour, 1, iDetailPraiseColor, setIDetailPraiseColor, kQVSecondaryTextHexString) \
  X(Colour, 1, iDetailCardColor, setIDetailCardColor, "white") \
  X(Colour, 1, iDetailBackgroundColor, setIDetailBackgroundColor, "#ebebeb") \
  /* 2, hot list */ \
  X(BoldFont, 2, iHotTagFont, setIHotTagFont, 12) \
  X(BoldFont, 2, iHotTitleFont, setIHotTitleFont, 16) \
  X(Font, 2, iHotDatetimeFont, setIHotDatetimeFont, 12) \
  X(Font, 2, iHotContentFont, setIHotContentFont, 14) \
  X(Spacing, 2, iHotContentLineSpacing, setIHotContentLineSpacing, 6) \
  X(Spacing, 2, iHotTitleLineSpacing, setIHotTitleLineSpacing, 2) \
  X(Colour, 2, iHotTagColor, setIHotTagColor, "white") \
  X(Colour, 2, iHotEliteBGColor, setIHotEliteBGColor, "#4a79a4") \
  X(Colour, 2, iHotHotBGColor, setIHotHotBGColor, "#cb4844") \
  X(Colour, 2, iHotTitleColor, setIHotTitleColor, "#000000") \
  X(Colour, 2, iHotDatetimeColor, setIHotDatetimeColor, kQVSecondaryTextHexString) \
  X(Colour, 2, iHotContentColor, setIHotContentColor, "#474747") \
  /* 4, celebrity list */ \
  X(BoldFont, 4, iCelebrityNameFont, setICelebrityNameFont, 16) \
  X(Font, 4, iCelebrityDatetimeFont, setICelebrityDatetimeFont, 12) \
  X(Font, 4, iCelebrityContentFont, setICelebrityContentFont, 14) \
  X(Font, 4, iCelebrityBookTitleFont, setICelebrityBookTitleFont, 14) \
  X(Font, 4, iCelebrityBookAuthorFont, setICelebrityBookAuthorFont, 12) \
  X(Spacing, 4, iCelebrityLineSpacing, setICelebrityLineSpacing, 6) \
  X(Colour, 4, iCelebrityNameColor, setICelebrityNameColor, "accent") \
  X(Colour, 4, iCelebrityDatetimeColor, setICelebrityDatetimeColor, kQVSecondaryTextHexString) \
  X(Colour, 4, iCelebrityContentColor, setICelebrityContentColor, "#323232") \
  X(Colour, 4, iCelebrityBookTitleColor, setICelebrityBookTitleColor, "#000000") \
  X(Colour, 4, iCelebrityBookAuthorColor, setICelebrityBookAuthorColor, kQVSecondaryTextHexString) \
  X(Colour, 4, iCelebrityBookCardColor, setICelebrityBookCardColor, "#f8f8f8") \
  /* 8, person page; the timeline's 9-point group labels take a darker grey \
     than the quiet #666666, which strokes that thin never reach: 7.1:1 as a \
     colour over the timeline's #ebebeb, above 4.5:1 as drawn */ \
  X(BoldFont, 8, iPersonTitleFont, setIPersonTitleFont, 14) \
  X(Font, 8, iPersonContentFont, setIPersonContentFont, 12) \
  X(Font, 8, iPersonGroupFont, setIPersonGroupFont, 9) \
  X(Spacing, 8, iPersonConentLineSpacing, setIPersonConentLineSpacing, 4) \
  X(Spacing, 8, iPersonGroupLineSpacing, setIPersonGroupLineSpacing, 2) \
  X(Colour, 8, iPersonTitleColor, setIPersonTitleColor, "black") \
  X(Colour, 8, iPersonContentColor, setIPersonContentColor, "#646464") \
  X(Colour, 8, iPersonTimelineColor, setIPersonTimelineColor, "#dcdcdc") \
  X(Colour, 8, iPersonGroupColor, setIPersonGroupColor, "#4d4d4d") \
  /* 16, more reviews of a book */ \
  X(BoldFont, 16, iMoreBookTitleFont, setIMoreBookTitleFont, 16) \
  X(Font, 16, iMoreBookAuthorFont, setIMoreBookAuthorFont, 12) \
  X(Font, 16, iMoreBookPublishFont, setIMoreBookPublishFont, 12) \
  X(Spacing, 16, iMoreBookTitleLineSpacing, setIMoreBookTitleLineSpacing, 2) \
  X(Font, 16, iMoreBookReviewsUserFont, setIMoreBookReviewsUserFont, 14) \
  X(Font, 16, iMoreBookReviewsDatetimeFont, setIMoreBookReviewsDatetimeFont, 12) \
  X(Font, 16, iMoreBookReviewsContentFont, setIMoreBookReviewsContentFont, 14) \
  X(Spacing, 16, iMoreBookReviewsContentLineSpacing, setIMoreBookReviewsContentLineSpacing, 6) \
  X(Colour, 16, iMoreBookTitleColor, setIMoreBookTitleColor, "#ffffff") \
  X(Colour, 16, iMoreBookAuthorColor, setIMoreBookAuthorColor, "#ffffff") \
  X(Colour, 16, iMoreBookAuthorNameColor, setIMoreBookAuthorNameColor, "#ffffff") \
  X(Colour, 16, iMoreBookPublishColor, setIMoreBookPublishColor, "#ffffff") \
  X(Colour, 16, iMoreBookReviewsUserColor, setIMoreBookReviewsUserColor, "accent") \
  X(Colour, 16, iMoreBookReviewsDatetimeColor, setIMoreBookReviewsDatetimeColor, kQVSecondaryTextHexString) \
  X(Colour, 16, iMoreBookReviewsContentColor, setIMoreBookReviewsContentColor, "#323232") \
  X(Colour, 16, iMoreBookReviewsLineColor, setIMoreBookReviewsLineColor, "#d7d7d7") \
  /* 32, search */ \
  X(BoldFont, 32, iSearchWordNameFont, setISearchWordNameFont, 14) \
  X(BoldFont, 32, iSearchWordCountFont, setISearchWordCountFont, 12) \
  X(BoldFont, 32, iSearchResultTitleFont, setISearchResultTitleFont, 14) \
  X(Font, 32, iSearchResultAuthorFont, setISearchResultAuthorFont, 12) \
  X(Font, 32, iSearchResultContentFont, setISearchResultContentFont, 12) \
  X(Font, 32, iSearchResultMoreFont, setISearchResultMoreFont, 12) \
  X(Spacing, 32, iSearchResultContentLineSpacing, setISearchResultContentLineSpacing, 4) \
  X(Colour, 32, iSearchWordNameColor, setISearchWordNameColor, "#646464") \
  X(Colour, 32, iSearchWordCountColor, setISearchWordCountColor, kQVSecondaryTextHexString) \
  X(Colour, 32, iSearchWordSeperatorColor, setISearchWordSeperatorColor, "#e9e9e9") \
  X(Colour, 32, iSearchResultTitleColor, setISearchResultTitleColor, "#000000") \
  X(Colour, 32, iSearchResultAuthorColor, setISearchResultAuthorColor, kQVSecondaryTextHexString) \
  X(Colour, 32, iSearchResultContentColor, setISearchResultContentColor, "#646464") \
  X(Colour, 32, iSearchResultMoreColor, setISearchResultMoreColor, "accent")

class QVBookReviewsUIProperty : public pf::Object {
 public:
  static constexpr const char* kSharedName = "QVBookReviewsUIProperty.shared";
  // The group bits, filled in this order.
  enum Group : unsigned {
    kGroupDetail = 1,
    kGroupHot = 2,
    kGroupCelebrity = 4,
    kGroupPerson = 8,
    kGroupMore = 16,
    kGroupSearch = 32,
  };

  static pf::Ref<QVBookReviewsUIProperty> shareProperty();
  std::string className() const override { return "QVBookReviewsUIProperty"; }
  // Sets the base set.
  bool init() override;
  // There is one table: a copy is the table itself.
  pf::Ref<QVBookReviewsUIProperty> copy() { return self<QVBookReviewsUIProperty>(); }

  // Fills every group whose bit is set in `mask`; other bits are ignored.
  // Filling a group again writes the same values again.
  void initDetailUIProperty(unsigned mask);
  // Screens call it with their bit when they go; groups stay filled for the
  // rest of the run, so it does nothing.
  void cleanupDetailUIProperty(unsigned mask);

  // One line per entry in the order above: its name and value ("nil" for an
  // empty colour or font), colours as #rrggbb, fonts by point size.
  std::string dump() const;

#define QV_UI_DECLARE(kind, group, name, Setter, ...) QV_UI_DECLARE_##kind(name, Setter);
#define QV_UI_DECLARE_Colour(name, Setter) QV_RECORD_PROPERTY(pf::Ref<pf::gfx::Color>, name, Setter)
#define QV_UI_DECLARE_Font(name, Setter) QV_RECORD_PROPERTY(pf::Ref<pf::gfx::Font>, name, Setter)
#define QV_UI_DECLARE_BoldFont(name, Setter) QV_UI_DECLARE_Font(name, Setter)
#define QV_UI_DECLARE_Spacing(name, Setter) QV_RECORD_PROPERTY(float, name, Setter)
#define QV_UI_DECLARE_Size(name, Setter) QV_RECORD_PROPERTY(pf::Size, name, Setter)
  QV_BOOK_REVIEWS_UI_ENTRIES(QV_UI_DECLARE)
#undef QV_UI_DECLARE
#undef QV_UI_DECLARE_Colour
#undef QV_UI_DECLARE_Font
#undef QV_UI_DECLARE_BoldFont
#undef QV_UI_DECLARE_Spacing
#undef QV_UI_DECLARE_Size

 private:
  struct Entry;
  static const Entry* entries(size_t* count);
  void fill(unsigned group);
};
