// QVImagePickerController: the system's photo picker (camera or photo
// library), presented modally by its owner, telling its delegate of the
// picked picture or of a cancel; the owner dismisses it.
//
// The desktop has neither: the controller is a stand-in that records what
// was asked (QVStandIn, service "imagePicker") and answers from the
// "imagePicker" member of the stand-in answers, on a later turn of the main
// loop after it appeared:
//   "sources"  the sources the device offers, of "camera" and
//              "photoLibrary" (both when missing);
//   "picture"  the file of the picture the user takes or chooses (a path,
//              or a resource name of the main bundle); the answer is the
//              picture as the edited image;
//   "cancel"   YES: the user cancels, whatever "picture" says. Without a
//              picture that decodes the user cancels too.
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/ui/view_controller.h"

enum class QVImagePickerSourceType : int { PhotoLibrary = 0, Camera = 1 };

inline constexpr const char* kQVImagePickerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kQVImagePickerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kQVImagePickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kQVMediaTypeImage = "public.image";

class QVImagePickerController;

class QVImagePickerControllerDelegate {
 public:
  virtual ~QVImagePickerControllerDelegate() = default;
  // `info` holds the media type and the pictures (pf::gfx::Image objects).
  virtual void imagePickerController_didFinishPickingMediaWithInfo(QVImagePickerController& picker,
                                                                   const pf::Dictionary& info) {}
  virtual void imagePickerControllerDidCancel(QVImagePickerController& picker) {}
};

class QVImagePickerController : public pf::ui::ViewController {
 public:
  static constexpr const char* kService = "imagePicker";

  std::string className() const override { return "QVImagePickerController"; }
  static bool isSourceTypeAvailable(QVImagePickerSourceType source);
  static std::vector<std::string> availableMediaTypesForSourceType(QVImagePickerSourceType source);

  QVImagePickerSourceType sourceType() const { return sourceType_; }
  void setSourceType(QVImagePickerSourceType source) { sourceType_ = source; }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
  const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
  void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
  pf::Weak<QVImagePickerControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVImagePickerControllerDelegate>& delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

 private:
  void answer();

  QVImagePickerSourceType sourceType_ = QVImagePickerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  std::vector<std::string> mediaTypes_{kQVMediaTypeImage};
  pf::Weak<QVImagePickerControllerDelegate> delegate_;
  bool answered_ = false;
};
