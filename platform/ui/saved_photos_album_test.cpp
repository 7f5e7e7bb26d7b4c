/*
 * Checks that pictures end up as separate PNG files and that the answer, good or bad, arrives only
 * after writeImage has returned. Each test hands over a completion made by record and calls
 * settle() before it looks at the outcome.
 */
#include "platform/ui/saved_photos_album.h"

#include <gtest/gtest.h>

#include "platform/gfx/color.h"
#include "platform/testing/platform_test.h"

namespace pf::ui {
namespace {

using SavedPhotosAlbumTest = testing::PlatformTest;

struct Answer {
  bool came = false;
  std::optional<Error> error;
};

// The completion keeps a reference to the caller's Answer, so that object has to live until
// settle() has delivered it.
SavedPhotosAlbum::Completion record(Answer& answer) {
  return [&answer](const std::optional<Error>& error) {
    answer.came = true;
    answer.error = error;
  };
}

TEST_F(SavedPhotosAlbumTest, APictureIsWrittenAsPNGAndAnsweredLaterOnTheMainQueue) {
  auto image = gfx::Image::imageWithColor_size(gfx::Color::blackColor(), Size{3, 2}, 2);
  ASSERT_TRUE(image);
  Answer first, second;
  SavedPhotosAlbum::writeImage(image, record(first));
  EXPECT_FALSE(first.came);  // never inside the call
  SavedPhotosAlbum::writeImage(image, record(second));
  settle();
  ASSERT_TRUE(first.came && second.came);
  EXPECT_FALSE(first.error);
  auto files = SavedPhotosAlbum::savedFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].starts_with(home())) << files[0];
  EXPECT_NE(files[0], files[1]);
  auto back = gfx::Image::imageWithContentsOfFile(files[1]);
  ASSERT_TRUE(back);
  // The image is 3 points wide at scale 2, so the file read back must be 6 pixels wide.
  EXPECT_EQ(back->pixelWidth(), 6);
}

TEST_F(SavedPhotosAlbumTest, ARefusalOrAMissingPictureIsAnsweredAsAnError) {
  auto image = gfx::Image::imageWithColor_size(gfx::Color::blackColor(), Size{3, 2}, 1);
  struct Case {
    const char* name;
    bool refuses;
    Ref<gfx::Image> image;
    int code;
  };
  for (const Case& c : {Case{"refused", true, image, SavedPhotosAlbum::kAccessDenied},
                        Case{"no picture", false, nullptr, SavedPhotosAlbum::kNoImage}}) {
    // Set for each case, so the second one runs with refusal off and its error can only come from
    // the missing picture.
    SavedPhotosAlbum::setRefusesWrites(c.refuses);
    Answer answer;
    SavedPhotosAlbum::writeImage(c.image, record(answer));
    settle();
    ASSERT_TRUE(answer.came) << c.name;
    ASSERT_TRUE(answer.error) << c.name;
    EXPECT_EQ(answer.error->domain, SavedPhotosAlbum::kErrorDomain) << c.name;
    EXPECT_EQ(answer.error->code, c.code) << c.name;
  }
  // Both cases return from save before the folder is created or a file is written.
  EXPECT_TRUE(SavedPhotosAlbum::savedFiles().empty());
}

}  // namespace
}  // namespace pf::ui
