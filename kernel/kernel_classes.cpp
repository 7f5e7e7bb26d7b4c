#include "kernel/kernel_classes.h"

#include <mutex>

#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_epub_kernel.h"
#include "kernel/qv_outline.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_txt_kernel.h"

void registerKernelClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    pf::registerCodingClass<QVOutline>();
    pf::registerCodingClass<QVHtmlLayoutCache>();
    pf::registerCodingClass<QVPageInfo>();
    pf::registerCodingClass<QVAnchor>();
    QVEpubKernel::registerWithKernelFactory();
    QVTxtKernel::registerWithKernelFactory();
    QVPdfKernel::registerWithKernelFactory();
  });
}
