/*
 * Registers the properties of shelf groups and shelf categories, so that code working from the
 * class registry can read and set them by name. Each list follows the declaration order of its
 * class and takes effect through the closing commit.
 */
#include "model/qv_ebook_group.h"

#include "platform/core/class_registry.h"

// The registered names match the getters letter for letter, capitals included, as in CTime beside
// name; keep the two alike when renaming.
void QVEBookGroup::registerClass() {
  pf::ClassBuilder<QVEBookGroup>("QVEBookGroup")
      .property("_id", &QVEBookGroup::_id, &QVEBookGroup::set_id)
      .property("name", &QVEBookGroup::name, &QVEBookGroup::setName, {.copy = true})
      .property("CTime", &QVEBookGroup::CTime, &QVEBookGroup::setCTime)
      .property("lastOperaTime", &QVEBookGroup::lastOperaTime, &QVEBookGroup::setLastOperaTime)
      .property("attrOne", &QVEBookGroup::attrOne, &QVEBookGroup::setAttrOne, {.copy = true})
      .property("attrTwo", &QVEBookGroup::attrTwo, &QVEBookGroup::setAttrTwo, {.copy = true})
      .property("attrThr", &QVEBookGroup::attrThr, &QVEBookGroup::setAttrThr, {.copy = true})
      .commit();
}

// The list is separate from the group's, so a property added to one record has to be registered
// for that one alone.
void QVEBookCategory::registerClass() {
  pf::ClassBuilder<QVEBookCategory>("QVEBookCategory")
      .property("_id", &QVEBookCategory::_id, &QVEBookCategory::set_id)
      .property("CategoryName", &QVEBookCategory::CategoryName, &QVEBookCategory::setCategoryName,
                {.copy = true})
      .property("CategoryCTime", &QVEBookCategory::CategoryCTime,
                &QVEBookCategory::setCategoryCTime)
      .property("CategoryAttrOne", &QVEBookCategory::CategoryAttrOne,
                &QVEBookCategory::setCategoryAttrOne, {.copy = true})
      .property("CategoryAttrTwo", &QVEBookCategory::CategoryAttrTwo,
                &QVEBookCategory::setCategoryAttrTwo, {.copy = true})
      .property("CategoryAttrThr", &QVEBookCategory::CategoryAttrThr,
                &QVEBookCategory::setCategoryAttrThr, {.copy = true})
      .commit();
}
