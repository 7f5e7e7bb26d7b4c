/*
 * Drives the picker through a presentation in a test window and compares what its delegate heard,
 * and what QVStandIn recorded, with the answers set beforehand. Receiver turns each delegate call
 * into one line of text, pick() presents a new picker and returns those lines, and picture()
 * writes an image file for the answers to name. Answers have to be set before pick(), because the
 * picker reads them while pick() advances the loop.
 */
#include "app/services/qv_image_picker.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "platform/gfx/image.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/window.h"

namespace {

class Receiver : public pf::Object, public QVImagePickerControllerDelegate {
 public:
  std::string className() const override { return "Receiver"; }
  void imagePickerController_didFinishPickingMediaWithInfo(QVImagePickerController&,
                                                           const pf::Dictionary& info) override {
    auto edited = info.get(kQVImagePickerEditedImage).object<pf::gfx::Image>();
    // A picked picture gives the media type and the edited image's pixel width, such as
    // "public.image 12"; the width tells which picture arrived.
    heard.push_back(info.get(kQVImagePickerMediaType).stringValue().utf8() + " " +
                    (edited ? std::to_string(edited->pixelWidth()) : "no edited image"));
  }
  void imagePickerControllerDidCancel(QVImagePickerController&) override { heard.push_back("cancel"); }
  std::vector<std::string> heard;
};

class ImagePickerTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root_ = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
    window()->setRootViewController(root_);
    receiver_ = pf::make<Receiver>();
    // The tests check call counts and positions from index 0, so earlier records have to go.
    QVStandIn::clearCalls();
  }
  // Presents a picker as the personal tab does and lets it answer.
  std::vector<std::string> pick(QVImagePickerSourceType source, bool edit = true) {
    auto picker = pf::make<QVImagePickerController>(&QVImagePickerController::init);
    picker->setSourceType(source);
    picker->setAllowsEditing(edit);
    picker->setDelegate(receiver_);
    root_->presentViewController_animated_completion(picker, true, nullptr);
    // This also makes an empty heard list a precondition of pick(), which matters to a test that
    // calls it repeatedly.
    EXPECT_TRUE(receiver_->heard.empty()) << "answered inside the presentation";
    advance(1);
    settle();
    return receiver_->heard;
  }
  std::string picture(int side) {
    // Four bytes a pixel: a side of 12 gives 12 * 12 * 4 = 576 bytes.
    std::vector<uint8_t> pixels(size_t(side) * side * 4, 0x80);
    auto image = pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), side, side);
    return writeHomeFile("photo.png", image->pngData().value());
  }

  pf::Ref<pf::ui::ViewController> root_;
  pf::Ref<Receiver> receiver_;
};

TEST_F(ImagePickerTest, SourcesComeFromTheAnswersAndAreRecorded) {
  struct Case {
    pf::Value sources;
    bool camera, library;
  };
  // The nil case leaves "sources" out of the answers altogether, which differs from the empty
  // array in the last case: the first offers both sources, the last neither.
  for (const Case& c : {Case{pf::Value(), true, true}, Case{pf::Value(pf::Array{"camera"}), true, false},
                        Case{pf::Value(pf::Array{"photoLibrary"}), false, true},
                        Case{pf::Value(pf::Array{}), false, false}}) {
    pf::Dictionary answers;
    if (!c.sources.isNil()) answers.set("sources", c.sources);
    QVStandIn::setServiceAnswers(QVImagePickerController::kService, answers);
    EXPECT_EQ(QVImagePickerController::isSourceTypeAvailable(QVImagePickerSourceType::Camera), c.camera);
    EXPECT_EQ(QVImagePickerController::isSourceTypeAvailable(QVImagePickerSourceType::PhotoLibrary), c.library);
  }
  // Four cases with two checks each make 8 records.
  EXPECT_EQ(QVStandIn::callNames().size(), 8u);
  EXPECT_EQ(QVStandIn::calls().front().name, "isSourceTypeAvailable:");
}

TEST_F(ImagePickerTest, AnswersWithThePictureOrACancelOnALaterTurn) {
  QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"picture", picture(12)}});
  EXPECT_EQ(pick(QVImagePickerSourceType::Camera), std::vector<std::string>{"public.image 12"});
  ASSERT_GE(QVStandIn::calls().size(), 2u);
  // The picker records its presentation when it appears and the pick only on the later turn, hence
  // positions 0 and 1.
  const auto present = QVStandIn::calls().at(0);
  EXPECT_EQ(present.name, "present");
  EXPECT_EQ(present.arguments.at(0).stringValue().utf8(), "camera");
  EXPECT_TRUE(present.arguments.at(1).boolValue());
  EXPECT_EQ(QVStandIn::calls().at(1).name, "pick");
}

TEST_F(ImagePickerTest, CancelsWhenToldOrWhenThePictureDoesNotDecode) {
  // Three ways to a cancel: an explicit one that wins over a picture, a file that is not an image,
  // and no picture named at all.
  for (const pf::Dictionary& answers :
       {pf::Dictionary{{"picture", picture(4)}, {"cancel", true}},
        pf::Dictionary{{"picture", writeHomeFile("broken.png", std::string_view("not a picture"))}},
        pf::Dictionary{}}) {
    // The line heard in the last pass would fail the emptiness check in pick(), and the picker of
    // that pass has to leave before root_ presents the next.
    receiver_->heard.clear();
    root_->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);
    QVStandIn::setServiceAnswers(QVImagePickerController::kService, answers);
    EXPECT_EQ(pick(QVImagePickerSourceType::PhotoLibrary), std::vector<std::string>{"cancel"});
  }
}

}  // namespace
