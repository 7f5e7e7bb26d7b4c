// What the bars, the pan and the side panel hand on to the screen's
// settings, brightness, sync, purchase and sharing work. Until that work
// is in, these take the bars away where the reader expects it and do
// nothing more.
#include "reader/screen/qv_reader_view_controller.h"

void QVReaderViewController::payBtnClicked(pf::ui::Button*) { setControlsHidden_animated(true, true); }

void QVReaderViewController::shareBtnClicked(pf::ui::Button*) { setControlsHidden_animated(true, true); }

void QVReaderViewController::commentBtnClicked(pf::ui::Button*) {}

void QVReaderViewController::footPrintBtnClicked(pf::ui::Button*) {}

void QVReaderViewController::settingBtnClicked(pf::ui::Button*) { setControlsHidden_animated(true, true); }

void QVReaderViewController::nightModeBtnClicked(pf::ui::Button*) {}

void QVReaderViewController::changeBrightnessWithGesture(pf::ui::PanGestureRecognizer*) {}

void QVReaderViewController::shareButtonClicked() {}

void QVReaderViewController::shareWithContent_source(const pf::Dictionary&, int) {}

void QVReaderViewController::offerWaitingCloudReadProgress() {}

pf::Ref<pf::ui::View> QVReaderViewController::downloadFontTipView() const { return nullptr; }

pf::Ref<pf::ui::View> QVReaderViewController::settingPanelView() const { return nullptr; }
