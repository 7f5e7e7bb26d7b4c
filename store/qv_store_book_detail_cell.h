// The book detail's rows sit on white cards over the page's light grey: a
// title row opens a card, middle rows continue it, a bottom row closes it.
//
// QVBookDetailCellBgView draws one piece of such a card, 15 points in from
// both sides, filled with its block colour and outlined in grey 233; a piece
// that runs on into the next row leaves that edge open. QVStoreBookDetailCell
// is the base of the detail's row kinds: its height as the page asks for it,
// what a tap on it does in the page, and a white card behind it that turns
// grey while the row is touched. Main thread only.
#pragma once

#include <string>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view.h"

class QVBookDetailCellBgView : public pf::ui::View {
 public:
  // Which piece of a card the view draws.
  enum BgType : unsigned {
    kWholeCard = 0,     // four rounded corners, ends bottomDistance above the bottom
    kTopPiece = 1,      // top corners rounded, open at the bottom
    kBottomPiece = 2,   // open at the top, bottom corners rounded
    kBottomWithTop = 3, // own top edge, bottom corners rounded
    kMiddlePiece = 4,   // only the two sides
    kNoPiece = 5,       // and anything above
  };
  static constexpr double kInset = 15;
  static constexpr double kTopLineInset = 30;
  static constexpr uint32_t kPageGrey = 0xF7F7F7;
  static constexpr uint32_t kLineGrey = 0xE9E9E9;

  std::string className() const override { return "QVBookDetailCellBgView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookDetailCellBgView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookDetailCellBgView>(&QVBookDetailCellBgView::initWithFrame, frame);
  }

  double iCornerRadius() const { return iCornerRadius_; }
  void setICornerRadius(double radius);
  const pf::Ref<pf::gfx::Color>& blockColor() const { return blockColor_; }
  void setBlockColor(const pf::Ref<pf::gfx::Color>& color);
  unsigned bgType() const { return bgType_; }
  void setBgType(unsigned type);
  bool showTopLine() const { return showTopLine_; }
  void setShowTopLine(bool show);
  double bottomDistance() const { return bottomDistance_; }
  void setBottomDistance(double distance);

  // The piece of `type` in a view of `size`: the area it fills and the edges
  // it outlines. Both empty for kNoPiece and above.
  struct Piece {
    pf::Ref<pf::gfx::BezierPath> fill;
    pf::Ref<pf::gfx::BezierPath> outline;
  };
  static Piece pieceForType(unsigned type, pf::Size size, double radius, double bottomDistance);

  void drawRect(const pf::Rect& rect) override;

 private:
  double iCornerRadius_ = 3;
  pf::Ref<pf::gfx::Color> blockColor_;
  unsigned bgType_ = kWholeCard;
  bool showTopLine_ = false;
  double bottomDistance_ = 20;
};

class QVStoreBookDetailCell : public pf::ui::TableViewCell {
 public:
  // What a tap on the row does in the page.
  enum EventType : unsigned {
    kEventNone = 0,
    kEventCatalog = 1,
    kEventUserReviews = 2,
    kEventCelebrityReviews = 3,
  };
  static constexpr uint32_t kDarkGrey = 0x323232;

  std::string className() const override { return "QVStoreBookDetailCell"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // The row's height as the page asks for it.
  virtual double heightOfCell() const { return 0; }
  unsigned eventType() const { return eventType_; }
  void setEventType(unsigned type) { eventType_ = type; }

  const pf::Ref<QVBookDetailCellBgView>& bgView() const { return bgView_; }
  const pf::Ref<QVBookDetailCellBgView>& selectedBgView() const { return selectedBgView_; }
  // Both backgrounds draw the same piece.
  void setBgType(unsigned type);
  void setShowTopLine(bool show);
  void setBottomDistance(double distance);

  // Reloads the table the row is shown in; nothing for a row in no table.
  void reloadTableView();

  void layoutSubviews() override;

 protected:
  // The width rows lay their content out in: the screen's.
  static double rowWidth();

 private:
  unsigned eventType_ = kEventNone;
  pf::Ref<QVBookDetailCellBgView> bgView_;
  pf::Ref<QVBookDetailCellBgView> selectedBgView_;
};
