/*
 * Plays the photo picker from configured answers: appearing on screen queues one answer on the
 * main queue, and that answer becomes either a picked picture or a cancel for the delegate. The
 * source check draws on the same answers but needs no picker instance. Steps are recorded before
 * the delegate hears of them, so the record reads present, then pick or cancel.
 */
#include "app/services/qv_image_picker.h"

#include "app/services/qv_stand_in.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/bundle.h"
#include "platform/ui/view.h"

namespace {

constexpr const char* kLog = "QVImagePicker";

std::string sourceKey(QVImagePickerSourceType source) {
  return source == QVImagePickerSourceType::Camera ? "camera" : "photoLibrary";
}

}  // namespace

bool QVImagePickerController::isSourceTypeAvailable(QVImagePickerSourceType source) {
  const pf::Value sources = QVStandIn::answers(kService).get("sources");
  const bool available = [&] {
    // Without an array both sources count as available; an empty array is a real answer and offers
    // neither.
    if (!sources.array()) return true;
    for (const auto& item : *sources.array()) {
      if (item.stringValue().utf8() == sourceKey(source)) return true;
    }
    return false;
  }();
  QVStandIn::record(kService, "isSourceTypeAvailable:", pf::Array{sourceKey(source), available});
  return available;
}

std::vector<std::string> QVImagePickerController::availableMediaTypesForSourceType(QVImagePickerSourceType source) {
  // Both sources offer stills only here; a phone's camera would add movies.
  (void)source;
  return {kQVMediaTypeImage};
}

void QVImagePickerController::viewDidLoad() {
  pf::ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::blackColor());
}

void QVImagePickerController::viewDidAppear(bool animated) {
  pf::ui::ViewController::viewDidAppear(animated);
  // A view can appear more than once. answered_ is never reset, so one picker answers once and
  // another pick needs a new picker.
  if (answered_) return;
  answered_ = true;
  pf::Array types;
  for (const auto& type : mediaTypes_) types.add(type);
  QVStandIn::record(kService, "present", pf::Array{sourceKey(sourceType_), allowsEditing_, types});
  // The queued task does not keep the picker alive: one released before that turn gives no answer.
  pf::Weak<QVImagePickerController> weak = self<QVImagePickerController>();
  pf::DispatchQueue::main()->async([weak] {
    if (auto me = weak.lock()) me->answer();
  });
}

void QVImagePickerController::answer() {
  const pf::Dictionary answers = QVStandIn::answers(kService);
  auto delegate = delegate_.lock();
  pf::Ref<pf::gfx::Image> picture;
  if (!answers.get("cancel").boolValue()) {
    const std::string name = answers.get("picture").stringValue().utf8();
    if (!name.empty()) {
      // The name is tried as a file path first, then as a main bundle resource. When neither
      // decodes, picture stays null and the cancel branch below takes over.
      picture = pf::gfx::Image::imageWithContentsOfFile(name);
      if (!picture) {
        const std::string path = pf::Bundle::mainBundle()->pathForResource(name, "");
        if (!path.empty()) picture = pf::gfx::Image::imageWithContentsOfFile(path);
      }
      if (!picture) pf::logWarning(kLog, "picture %s does not decode: the user cancels", name.c_str());
    }
  }
  if (!picture) {
    QVStandIn::record(kService, "cancel");
    if (delegate) delegate->imagePickerControllerDidCancel(*this);
    return;
  }
  QVStandIn::record(kService, "pick", pf::Array{picture->pixelWidth(), picture->pixelHeight()});
  pf::Dictionary info{{kQVImagePickerMediaType, kQVMediaTypeImage}, {kQVImagePickerOriginalImage, picture}};
  // Both keys hold the same image object, since nothing is edited; without allowsEditing_ the
  // delegate gets the original alone.
  if (allowsEditing_) info.set(kQVImagePickerEditedImage, picture);
  if (delegate) delegate->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}
