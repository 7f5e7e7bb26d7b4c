// QVBSGroupView: a panel of the shelf's header strip: the covers of the first
// four store books of a list on a white tile. It remembers the cover
// addresses it showed, per panel type and place, in the user defaults
// ("%d-%d": type, index 0...3) and shows those pictures from the image cache
// while the next list loads; before any list ever arrived it shows its
// type's built-in pictures. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "bookshelf/qv_bs_book.h"
#include "platform/ui/view.h"

class QVBSGroupView : public pf::ui::View {
 public:
  enum Type : int { kRecommended = 0, kFreeToday = 1, kBorrowing = 2 };
  static constexpr size_t kCoversShown = 4;

  std::string className() const override { return "QVBSGroupView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSGroupView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBSGroupView>(&QVBSGroupView::initWithFrame, frame);
  }

  // The user-defaults key of a remembered cover.
  static std::string coverKey(int type, size_t index);

  int type() const { return type_; }
  void setType(int type);
  // Nullopt until a list was set: the panel shows nothing. An empty list is
  // one still loading: the remembered covers show.
  const std::optional<QVBSBook::Books>& booksArray() const { return booksArray_; }
  void setBooksArray(std::optional<QVBSBook::Books> books);

  void layoutSubviews() override;

 private:
  int type_ = kRecommended;
  std::optional<QVBSBook::Books> booksArray_;
  // Set by a new list or type. Putting the covers on the panel asks for
  // another layout pass, so a pass with nothing new leaves them as they are.
  bool coversStale_ = true;
};
