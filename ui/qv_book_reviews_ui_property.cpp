/*
 * Turns one macro list into an array of rows and uses it both to fill the object's fields and to
 * print them. Each row carries a group number and a pointer to the member it fills, so fill and
 * dump walk the same array and need no code per entry. init fills group 0, which holds the accent
 * colour that later groups copy; initDetailUIProperty then adds the groups a screen asks for.
 * Fields of a group not yet filled print as nil or zero.
 */
#include "ui/qv_book_reviews_ui_property.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/singleton.h"

using pf::gfx::Color;
using pf::gfx::Font;

// One row of the table, pointing at the field it fills.
struct QVBookReviewsUIProperty::Entry {
  // Tells fill and dump which of the four member pointers below is set; the others are null and
  // must not be followed.
  enum class Kind { Colour, Font, BoldFont, Spacing, Size };
  const char* name;
  unsigned group;
  Kind kind;
  pf::Ref<Color> QVBookReviewsUIProperty::* colour = nullptr;
  pf::Ref<Font> QVBookReviewsUIProperty::* font = nullptr;
  float QVBookReviewsUIProperty::* spacing = nullptr;
  pf::Size QVBookReviewsUIProperty::* size = nullptr;
  const char* colourText = nullptr;
  double first = 0;   // a font's or a spacing's points, a size's width
  double second = 0;  // a size's height
};

const QVBookReviewsUIProperty::Entry* QVBookReviewsUIProperty::entries(size_t* count) {
// Pastes the kind onto the macro name to pick the row's shape, and drops the setter. The rows
// point at the entry's name plus an underscore, so the property macro used in the class must name
// its fields that way.
#define QV_UI_ROW(kind, group, entry, Setter, ...) QV_UI_ROW_##kind(group, entry, __VA_ARGS__),
#define QV_UI_ROW_Colour(g, entry, text) \
  Entry{.name = #entry, .group = g, .kind = Entry::Kind::Colour, .colour = &QVBookReviewsUIProperty::entry##_, .colourText = text}
#define QV_UI_ROW_Font(g, entry, points) \
  Entry{.name = #entry, .group = g, .kind = Entry::Kind::Font, .font = &QVBookReviewsUIProperty::entry##_, .first = points}
#define QV_UI_ROW_BoldFont(g, entry, points) \
  Entry{.name = #entry, .group = g, .kind = Entry::Kind::BoldFont, .font = &QVBookReviewsUIProperty::entry##_, .first = points}
#define QV_UI_ROW_Spacing(g, entry, points) \
  Entry{.name = #entry, .group = g, .kind = Entry::Kind::Spacing, .spacing = &QVBookReviewsUIProperty::entry##_, .first = points}
#define QV_UI_ROW_Size(g, entry, w, h) \
  Entry{.name = #entry, .group = g, .kind = Entry::Kind::Size, .size = &QVBookReviewsUIProperty::entry##_, .first = w, .second = h}
  // Static, so the pointer handed back stays valid after the call.
  static const Entry kEntries[] = {QV_BOOK_REVIEWS_UI_ENTRIES(QV_UI_ROW)};
#undef QV_UI_ROW
#undef QV_UI_ROW_Colour
#undef QV_UI_ROW_Font
#undef QV_UI_ROW_BoldFont
#undef QV_UI_ROW_Spacing
#undef QV_UI_ROW_Size
  *count = sizeof kEntries / sizeof kEntries[0];
  return kEntries;
}

pf::Ref<QVBookReviewsUIProperty> QVBookReviewsUIProperty::shareProperty() {
  return pf::Singleton::shared<QVBookReviewsUIProperty>(
      kSharedName, [] { return pf::make<QVBookReviewsUIProperty>(&QVBookReviewsUIProperty::init); });
}

bool QVBookReviewsUIProperty::init() {
  fill(0);
  return true;
}

void QVBookReviewsUIProperty::initDetailUIProperty(unsigned mask) {
  // Only these six bits are tested: a mask of 5 fills detail and celebrity, 64 fills nothing, and
  // group 0 cannot be reached from here.
  for (unsigned group : {kGroupDetail, kGroupHot, kGroupCelebrity, kGroupPerson, kGroupMore, kGroupSearch}) {
    if ((mask & group) != 0) fill(group);
  }
}

void QVBookReviewsUIProperty::cleanupDetailUIProperty(unsigned) {}

void QVBookReviewsUIProperty::fill(unsigned group) {
  size_t count = 0;
  const Entry* rows = entries(&count);
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = rows[i];
    if (e.group != group) continue;
    switch (e.kind) {
      case Entry::Kind::Colour:
        if (std::strcmp(e.colourText, "accent") == 0) {
          // Takes the accent held now; a later one reaches this field only if the group is filled
          // again. init has filled group 0 by then, so there is an accent to take.
          this->*e.colour = iQVDefaultColor_;
        } else if (std::strcmp(e.colourText, "white") == 0) {
          this->*e.colour = Color::whiteColor();
        } else if (std::strcmp(e.colourText, "black") == 0) {
          this->*e.colour = Color::blackColor();
        } else {
          this->*e.colour = QVColorFromHexString(std::string(e.colourText));
        }
        break;
      case Entry::Kind::Font: this->*e.font = QVFont::systemFontOfSize(e.first); break;
      case Entry::Kind::BoldFont: this->*e.font = QVFont::boldSystemFontOfSize(e.first); break;
      case Entry::Kind::Spacing: this->*e.spacing = static_cast<float>(e.first); break;
      case Entry::Kind::Size: this->*e.size = pf::Size{e.first, e.second}; break;
    }
  }
}

std::string QVBookReviewsUIProperty::dump() const {
  // Rounds, so that a channel made from a hex pair prints as that pair even if c * 255 falls just
  // short of it. The clamp keeps the result to two hex digits.
  auto channel = [](double c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  std::ostringstream out;
  size_t count = 0;
  const Entry* rows = entries(&count);
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = rows[i];
    out << e.name << " ";
    switch (e.kind) {
      case Entry::Kind::Colour:
        if (const auto& c = this->*e.colour) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "#%02x%02x%02x", channel(c->red()), channel(c->green()), channel(c->blue()));
          out << hex;
          if (c->alpha() < 1) out << " alpha " << c->alpha();
        } else {
          out << "nil";
        }
        break;
      case Entry::Kind::Font:
      case Entry::Kind::BoldFont:
        if (const auto& f = this->*e.font) {
          out << f->pointSize();
        } else {
          out << "nil";
        }
        break;
      case Entry::Kind::Spacing: out << this->*e.spacing; break;
      // The brackets are needed because the dot binds tighter than ->*.
      case Entry::Kind::Size: out << (this->*e.size).width << " x " << (this->*e.size).height; break;
    }
    out << "\n";
  }
  return out.str();
}
