/*
 * Hands the archived classes to the coding registry and a maker for each of the Epub, Txt and Pdf
 * kinds to QVKernel, all in one block run through a shared once guard.
 */
#include "kernel/kernel_classes.h"

#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_epub_kernel.h"
#include "kernel/qv_outline.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_txt_kernel.h"
#include "platform/core/class_registry_marks.h"

void registerKernelClasses() {
  // Static, so that all calls share one guard; a plain local would start afresh on each call and
  // register again.
  static pf::RegistrationOnce once;
  once([] {
    pf::registerCodingClass<QVOutline>();
    pf::registerCodingClass<QVHtmlLayoutCache>();
    pf::registerCodingClass<QVPageInfo>();
    pf::registerCodingClass<QVAnchor>();
    // A kind the application (or a test) registered itself keeps its maker.
    QVKernel::registerKernelClassUnlessSet(QVKernel::DocumentKind::Epub,
                                           QVKernel::makeKernel<QVEpubKernel>);
    QVKernel::registerKernelClassUnlessSet(QVKernel::DocumentKind::Txt,
                                           QVKernel::makeKernel<QVTxtKernel>);
    QVKernel::registerKernelClassUnlessSet(QVKernel::DocumentKind::Pdf,
                                           QVKernel::makeKernel<QVPdfKernel>);
  });
}
