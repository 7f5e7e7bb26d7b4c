// QVPdfKernelProtocol: what the PDF reading screen and the cover maker ask of
// a kernel beyond QVKernel, for pages of fixed size: the password question,
// page images at a size and scale of their choosing, the fitted size, and the
// outline entry a page belongs to.
//
// Only the PDF kernel implements it. A screen holding a QVKernel tells a PDF
// kernel from the others with QVPdfKernelProtocol::of(kernel), without naming
// the concrete class.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/qv_kernel.h"
#include "platform/core/error.h"
#include "platform/core/geometry.h"
#include "platform/gfx/image.h"

class QVPdfKernelProtocol {
 public:
  virtual ~QVPdfKernelProtocol() = default;

  // The kernel as a PDF kernel; null for any other kind (or no kernel).
  static std::shared_ptr<QVPdfKernelProtocol> of(const pf::Ref<QVKernel>& kernel) {
    return std::dynamic_pointer_cast<QVPdfKernelProtocol>(kernel);
  }

  // Whether the document last opened (or left locked) needs a password. Ask
  // only while the kernel holds a document, opened or locked.
  virtual bool isNeedPassword() const = 0;
  // Page `pageNumber` (0-based) fitted into `size` pixels keeping its
  // proportions, times `scale`; null when nothing can be drawn.
  virtual pf::Ref<pf::gfx::Image> imageOfPageNumber_withSize_atScale(uint32_t pageNumber,
                                                                     pf::Size size,
                                                                     float scale) = 0;
  // The pixel size that image would have; zero (and `error` set when the
  // kernel has no PDF context) when it would have none.
  virtual pf::Size fitPageNumber_withSize_atScale_error(uint32_t pageNumber, pf::Size size,
                                                        float scale, pf::Error* error) = 0;
  // `orderIndex` of the last outline entry whose page is not after
  // `pageNumber`; QVKernel::kNotFound when there is none.
  virtual uint32_t outlineIdWhichContainsPageNumber(uint32_t pageNumber) = 0;
};
